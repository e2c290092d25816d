// The thread-factory lookup behind every log record's prefix:
// SimpleThread::current() with its thread-id and date-time texts, on 1 and 8
// threads, against building the date-time text afresh on every call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "zek/base/time.h"
#include "zek/mt/simple_thread.h"
#include "zek/mt/thread_info.h"

namespace {

// With 8 threads the benchmark's own time is the run's wall time over the
// calls of all threads together, 1/8 of what one call costs its thread; the
// counter ns_per_call is that cost: each thread's wall time over its own
// calls, averaged over the threads.
void BM_SimpleThreadCurrent(benchmark::State& state) {
  std::size_t n = 0;
  auto const t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    zek::ThreadInfo const& i = zek::SimpleThread::current();
    n += i.sCurrDateTime_.size() + i.sThreadId_.size();
  }
  double const ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(n);
  state.counters["ns_per_call"] =
      benchmark::Counter(state.iterations() ? ns / static_cast<double>(state.iterations()) : 0,
                         benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_SimpleThreadCurrent)->Threads(1)->Threads(8)->UseRealTime();

// How often the date-time text changes: at most once per millisecond, with
// the full local-time conversion at most once per second.
void BM_SimpleThreadCurrent_TextChanges(benchmark::State& state) {
  std::string last;
  double changes = 0;
  zek::Time const t0 = zek::Time::now();
  for (auto _ : state) {
    zek::ThreadInfo const& i = zek::SimpleThread::current();
    if (last.size() != 23 || i.sCurrDateTime_.size() != 23 ||
        i.sCurrDateTime_.compare(20, 3, last, 20, 3) != 0) {
      last = i.sCurrDateTime_;
      ++changes;
    }
  }
  double const ms = static_cast<double>((zek::Time::now() - t0).toMicroSeconds()) / 1000.0;
  state.counters["text_changes_per_ms"] =
      benchmark::Counter(ms > 0 ? changes / ms : 0, benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_SimpleThreadCurrent_TextChanges)->Threads(1)->Threads(8)->UseRealTime();

// The clock read alone, which every lookup makes.
void BM_TimeNow(benchmark::State& state) {
  long long n = 0;
  for (auto _ : state) n += zek::Time::now().toMicroSeconds();
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_TimeNow)->Threads(1)->UseRealTime();

// The naive way: read the clock and format the text on every call.
void BM_TimeNowToDateTime(benchmark::State& state) {
  std::size_t n = 0;
  for (auto _ : state) n += zek::Time::now().toDateTime().size();
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_TimeNowToDateTime)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
