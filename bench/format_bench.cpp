// The record formatter against the fmt library, on the same fields and the
// same arguments: each case builds one text into a std::string (a new one
// per call, as zek::format and fmt::format both return), and the two sides'
// texts are compared byte for byte before the timing starts.
//
//   plain    "{} {} {}" with an int, a double and a 40-byte text (59 bytes)
//   fields   "{:>8}|{:.3f}|{:#x}|{:*^12}|{:+}" with ints, a double and a
//            text (45 bytes)
#include <benchmark/benchmark.h>

#include <string>

#include "zek/log/log_format.h"

#if ZEK_BENCH_HAVE_FMT
#include <fmt/format.h>
#endif

namespace {

std::string const kText = "a text argument of forty bytes, in total";
int const kInt = 123456;
double const kDouble = 3.14159265358979;

std::string zekPlain() { return ZEK_FORMAT("{} {} {}", kInt, kDouble, kText); }
std::string zekFields() {
  return ZEK_FORMAT("{:>8}|{:.3f}|{:#x}|{:*^12}|{:+}", kInt, kDouble, kInt, "mid", -kInt);
}

void BM_zek_format_plain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zekPlain());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * zekPlain().size()));
}
BENCHMARK(BM_zek_format_plain);

void BM_zek_format_fields(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zekFields());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * zekFields().size()));
}
BENCHMARK(BM_zek_format_fields);

#if ZEK_BENCH_HAVE_FMT
std::string fmtPlain() { return fmt::format("{} {} {}", kInt, kDouble, kText); }
std::string fmtFields() {
  return fmt::format("{:>8}|{:.3f}|{:#x}|{:*^12}|{:+}", kInt, kDouble, kInt, "mid", -kInt);
}

void check(benchmark::State& state, std::string const& zek, std::string const& peer) {
  if (zek != peer) state.SkipWithError(("texts differ: " + zek + " / " + peer).c_str());
}

void BM_fmt_format_plain(benchmark::State& state) {
  check(state, zekPlain(), fmtPlain());
  for (auto _ : state) benchmark::DoNotOptimize(fmtPlain());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fmtPlain().size()));
}
BENCHMARK(BM_fmt_format_plain);

void BM_fmt_format_fields(benchmark::State& state) {
  check(state, zekFields(), fmtFields());
  for (auto _ : state) benchmark::DoNotOptimize(fmtFields());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fmtFields().size()));
}
BENCHMARK(BM_fmt_format_fields);
#endif

}  // namespace

BENCHMARK_MAIN();
