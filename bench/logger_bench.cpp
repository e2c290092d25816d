// The logger against spdlog's basic file logger: 100-byte debug records to
// a file on 1 and 8 threads, and the cost of a debug site whose category is
// off.  Every zek case goes through the site macro a user writes
// (ZEK_LOGF_DEBUG on a logger of its own, not the default one); the peer of
// the disabled site is spdlog's level check of a record below its level.
//
// Both sides write records of the same length (100 bytes with the line end)
// and the same kind of prefix: date, time with milliseconds, process and
// thread id, logger name and mark.  zek writes through its caches (batches
// of up to 100 records per write-out, as configured by default); spdlog
// writes through its FILE buffer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/log_format.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"

#if ZEK_BENCH_HAVE_SPDLOG
#include <spdlog/details/os.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace {

// The files go to $ZEK_BENCH_DIR when set (for example a memory file system,
// to measure without the disk), else to the temporary directory.
std::string benchDir() {
  char const* env = std::getenv("ZEK_BENCH_DIR");
  auto const d = env && *env ? std::filesystem::path(env)
                             : std::filesystem::temp_directory_path() / "zek_logger_bench";
  std::filesystem::create_directories(d);
  return d.string();
}

// A message that makes the whole record 100 bytes (or total bytes) for a
// given prefix size.
std::string message(std::size_t prefixSize, std::size_t total = 100) {
  std::size_t const n = prefixSize < total - 1 ? total - 1 - prefixSize : 1;
  std::string m;
  while (m.size() < n) m += "payload ";
  m.resize(n);
  return m;
}

zek::logger& zekLogger() {
  static zek::logger* l = [] {
    zek::logger& log = zek::logger_factory::instance("BENCH");
    log.filename(benchDir() + "/zek.log");
    log.debugOn(true);
    log.logOn("BENCH.DEBUG", true);
    return &log;
  }();
  return *l;
}

std::size_t zekPrefixSize() {
  std::string p;
  zek::detail::appendRecordPrefix(p);
  // P "[BENCH][BENCH.DEBUG][bench]" " "
  return p.size() + std::string("[BENCH][BENCH.DEBUG][bench] ").size();
}

void BM_zek_debug_record(benchmark::State& state) {
  zek::logger& log = zekLogger();
  std::string const msg = message(zekPrefixSize());
  for (auto _ : state) {
    if (log.debugOn() && log.logOn("BENCH.DEBUG"))
      zek::writeDebugLog(log, __FILE__, __LINE__, "bench", msg.c_str(), "BENCH.DEBUG");
  }
  if (state.thread_index() == 0) {
    log.flush();
    std::filesystem::remove(benchDir() + "/zek.debug.log");
    std::filesystem::remove(benchDir() + "/zek.debug.log.bak");
  }
  state.SetBytesProcessed(state.iterations() * 100);
}
BENCHMARK(BM_zek_debug_record)->Threads(1)->Threads(8)->UseRealTime();

// The same record through the site macro users write, on the "BENCH"
// logger: the per-site gate, the formatter ("{}" with the message), the
// record and the cache.
void BM_zek_site_record(benchmark::State& state) {
  zek::logger& log = zekLogger();
  std::string const msg = message(zekPrefixSize());
  for (auto _ : state) ZEK_LOGF_DEBUG(log, "BENCH.DEBUG", "{}", msg);
  if (state.thread_index() == 0) {
    log.flush();
    std::filesystem::remove(benchDir() + "/zek.debug.log");
    std::filesystem::remove(benchDir() + "/zek.debug.log.bak");
  }
  state.SetBytesProcessed(state.iterations() * 100);
}
BENCHMARK(BM_zek_site_record)->Threads(1)->Threads(8)->UseRealTime();

// A site whose category is off, on the "BENCH" logger (not the default one).
void BM_zek_site_category_off(benchmark::State& state) {
  zek::logger& log = zekLogger();
  log.logOn("BENCH.OFF", false);
  int built = 0;
  for (auto _ : state) {
    ZEK_LOGF_DEBUG(log, "BENCH.OFF", "{}", (++built, "never built"));
    benchmark::ClobberMemory();
  }
  if (built) state.SkipWithError("a disabled record was built");
}
BENCHMARK(BM_zek_site_category_off);

// Growth with the size: records of 100, 1000, 10000 and 100000 bytes on one
// thread.
void BM_zek_debug_record_size(benchmark::State& state) {
  zek::logger& log = zekLogger();
  std::size_t const total = 100 * static_cast<std::size_t>(state.range(0));
  std::string const msg = message(zekPrefixSize(), total);
  for (auto _ : state) {
    if (log.debugOn() && log.logOn("BENCH.DEBUG"))
      zek::writeDebugLog(log, __FILE__, __LINE__, "bench", msg.c_str(), "BENCH.DEBUG");
  }
  log.flush();
  std::filesystem::remove(benchDir() + "/zek.debug.log");
  std::filesystem::remove(benchDir() + "/zek.debug.log.bak");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_zek_debug_record_size)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// The same record through the report macro's per-site gate instead of the
// explicit switch test.
void BM_zek_debug_record_macro(benchmark::State& state) {
  zek::logger& def = zek::logger_factory::instance("ZEK");
  def.filename(benchDir() + "/zek_macro.log");
  def.debugOn(true);
  def.logOn("BENCH.DEBUG", true);
  std::string const msg = message(zekPrefixSize() - 2);
  for (auto _ : state) ZEK_LOG_DEBUG_AT("bench", "BENCH.DEBUG", msg);
  def.flush();
  def.logOn("BENCH.DEBUG", false);
  def.debugOn(false);
  state.SetBytesProcessed(state.iterations() * 100);
}
BENCHMARK(BM_zek_debug_record_macro);

// A debug site whose category is off (debugOn true, category switched off).
void BM_zek_debug_category_off(benchmark::State& state) {
  zek::logger& def = zek::logger_factory::instance("ZEK");
  def.debugOn(true);
  def.logOn("BENCH.OFF", false);
  int built = 0;
  for (auto _ : state) {
    ZEK_LOG_DEBUG_AT("bench", "BENCH.OFF", (++built, "never built"));
    benchmark::ClobberMemory();
  }
  def.debugOn(false);
  if (built) state.SkipWithError("a disabled record was built");
}
BENCHMARK(BM_zek_debug_category_off);

// The loop alone, for reading the two figures above.
void BM_empty_loop(benchmark::State& state) {
  for (auto _ : state) benchmark::ClobberMemory();
}
BENCHMARK(BM_empty_loop);

// The same with the master switch off.
void BM_zek_debug_all_off(benchmark::State& state) {
  zek::logger_factory::instance("ZEK").debugOn(false);
  for (auto _ : state) {
    ZEK_LOG_DEBUG_AT("bench", "BENCH.OFF", "never built");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_zek_debug_all_off);

#if ZEK_BENCH_HAVE_SPDLOG
// The record layout closest to zek's: date time.ms<pid.tid>[name][level] msg.
// The process id is written into the pattern as text: spdlog's "%P" asks
// the system for it on every record, while zek keeps it with the thread's
// id text, and the comparison is about the loggers, not about getpid().
std::string pattern() {
  return "%Y-%m-%d %H:%M:%S.%e<" + std::to_string(static_cast<int>(::getpid())) + ".%t>[%n][%l] %v";
}

std::size_t spdlogPrefixSize(char const* name) {
  // "2026-12-18 11:47:22.123" + "<" pid "." tid ">" + "[" name "][debug] "
  char ids[64];
  std::snprintf(ids, sizeof ids, "<%d.%d>", static_cast<int>(::getpid()),
                static_cast<int>(spdlog::details::os::thread_id()));
  return 23 + std::string(ids).size() + std::string(name).size() + 2 + 8;
}

template <bool MT>
std::shared_ptr<spdlog::logger> spdLogger() {
  static std::shared_ptr<spdlog::logger> l = [] {
    auto lg = MT ? spdlog::basic_logger_mt("BENCH.MT", benchDir() + "/spd_mt.log", true)
                 : spdlog::basic_logger_st("BENCH.ST", benchDir() + "/spd_st.log", true);
    lg->set_pattern(pattern());
    lg->set_level(spdlog::level::debug);
    return lg;
  }();
  return l;
}

void BM_spdlog_basic_st(benchmark::State& state) {
  auto lg = spdLogger<false>();
  std::string const msg = message(spdlogPrefixSize("BENCH.ST"));
  for (auto _ : state) lg->debug(msg);
  lg->flush();
  state.SetBytesProcessed(state.iterations() * 100);
}
BENCHMARK(BM_spdlog_basic_st)->Threads(1)->UseRealTime();

void BM_spdlog_basic_mt(benchmark::State& state) {
  auto lg = spdLogger<true>();
  std::string const msg = message(spdlogPrefixSize("BENCH.MT"));
  for (auto _ : state) lg->debug(msg);
  if (state.thread_index() == 0) lg->flush();
  state.SetBytesProcessed(state.iterations() * 100);
}
BENCHMARK(BM_spdlog_basic_mt)->Threads(1)->Threads(8)->UseRealTime();

// A record below the logger's level: spdlog's check, the peer of the
// disabled site.
void BM_spdlog_level_off(benchmark::State& state) {
  auto lg = spdLogger<false>();
  lg->set_level(spdlog::level::info);
  for (auto _ : state) {
    lg->debug("never built {}", 1);
    benchmark::ClobberMemory();
  }
  lg->set_level(spdlog::level::debug);
}
BENCHMARK(BM_spdlog_level_off);

void BM_spdlog_basic_st_size(benchmark::State& state) {
  auto lg = spdLogger<false>();
  std::size_t const total = 100 * static_cast<std::size_t>(state.range(0));
  std::string const msg = message(spdlogPrefixSize("BENCH.ST"), total);
  for (auto _ : state) lg->debug(msg);
  lg->flush();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_spdlog_basic_st_size)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
#endif

// --- Format fields at the site ----------------------------------------------
// The site macro with replacement fields instead of a plain "{}": the same
// 100-byte record on the "BENCH" logger, its message a right-aligned number,
// a fixed-point number and a hex number (23 bytes with their bars) before
// the text.
void BM_zek_site_record_fields(benchmark::State& state) {
  zek::logger& log = zekLogger();
  std::string const msg = message(zekPrefixSize() + 23);
  for (auto _ : state)
    ZEK_LOGF_DEBUG(log, "BENCH.DEBUG", "{:>8}|{:.3f}|{:#x}|{}", 12345, 3.14159, 0xabcde, msg);
  if (state.thread_index() == 0) {
    log.flush();
    std::filesystem::remove(benchDir() + "/zek.debug.log");
    std::filesystem::remove(benchDir() + "/zek.debug.log.bak");
  }
  state.SetBytesProcessed(state.iterations() * 100);
}
BENCHMARK(BM_zek_site_record_fields)->Threads(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
