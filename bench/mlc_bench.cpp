// Tracked creation with the leak checker recording, against plain new and
// delete of the same object, on 1 and 8 threads.  Objects are made and
// released in batches of 16 (a release follows its creation later, as in a
// program); a third run on 8 threads releases each object on another thread
// than the one that made it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "zek/mlc/mem_leak_checker.h"
#include "zek/mlc/tracked.h"

namespace {

struct Small {
  int a = 1;
  int b = 2;
};

constexpr int kBatch = 16;

void BM_NewDelete_Plain(benchmark::State& state) {
  Small* live[kBatch];
  for (auto _ : state) {
    for (Small*& p : live) p = new Small;
    benchmark::DoNotOptimize(live);
    for (Small* p : live) delete p;
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// One Helper for all threads: made by thread 0 before, ended after the runs.
zek::MemLeakChecker::Helper* g_helper = nullptr;

void BM_NewDelete_TrackedStarted(benchmark::State& state) {
  if (state.thread_index() == 0 && !g_helper) g_helper = new zek::MemLeakChecker::Helper;
  Small* live[kBatch];
  for (auto _ : state) {
    for (Small*& p : live) p = ZEK_NEW_AT("zek::bench::make", Small)();
    benchmark::DoNotOptimize(live);
    for (Small* p : live) ZEK_DELETE_AT("zek::bench::release", p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Objects handed to the next thread, which releases them: row t of the
// ring holds what thread t is to release.
struct Ring {
  static constexpr int kThreads = 8;
  std::atomic<Small*> slot[kThreads][kBatch];
};
Ring g_ring;

// The same hand-over with plain new and delete: the peer of the run below.
Ring g_plainRing;

void BM_NewDelete_PlainOtherThreadRelease(benchmark::State& state) {
  int const me = state.thread_index() % Ring::kThreads;
  int const next = (me + 1) % state.threads();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      if (Small* mine = g_plainRing.slot[me][i].exchange(nullptr, std::memory_order_acq_rel))
        delete mine;
      Small* p = new Small;
      if (Small* back = g_plainRing.slot[next][i].exchange(p, std::memory_order_acq_rel))
        delete back;
    }
  }
  for (int i = 0; i < kBatch; ++i)
    if (Small* left = g_plainRing.slot[me][i].exchange(nullptr)) delete left;
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_NewDelete_TrackedStartedOtherThreadRelease(benchmark::State& state) {
  if (state.thread_index() == 0 && !g_helper) g_helper = new zek::MemLeakChecker::Helper;
  int const me = state.thread_index() % Ring::kThreads;
  int const next = (me + 1) % state.threads();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      if (Small* mine = g_ring.slot[me][i].exchange(nullptr, std::memory_order_acq_rel))
        ZEK_DELETE_AT("zek::bench::release", mine);
      Small* p = ZEK_NEW_AT("zek::bench::make", Small)();
      // Not yet taken by the next thread: it comes back, released here.
      if (Small* back = g_ring.slot[next][i].exchange(p, std::memory_order_acq_rel))
        ZEK_DELETE_AT("zek::bench::release", back);
    }
  }
  for (int i = 0; i < kBatch; ++i)
    if (Small* left = g_ring.slot[me][i].exchange(nullptr))
      ZEK_DELETE_AT("zek::bench::release", left);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

BENCHMARK(BM_NewDelete_Plain)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_NewDelete_TrackedStarted)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_NewDelete_PlainOtherThreadRelease)->Threads(8)->UseRealTime();
BENCHMARK(BM_NewDelete_TrackedStartedOtherThreadRelease)->Threads(8)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete g_helper;  // the report: every object was released
  return 0;
}
