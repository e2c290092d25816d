// FunctionThread: threads whose work is a lambda, used as an application
// would, with the records, owner callback and stop rules of any simple
// thread.
#include "zek/mt/function_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "thread_fixture.h"
#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/mt/async_thread_manager.h"
#include "zek/mt/handle.h"
#include "zek/mt/simple_thread.h"
#include "zek/mt/thread_owner.h"

namespace {

using namespace std::chrono_literals;
using zek::Time;
using zek_test::eventually;

// Builds the "{process id.thread id}" text that the log records and fullname() are expected to
// carry, so that a count can be tied to one thread. It is also called after the join, so it relies
// on id() outlasting the run.
std::string idTextOf(zek::Thread& t) {
  std::ostringstream os;
  os << "{" << ::getpid() << "." << t.id() << "}";
  return os.str();
}

struct Owner : zek::ThreadOwner {
  void onThreadExit(zek::Thread*) override { ++exits; }
  std::atomic<int> exits{0};
};

TEST(FunctionThread, ALoopEndsWhenItAnswersFalseAndTellsItsOwner) {
  zek_test::LogCapture log;
  Owner owner;
  std::atomic<int> rounds{0};
  // The callable raises the count before comparing: rounds 1 to 4 answer true and round 5 answers
  // false, so it runs exactly five times. It captures locals by reference, so the join must come
  // before they go out of scope.
  zek::Handle<zek::SimpleThread> t = zek::FunctionThread::startLoop(
      "app.counter", [&] { return ++rounds < 5; }, &owner);
  t->getThreadControl().join();
  EXPECT_EQ(rounds.load(), 5);
  EXPECT_EQ(owner.exits.load(), 1);
  EXPECT_EQ(t->name(), "app.counter");
  EXPECT_EQ(log.count("thread begin.", idTextOf(*t)), 1) << log.all();
  EXPECT_EQ(log.count("thread end.", idTextOf(*t)), 1) << log.all();
  EXPECT_NE(t->fullname().find(idTextOf(*t)), std::string::npos);
}

TEST(FunctionThread, StopEndsALoopBetweenRoundsWithoutTellingTheOwner) {
  Owner owner;
  std::atomic<int> rounds{0};
  zek::Handle<zek::SimpleThread> t = zek::FunctionThread::startLoop(
      "app.poller",
      [&] {
        ++rounds;
        std::this_thread::sleep_for(1ms);
        return true;
      },
      &owner);
  ASSERT_TRUE(eventually([&] { return rounds.load() >= 3; }));
  t->stop();
  // Sampled after stop() has returned; a round still running past that point would move the count
  // during the sleep and fail the comparison.
  int const n = rounds.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(rounds.load(), n);
  EXPECT_FALSE(t->getThreadControl().isAlive());
  EXPECT_TRUE(t->activeStopping());
  EXPECT_EQ(owner.exits.load(), 0);
}

TEST(FunctionThread, TheOnceFormRunsOnceAndSeesItsStop) {
  std::atomic<int> calls{0};
  std::atomic<bool> sawStop{false};
  zek::SimpleThread* seen = nullptr;
  zek::Handle<zek::SimpleThread> t =
      zek::FunctionThread::startOnce("app.worker", [&](zek::SimpleThread& self) {
        ++calls;
        // A plain pointer is enough, because the test reads it only after stop() has reported
        // success.
        seen = &self;
        while (self.living()) self.wait(Time::seconds(5));  // woken by stop()
        sawStop = true;
      });
  ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
  auto const t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(t->stop(Time::seconds(5)));
  // The body sleeps up to five seconds in each wait, so a stop that merely sat out the timeout
  // would take close to five; staying below four shows that the wait was woken.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_TRUE(sawStop.load());
  EXPECT_EQ(seen, t.get());
}

TEST(FunctionThread, OwnedByAnAsyncThreadManager) {
  zek_test::LogCapture log;
  std::atomic<int> running{0};
  {
    zek::AsyncThreadManager workers("lambdas");
    for (int i = 0; i < 3; ++i) {
      workers.put(zek::FunctionThread::startOnce("lambda.worker", [&](zek::SimpleThread& self) {
        ++running;
        while (self.living()) self.wait(Time::milliSeconds(50));
        --running;
      }));
    }
    workers.put(zek::FunctionThread::startLoop("lambda.quick", [] { return false; }));
    // Without this wait close() could come before the bodies have raised the count, and the zero
    // checked afterwards would prove nothing.
    ASSERT_TRUE(eventually([&] { return running.load() == 3; }));
  }  // close() stops the three that still run
  EXPECT_EQ(running.load(), 0);
  // lambda.quick may or may not have left the set when close() counts, so the number is 3 or 4.
  // Just one of the two texts may appear, and only once, hence the sum of 1.
  EXPECT_EQ(log.count("3 lambdas threads still living, try stop them...") +
                log.count("4 lambdas threads still living, try stop them..."),
            1)
      << log.all();
}

TEST(FunctionThread, AnEscapingExceptionIsLoggedAndAThreadMadeByHandWorksToo) {
  zek_test::LogCapture log;
  zek::Handle<zek::FunctionThread> t(
      new zek::FunctionThread("app.failing", zek::FunctionThread::Body([](zek::SimpleThread&) {
                                throw zek::ThreadLockedException(__FILE__, __LINE__, "test::body");
                              })));
  t->start().join();
  EXPECT_EQ(log.count("zek::Thread::run_i(): uncaught exception: "), 1) << log.all();
  // Empty callables do nothing and end the thread.
  zek::Handle<zek::SimpleThread> e = zek::FunctionThread::startLoop("app.empty", nullptr);
  e->getThreadControl().join();
  zek::Handle<zek::SimpleThread> f = zek::FunctionThread::startOnce("app.empty", nullptr);
  f->getThreadControl().join();
}

// An exception of any type from the callable is reported as uncaught and
// ends that thread only (a std::runtime_error used to end the process).
TEST(FunctionThread, AnExceptionOfAnyTypeEndsOnlyThatThread) {
  struct Case {
    char const* what;  // a text the record must carry
    std::function<void()> raise;
  } const cases[] = {
      {"boom", [] { throw std::runtime_error("boom"); }},
      {"not a std::exception", [] { throw 42; }},
      {"out of range here",
       [] { throw zek::OutOfRangeException(__FILE__, __LINE__, "test::f", "out of range here"); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    zek_test::LogCapture log;
    Owner owner;
    auto raise = c.raise;
    zek::Handle<zek::SimpleThread> once = zek::FunctionThread::startOnce(
        "app.throws", [raise](zek::SimpleThread&) { raise(); }, &owner);
    once->getThreadControl().join();
    zek::Handle<zek::SimpleThread> loop =
        zek::FunctionThread::startLoop("app.throws", [raise]() -> bool {
          raise();
          return true;
        });
    loop->getThreadControl().join();
    EXPECT_EQ(log.count("zek::Thread::run_i(): uncaught exception: "), 2) << log.all();
    EXPECT_EQ(log.count(c.what), 2) << log.all();
    EXPECT_EQ(log.count("thread end.", idTextOf(*once)), 0) << log.all();
    EXPECT_EQ(owner.exits.load(), 0);
  }
}

}  // namespace
