// FunctionTimer: timers whose handlers are lambdas, used as an application
// would, with the start and stop rules of Timer_T.
#include "zek/timer/function_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "timer_fixture.h"
#include "zek/log/dumper.h"
#include "zek/timer/timer_manager.h"

namespace {

using namespace std::chrono_literals;
using zek_timer_test::Recorder;

// Takes timers with lambda handlers through start, expiry, stop and destruction. Handlers run on
// another thread, so they report through atomics that the tests poll with a time limit. They
// capture locals by reference, so those must outlive the last callback.
TEST(FunctionTimer, APeriodicLambdaRunsUntilStopped) {
  std::atomic<int> ticks{0};
  zek::FunctionTimer t(7, 10, [&] { ++ticks; });
  EXPECT_FALSE(t.running());
  ASSERT_TRUE(t.start());
  EXPECT_TRUE(t.running());
  EXPECT_FALSE(t.id().empty());
  EXPECT_TRUE(t.start());  // already running: nothing happens
  ASSERT_TRUE(Recorder::waitUntil([&] { return ticks.load() >= 3; }));
  t.stop();
  EXPECT_FALSE(t.running());
  EXPECT_TRUE(t.id().empty());
  int const n = ticks.load();
  // Longer than the roughly 50 ms between expiry checks, so a timer still set could tick again.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(n, ticks.load());  // nothing after stop returned
  zek::dumper d;
  d << t;
  EXPECT_NE(d.str().find("@zek::Timer_T {"), std::string::npos);
}

TEST(FunctionTimer, ALimitedTimerEndsOnceAndStartsAgain) {
  std::atomic<int> ticks{0}, ends{0};
  zek::FunctionTimer t(
      8, 5, [&] { ++ticks; }, 2, [&] { ++ends; });
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(Recorder::waitUntil([&] { return ends.load() == 1; }));
  EXPECT_EQ(ticks.load(), 2);
  // The end handler having run does not yet mean the timer counts as stopped, and start() on a
  // running timer would do nothing.
  ASSERT_TRUE(Recorder::waitUntil([&] { return !t.running(); }));
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(Recorder::waitUntil([&] { return ends.load() == 2; }));
  EXPECT_EQ(ticks.load(), 4);
}

TEST(FunctionTimer, StopAndDestructionWaitForARunningHandler) {
  auto captured = std::make_unique<std::atomic<int>>(0);
  std::atomic<bool> inHandler{false};
  {
    zek::FunctionTimer t(9, 1, [&] {
      inHandler = true;
      // Keeps the handler busy long enough for the destructor to meet it halfway.
      std::this_thread::sleep_for(50ms);
      ++*captured;
      inHandler = false;
    });
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(Recorder::waitUntil([&] { return inHandler.load(); }));
  }  // the destructor stops and waits
  EXPECT_FALSE(inHandler.load());
  captured.reset();  // what the handler captured may go now
  std::this_thread::sleep_for(30ms);
}

TEST(FunctionTimer, AHandlerMayStopItsOwnTimer) {
  std::atomic<int> ticks{0};
  std::unique_ptr<zek::FunctionTimer> t;
  // The handler reaches the timer through t, which is filled before start() and so before the
  // first tick.
  t = std::make_unique<zek::FunctionTimer>(10, 1, [&] {
    // This stop runs on the callback thread, which cannot wait for itself; later ticks must still
    // be dropped for the count to stay 2.
    if (++ticks == 2) t->stop();
  });
  ASSERT_TRUE(t->start());
  ASSERT_TRUE(Recorder::waitUntil([&] { return !t->running(); }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ticks.load(), 2);
}

}  // namespace
