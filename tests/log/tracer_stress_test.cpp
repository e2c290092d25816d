// Many threads tracing at once: every thread keeps its own stack while
// others make, use and remove theirs, and exceptions copy their own thread's
// stack.  Bounded in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "zek/base/exception.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/trace.h"
#include "zek/log/tracer.h"

namespace {

// Counts trace lines; called from every tracing thread.  Only the workers'
// lines count: the library's timer threads trace through the same logger
// while tracing is on.  Nothing is kept, the counts are all the test needs.
struct LineCounts {
  std::atomic<long> entries{0};
  std::atomic<long> exits{0};
  bool count(std::string const& t) {
    if (t.find("zek::stress::thread") == std::string::npos) return false;
    if (t.find("] TRACE  ") != std::string::npos) entries.fetch_add(1);
    if (t.find("] TRACE~ ") != std::string::npos) exits.fetch_add(1);
    return false;
  }
};

// Recurses to depth n with one trace entry per level, checking the stack at
// the bottom; returns the number of mismatches found.
int descend(std::string const& name, int n, int depthSoFar) {
  ZEK_TRACE_AT(name.c_str(), 3, nullptr);
  int bad = 0;
  zek::CallStack const& s = zek::tracer::instance()->callStack();
  if (s.container().size() != static_cast<std::size_t>(depthSoFar + 1)) ++bad;
  for (zek::Current const& c : s.container())
    if (name != c.func()) ++bad;
  if (n > 0) return bad + descend(name, n - 1, depthSoFar + 1);
  zek::Exception e("x", 1, "g", "m");
  if (e.stack().container().size() != static_cast<std::size_t>(depthSoFar + 1)) ++bad;
  for (zek::Current const& c : e.stack().container())
    if (name != c.func()) ++bad;
  return bad;
}

void runThreads(int threads, std::chrono::milliseconds forHowLong, std::atomic<int>& bad,
                std::atomic<long>& rounds) {
  auto const until = std::chrono::steady_clock::now() + forHowLong;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([t, until, &bad, &rounds] {
      std::string const name = "zek::stress::thread" + std::to_string(t);
      int round = 0;
      while (std::chrono::steady_clock::now() < until) {
        bad += descend(name, round % 7, 0);
        if (!zek::tracer::instance()->container().empty()) ++bad;
        // Now and then give the entry back, so the table changes under the
        // other threads' feet.
        if (round % 16 == 15) zek::tracer::instance()->destroy_current_stack();
        ++round;
        rounds.fetch_add(1, std::memory_order_relaxed);
      }
      zek::tracer::instance()->destroy_current_stack();
    });
  }
  for (std::thread& th : pool) th.join();
}

}  // namespace

TEST(TracerStress, ThreadsKeepTheirOwnStacks) {
  zek::tracer::instance();
  std::atomic<int> bad{0};
  std::atomic<long> rounds{0};
  runThreads(8, std::chrono::milliseconds(800), bad, rounds);
  EXPECT_EQ(0, bad.load());
  EXPECT_GT(rounds.load(), 8);
}

TEST(TracerStress, TraceLinesFromManyThreads) {
  zek::logger& log = zek::logger_factory::instance("ZEK");
  LineCounts counter;
  bool const debugWas = log.debugOn(), traceWas = log.traceOn();
  log.debugOn(true);
  log.traceOn(true);
  std::atomic<int> bad{0};
  std::atomic<long> rounds{0};
  {
    zek_test::LogCapture capture(log, zek_test::LogCapture::kMain,
                                 [&counter](std::string const& t) { return counter.count(t); });
    runThreads(4, std::chrono::milliseconds(300), bad, rounds);
  }
  log.traceOn(traceWas);
  log.debugOn(debugWas);
  EXPECT_EQ(0, bad.load());
  EXPECT_GT(counter.entries.load(), 0);
  EXPECT_EQ(counter.entries.load(), counter.exits.load());
}
