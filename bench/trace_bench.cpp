// Cost of the side channels every library function may pay: a trace entry
// that writes nothing, and tracked creation with the leak checker stopped
// and recording.  Baselines: a bare thread-local stack push/pop, and plain
// new/delete.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/trace.h"
#include "zek/log/tracer.h"
#include "zek/mlc/mem_leak_checker.h"
#include "zek/mlc/tracked.h"

namespace {

// The least a per-thread call stack can cost: push and pop three words on a
// thread-local deque.
struct BarePosition {
  char const* file;
  unsigned int line;
  char const* func;
};

void BM_BareThreadLocalStack(benchmark::State& state) {
  thread_local std::deque<BarePosition> stack;
  for (auto _ : state) {
    stack.push_back(BarePosition{__FILE__, __LINE__, "zek::bench::f"});
    benchmark::DoNotOptimize(stack.back());
    stack.pop_back();
  }
}
BENCHMARK(BM_BareThreadLocalStack)->Threads(1)->Threads(8);

// A TraceEntry with log type 0 on the default logger: one entry/exit pair.
void BM_TraceEntryWritingNothing(benchmark::State& state) {
  zek::logger& log = zek::logger_factory::instance("ZEK");
  zek::tracer::instance();
  for (auto _ : state) {
    zek::TraceEntry e(log, __FILE__, __LINE__, "zek::bench::f", 0, nullptr);
    benchmark::DoNotOptimize(&e);
  }
}
BENCHMARK(BM_TraceEntryWritingNothing)->Threads(1)->Threads(8);

// The library's site form with trace lines switched off (the default):
// includes the traceOn() test of the default logger.
void BM_TraceMacroTraceOff(benchmark::State& state) {
  zek::logger_factory::instance("ZEK");
  for (auto _ : state) {
    ZEK_TRACE_AT("zek::bench::f", 3, nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TraceMacroTraceOff)->Threads(1)->Threads(8);

struct Small {
  int a = 1;
  int b = 2;
};

void BM_PlainNewDelete(benchmark::State& state) {
  for (auto _ : state) {
    Small* p = new Small;
    benchmark::DoNotOptimize(p);
    delete p;
  }
}
BENCHMARK(BM_PlainNewDelete)->Threads(1)->Threads(8);

void BM_TrackedNewDeleteNotStarted(benchmark::State& state) {
  zek::MemLeakChecker::instance();
  for (auto _ : state) {
    Small* p = ZEK_NEW_AT("zek::bench::make", Small)();
    benchmark::DoNotOptimize(p);
    ZEK_DELETE_AT("zek::bench::release", p);
  }
}
BENCHMARK(BM_TrackedNewDeleteNotStarted)->Threads(1)->Threads(8);

void BM_TrackedNewDeleteStarted(benchmark::State& state) {
  // One Helper for the benchmark's threads; the last thread out ends it.
  static zek::MemLeakChecker::Helper* helper = nullptr;
  if (state.thread_index() == 0) helper = new zek::MemLeakChecker::Helper;
  for (auto _ : state) {
    Small* p = ZEK_NEW_AT("zek::bench::make", Small)();
    benchmark::DoNotOptimize(p);
    ZEK_DELETE_AT("zek::bench::release", p);
  }
  if (state.thread_index() == 0) {
    delete helper;
    helper = nullptr;
  }
}
BENCHMARK(BM_TrackedNewDeleteStarted)->Threads(1)->Threads(8);

}  // namespace

BENCHMARK_MAIN();
