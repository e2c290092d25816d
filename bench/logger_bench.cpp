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
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/log_format.h"
#include "zek/log/logger.h"
#include "zek/log/logger_callback.h"
#include "zek/log/report.h"

#if ZEK_BENCH_HAVE_SPDLOG
#include <spdlog/async.h>
#include <spdlog/details/os.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/ostream_sink.h>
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

// Sees the one text written to a logger.
struct Capture : zek::LoggerCallback {
  std::string text;
  void onLog(zek::istr const& t) override { text.assign(t.data(), t.size()); }
};

// The bytes a record of write(logger, message) puts on disk besides its
// message: one record written to a copy of the logger (same id, same
// thread) whose callback sees the text, and no file.
template <class Write>
std::size_t recordOverhead(zek::logger& log, Write write) {
  zek::logger copy(log);
  copy.filename(zek::istr(""));
  copy.debugFilename(zek::istr(""));
  Capture c;
  copy.setCallback(&c);
  copy.setDebugCallback(&c);
  write(copy, "x");
  copy.setCallback(nullptr);
  copy.setDebugCallback(nullptr);
  return c.text.size() - 1;  // without the "x"; the line end counts
}

template <class Write>
std::size_t zekSitePrefixSize(Write write) {
  return recordOverhead(zekLogger(), write) - 1;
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
  // The site writes its own function name where the log-call cases write
  // "bench": sized by the bytes one record of this site takes.
  std::string const msg = message(zekSitePrefixSize(
      [](zek::logger& l, char const* m) { ZEK_LOGF_DEBUG(l, "BENCH.DEBUG", "{}", m); }));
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

// A logger without a file name past its 10 MiB bound: every record drops
// old ones (the cost per record must stay that of a cached record).  Its
// one report of the drop goes to standard error.
void BM_zek_no_file_name_full(benchmark::State& state) {
  zek::logger log;
  std::string const text(99, 'n');
  std::string const rec = text + "\n";
  for (int i = 0; i < 120000; ++i) log.write(rec);  // 12 MB: past the bound
  for (auto _ : state) log.write(rec);
  state.SetBytesProcessed(state.iterations() * 100);
}
BENCHMARK(BM_zek_no_file_name_full);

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

// --- hand-off to the kernel: zek's two write-out modes against spdlog ---
//
// Every side writes the same 100-byte debug records (sized per thread by the
// bytes one record puts on disk, line end included) to a file in the same
// directory, kRun records per iteration, and each iteration ends when every
// record of that thread is handed to the kernel: zek's flush() (which waits
// for the write-out thread's batches under asyncWriteOut), spdlog's flush()
// for the file loggers, and for the asynchronous logger its flush, a wait
// until the pool's queue is empty and a flush of the sink (which waits for
// the record being written).  Items are records; bytes are bytes on disk.
constexpr int kRun = 1000;

zek::logger& zekHandoffLogger(bool async) {
  static zek::logger* l[2] = {nullptr, nullptr};
  static std::once_flag once[2];
  std::call_once(once[async ? 1 : 0], [async] {
    zek::logger& log = zek::logger_factory::instance(async ? "BENCH.Z1" : "BENCH.Z0");
    log.filename(benchDir() + (async ? "/zek_async.log" : "/zek_default.log"));
    log.useDebugLogfile(false);
    log.asyncWriteOut(async);
    log.debugOn(true);
    log.logOn("BENCH.DEBUG", true);
    l[async ? 1 : 0] = &log;
  });
  return *l[async ? 1 : 0];
}

void zekHandoff(benchmark::State& state, bool async) {
  zek::logger& log = zekHandoffLogger(async);
  auto const write = [](zek::logger& l, char const* m) {
    if (l.debugOn() && l.logOn("BENCH.DEBUG"))
      zek::writeDebugLog(l, __FILE__, __LINE__, "bench", m, "BENCH.DEBUG");
  };
  std::size_t const overhead = recordOverhead(log, write);
  std::string const msg = message(overhead - 1);
  for (auto _ : state) {
    for (int i = 0; i < kRun; ++i) write(log, msg.c_str());
    log.flush();
  }
  state.SetItemsProcessed(state.iterations() * kRun);
  state.SetBytesProcessed(state.iterations() * kRun * static_cast<int64_t>(overhead + msg.size()));
  state.counters["bytes_per_record"] = benchmark::Counter(
      static_cast<double>(overhead + msg.size()), benchmark::Counter::kAvgThreads);
}
void BM_handoff_zek_default(benchmark::State& state) { zekHandoff(state, false); }
void BM_handoff_zek_async(benchmark::State& state) { zekHandoff(state, true); }
BENCHMARK(BM_handoff_zek_default)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_handoff_zek_async)->Threads(1)->Threads(8)->UseRealTime();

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
// The hand-off peers.  The record overhead is measured per thread by one
// record of a logger of the same name and pattern into a string.
std::size_t spdlogOverhead(char const* name) {
  auto os = std::make_shared<std::ostringstream>();
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(*os);
  spdlog::logger probe(name, sink);
  probe.set_pattern(pattern());
  probe.set_level(spdlog::level::debug);
  probe.debug("x");
  probe.flush();
  return os->str().size() - 1;
}

template <class Logger, class Wait>
void spdlogHandoff(benchmark::State& state, Logger& lg, char const* name, Wait wait) {
  std::size_t const overhead = spdlogOverhead(name);
  std::string const msg = message(overhead - 1);
  for (auto _ : state) {
    for (int i = 0; i < kRun; ++i) lg->debug(msg);
    wait();
  }
  state.SetItemsProcessed(state.iterations() * kRun);
  state.SetBytesProcessed(state.iterations() * kRun * static_cast<int64_t>(overhead + msg.size()));
  state.counters["bytes_per_record"] = benchmark::Counter(
      static_cast<double>(overhead + msg.size()), benchmark::Counter::kAvgThreads);
}

void BM_handoff_spdlog_st(benchmark::State& state) {
  static auto lg = [] {
    auto l = spdlog::basic_logger_st("BENCH.S0", benchDir() + "/spd_h_st.log", true);
    l->set_pattern(pattern());
    l->set_level(spdlog::level::debug);
    return l;
  }();
  spdlogHandoff(state, lg, "BENCH.S0", [] { lg->flush(); });
}
BENCHMARK(BM_handoff_spdlog_st)->Threads(1)->UseRealTime();

void BM_handoff_spdlog_mt(benchmark::State& state) {
  static auto lg = [] {
    auto l = spdlog::basic_logger_mt("BENCH.S1", benchDir() + "/spd_h_mt.log", true);
    l->set_pattern(pattern());
    l->set_level(spdlog::level::debug);
    return l;
  }();
  spdlogHandoff(state, lg, "BENCH.S1", [] { lg->flush(); });
}
BENCHMARK(BM_handoff_spdlog_mt)->Threads(1)->Threads(8)->UseRealTime();

// spdlog's asynchronous logger: one pool thread, a queue of 8192 records,
// blocking when it is full.
void BM_handoff_spdlog_async(benchmark::State& state) {
  static auto sink =
      std::make_shared<spdlog::sinks::basic_file_sink_mt>(benchDir() + "/spd_h_async.log", true);
  static auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
  static auto lg = [] {
    auto l = std::make_shared<spdlog::async_logger>("BENCH.S2", sink, pool,
                                                    spdlog::async_overflow_policy::block);
    l->set_pattern(pattern());
    l->set_level(spdlog::level::debug);
    return l;
  }();
  spdlogHandoff(state, lg, "BENCH.S2", [] {
    lg->flush();
    while (pool->queue_size() > 0) std::this_thread::yield();
    sink->flush();
  });
}
BENCHMARK(BM_handoff_spdlog_async)->Threads(1)->Threads(8)->UseRealTime();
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

// --- Level threshold ------------------------------------------------------------
// An information site below the logger's level (minLevel "warning"): the
// load and compare of the threshold, no argument made.  Its peer is
// spdlog's info() below a "warn" level (both build no record and write no
// byte).
void BM_zek_info_below_level(benchmark::State& state) {
  zek::logger& log = zekLogger();
  log.minLevel(zek::LogLevel::warning);
  int built = 0;
  for (auto _ : state) {
    ZEK_LOGF_INFO(log, "{}", (++built, "never built"));
    benchmark::ClobberMemory();
  }
  log.minLevel(zek::LogLevel::info);
  if (built) state.SkipWithError("a record below the level was built");
}
BENCHMARK(BM_zek_info_below_level);

#if ZEK_BENCH_HAVE_SPDLOG
void BM_spdlog_info_below_level(benchmark::State& state) {
  auto lg = spdLogger<false>();
  lg->set_level(spdlog::level::warn);
  int built = 0;
  for (auto _ : state) {
    lg->info("{}", (++built, "never built"));
    benchmark::ClobberMemory();
  }
  lg->set_level(spdlog::level::debug);
  // spdlog's methods are functions: their arguments are made before the
  // level is tested.
  benchmark::DoNotOptimize(built);
}
BENCHMARK(BM_spdlog_info_below_level);
#endif

}  // namespace

BENCHMARK_MAIN();
