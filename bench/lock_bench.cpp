// Locks against the standard library: RecMutex vs std::recursive_mutex,
// Cond hand-overs vs std::condition_variable (a ring on one shared condition,
// and a token ring with one condition per thread), RWRecMutex read locks vs
// std::shared_mutex; uncontended and with 4 and 8 threads.
#include <benchmark/benchmark.h>
#include <time.h>

#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "zek/mt/cond.h"
#include "zek/mt/mutex.h"
#include "zek/mt/rec_mutex.h"
#include "zek/mt/rwrecmutex.h"
#include "zek/mt/scoped_lock.h"

namespace {

// ---- recursive mutex: lock + unlock ------------------------------------------

zek::RecMutex g_rec;
std::recursive_mutex g_stdRec;
long g_counter = 0;

void BM_RecMutex_LockUnlock(benchmark::State& state) {
  for (auto _ : state) {
    g_rec.lock();
    benchmark::DoNotOptimize(++g_counter);
    g_rec.unlock();
  }
}
BENCHMARK(BM_RecMutex_LockUnlock)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_StdRecursiveMutex_LockUnlock(benchmark::State& state) {
  for (auto _ : state) {
    g_stdRec.lock();
    benchmark::DoNotOptimize(++g_counter);
    g_stdRec.unlock();
  }
}
BENCHMARK(BM_StdRecursiveMutex_LockUnlock)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// Nested: the second level, where RecMutex only counts.
void BM_RecMutex_Nested(benchmark::State& state) {
  for (auto _ : state) {
    g_rec.lock();
    g_rec.lock();
    benchmark::DoNotOptimize(++g_counter);
    g_rec.unlock();
    g_rec.unlock();
  }
}
BENCHMARK(BM_RecMutex_Nested);

void BM_StdRecursiveMutex_Nested(benchmark::State& state) {
  for (auto _ : state) {
    g_stdRec.lock();
    g_stdRec.lock();
    benchmark::DoNotOptimize(++g_counter);
    g_stdRec.unlock();
    g_stdRec.unlock();
  }
}
BENCHMARK(BM_StdRecursiveMutex_Nested);

// ---- condition: a token handed round a ring of n threads ---------------------
// Each thread waits for its turn, takes it and wakes the others; one
// iteration is one hand-over.  n = 2 is the classic ping-pong.

// cpu_per_handover: the process's processor time (all threads, user and
// system) per hand-over, which a spinning wait raises.
long long processCpuNanos() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void setHandOvers(benchmark::State& state, long long handovers, long long cpuNanos) {
  state.SetItemsProcessed(handovers);
  state.counters["cpu_per_handover"] =
      benchmark::Counter(static_cast<double>(cpuNanos) / 1e9 / static_cast<double>(handovers));
}

template <class Impl>
void ring(benchmark::State& state) {
  int const n = static_cast<int>(state.range(0));
  long const rounds = 2000;
  long long cpu = 0;
  for (auto _ : state) {
    Impl impl;
    std::vector<std::thread> ts;
    long long const cpu0 = processCpuNanos();
    for (int i = 1; i < n; ++i) ts.emplace_back([&, i] { impl.run(i, n, rounds); });
    impl.run(0, n, rounds);
    for (auto& t : ts) t.join();
    cpu += processCpuNanos() - cpu0;
  }
  setHandOvers(state, state.iterations() * rounds * n, cpu);
}

struct ZekRing {
  zek::Mutex m;
  zek::Cond c;
  long turn = 0;
  void run(int me, int n, long rounds) {
    for (long r = 0; r < rounds; ++r) {
      zek::ScopedLock<zek::Mutex> lock(m);
      while (turn % n != me) c.wait(lock);
      ++turn;
      lock.release();
      if (n == 2)
        c.signal();
      else
        c.broadcast();
    }
  }
};

struct StdRing {
  std::mutex m;
  std::condition_variable c;
  long turn = 0;
  void run(int me, int n, long rounds) {
    for (long r = 0; r < rounds; ++r) {
      std::unique_lock<std::mutex> lock(m);
      c.wait(lock, [&] { return turn % n == me; });
      ++turn;
      lock.unlock();
      if (n == 2)
        c.notify_one();
      else
        c.notify_all();
    }
  }
};

void BM_Cond_HandOver(benchmark::State& state) { ring<ZekRing>(state); }
void BM_StdConditionVariable_HandOver(benchmark::State& state) { ring<StdRing>(state); }

// Registered in pairs, zek and then the standard library for each ring size,
// so that the two sides of a pair run next to each other; on a busy machine
// compare them with --benchmark_enable_random_interleaving=true and
// --benchmark_repetitions (medians).
BENCHMARK(BM_Cond_HandOver)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdConditionVariable_HandOver)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cond_HandOver)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdConditionVariable_HandOver)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cond_HandOver)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdConditionVariable_HandOver)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---- condition: a token ring with one condition per thread ------------------
// Thread i waits on its own condition until the turn is i, passes the turn to
// i + 1 and signals only i + 1's condition: every hand-over wakes exactly one
// thread, which has waited for the n - 1 hand-overs before it.  Both sides do
// the same work under one mutex; one item is one hand-over.

template <class Impl>
void tokenRing(benchmark::State& state) {
  int const n = static_cast<int>(state.range(0));
  long const rounds = 2000;
  long long cpu = 0;
  for (auto _ : state) {
    Impl impl(n);
    std::vector<std::thread> ts;
    long long const cpu0 = processCpuNanos();
    for (int i = 1; i < n; ++i) ts.emplace_back([&, i] { impl.run(i, rounds); });
    impl.run(0, rounds);
    for (auto& t : ts) t.join();
    cpu += processCpuNanos() - cpu0;
  }
  setHandOvers(state, state.iterations() * rounds * n, cpu);
}

struct ZekTokenRing {
  explicit ZekTokenRing(int n) : n(n), conds(static_cast<std::size_t>(n)) {}
  int const n;
  zek::Mutex m;
  std::vector<zek::Cond> conds;
  int turn = 0;
  void run(int me, long rounds) {
    int const next = (me + 1) % n;
    for (long r = 0; r < rounds; ++r) {
      zek::ScopedLock<zek::Mutex> lock(m);
      while (turn != me) conds[static_cast<std::size_t>(me)].wait(lock);
      turn = next;
      lock.release();
      conds[static_cast<std::size_t>(next)].signal();
    }
  }
};

struct StdTokenRing {
  explicit StdTokenRing(int n) : n(n), conds(static_cast<std::size_t>(n)) {}
  int const n;
  std::mutex m;
  std::vector<std::condition_variable> conds;
  int turn = 0;
  void run(int me, long rounds) {
    int const next = (me + 1) % n;
    for (long r = 0; r < rounds; ++r) {
      std::unique_lock<std::mutex> lock(m);
      while (turn != me) conds[static_cast<std::size_t>(me)].wait(lock);
      turn = next;
      lock.unlock();
      conds[static_cast<std::size_t>(next)].notify_one();
    }
  }
};

void BM_Cond_TokenRing(benchmark::State& state) { tokenRing<ZekTokenRing>(state); }
void BM_StdConditionVariable_TokenRing(benchmark::State& state) { tokenRing<StdTokenRing>(state); }

BENCHMARK(BM_Cond_TokenRing)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdConditionVariable_TokenRing)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cond_TokenRing)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdConditionVariable_TokenRing)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Signal and broadcast with nobody waiting (the common case of a notify).
zek::Cond g_idleCond;
std::condition_variable g_idleStd;

void BM_Cond_SignalNoWaiter(benchmark::State& state) {
  for (auto _ : state) g_idleCond.signal();
}
BENCHMARK(BM_Cond_SignalNoWaiter);

void BM_StdConditionVariable_NotifyNoWaiter(benchmark::State& state) {
  for (auto _ : state) g_idleStd.notify_one();
}
BENCHMARK(BM_StdConditionVariable_NotifyNoWaiter);

// ---- reader-writer lock: read lock + unlock -------------------------------------

zek::RWRecMutex g_rw;
std::shared_mutex g_shared;

void BM_RWRecMutex_Read(benchmark::State& state) {
  for (auto _ : state) {
    g_rw.readLock();
    benchmark::DoNotOptimize(g_counter);
    g_rw.unlock();
  }
}
BENCHMARK(BM_RWRecMutex_Read)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_StdSharedMutex_Read(benchmark::State& state) {
  for (auto _ : state) {
    g_shared.lock_shared();
    benchmark::DoNotOptimize(g_counter);
    g_shared.unlock_shared();
  }
}
BENCHMARK(BM_StdSharedMutex_Read)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_RWRecMutex_Write(benchmark::State& state) {
  for (auto _ : state) {
    g_rw.writeLock();
    benchmark::DoNotOptimize(++g_counter);
    g_rw.unlock();
  }
}
BENCHMARK(BM_RWRecMutex_Write);

void BM_StdSharedMutex_Write(benchmark::State& state) {
  for (auto _ : state) {
    g_shared.lock();
    benchmark::DoNotOptimize(++g_counter);
    g_shared.unlock();
  }
}
BENCHMARK(BM_StdSharedMutex_Write);

}  // namespace

BENCHMARK_MAIN();
