// Time::toDateTime against localtime_r + strftime (+ the milliseconds), the
// way a caller would build the same text by hand: once within one second
// (where zek's per-thread cache of the second answers) and once with a new
// second on every call (the conversion itself).
#include <benchmark/benchmark.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "zek/base/time.h"

namespace {

// Time keeps the broken-down local time of the second it last converted
// (per thread): calls within one second rebuild only the milliseconds.  The
// peer converts on every call; the row measures that cache.
void BM_DateTime_Zek_CachedSecond(benchmark::State& st) {
  st.SetLabel("cached second");
  char buf[32];
  for (auto _ : st) {
    zek::Time::now().toDateTime(zek::ostr(buf, sizeof buf));
    benchmark::DoNotOptimize(buf);
  }
}

void BM_DateTime_StrftimeLocaltime(benchmark::State& st) {
  char buf[32];
  for (auto _ : st) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm b;
    localtime_r(&ts.tv_sec, &b);
    std::size_t const n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &b);
    std::snprintf(buf + n, sizeof buf - n, ".%03d", static_cast<int>(ts.tv_nsec / 1000000));
    benchmark::DoNotOptimize(buf);
  }
}

// A new second every call: the conversion itself, no reuse.
void BM_DateTimeEverySecond_Zek(benchmark::State& st) {
  char buf[32];
  zek::Time t = zek::Time::now();
  for (auto _ : st) {
    t += zek::Time::seconds(1);
    t.toDateTime(zek::ostr(buf, sizeof buf));
    benchmark::DoNotOptimize(buf);
  }
}

void BM_DateTimeEverySecond_StrftimeLocaltime(benchmark::State& st) {
  char buf[32];
  std::time_t t = std::time(nullptr);
  for (auto _ : st) {
    ++t;
    std::tm b;
    localtime_r(&t, &b);
    std::size_t const n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &b);
    std::snprintf(buf + n, sizeof buf - n, ".%03d", 0);
    benchmark::DoNotOptimize(buf);
  }
}

void BM_DateTimeString_Zek(benchmark::State& st) {
  for (auto _ : st) {
    zek::String s = zek::Time::now().toDateTime();
    benchmark::DoNotOptimize(s.data());
  }
}

}  // namespace

BENCHMARK(BM_DateTime_Zek_CachedSecond);
BENCHMARK(BM_DateTime_StrftimeLocaltime);
BENCHMARK(BM_DateTimeEverySecond_Zek);
BENCHMARK(BM_DateTimeEverySecond_StrftimeLocaltime);
BENCHMARK(BM_DateTimeString_Zek);

BENCHMARK_MAIN();
