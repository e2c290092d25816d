// Bounded stress of simple threads: many threads started, stopped and joined
// concurrently, threads ending by themselves while a manager closes,
// concurrent lookups in the thread factory, and threads running lambdas
// stopped from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "zek/base/time.h"
#include "zek/mt/async_thread_manager.h"
#include "zek/mt/function_thread.h"
#include "zek/mt/handle.h"
#include "zek/mt/simple_thread.h"
#include "zek/mt/thread_factory.h"
#include "zek/mt/thread_owner.h"

namespace {

using zek::Time;

// One owner serves the threads of all four controllers in the first test, so callbacks may overlap
// and the count has to be atomic.
struct CountingOwner : zek::ThreadOwner {
  void onThreadExit(zek::Thread*) override { ++exits; }
  std::atomic<int> exits{0};
};

// Loops on its monitor until stopped, or for `loops` rounds; looks itself up
// in the factory on every round, as a log record would.
class Busy : public zek::SimpleThread {
 public:
  Busy(zek::ThreadOwner* o, int loops) : SimpleThread(o, "stress::busy"), loops_(loops) {}
  std::atomic<int> rounds{0};

 protected:
  bool onWait() override {
    // The wait is bounded, so the rounds go on without a notify and a thread with a loop count can
    // end by itself.
    wait(Time::milliSeconds(1));
    return true;
  }
  bool onLoop() override {
    zek::ThreadInfo const& i = zek::SimpleThread::current();
    // The flag is set but not cleared again, so one bad lookup stays visible until the controller
    // reads it after the thread's end.
    if (i.thread_ != this || i.sThreadId_.empty() || i.sCurrDateTime_.size() != 23) bad = true;
    // False ends the loop. With loops_ 5 the fifth round gives 5 != 5; with 0 the first round
    // already counts 1, so nothing matches and the thread runs until stopped.
    return ++rounds != loops_;
  }

 public:
  std::atomic<bool> bad{false};

 private:
  int loops_;
};

TEST(SimpleThreadStress, ManyThreadsStartedStoppedAndJoinedConcurrently) {
  CountingOwner owner;
  constexpr int kControllers = 4;
  constexpr int kPerController = 25;
  std::atomic<int> selfEnded{0};
  std::atomic<int> bad{0};
  std::vector<std::thread> controllers;
  for (int c = 0; c < kControllers; ++c)
    controllers.emplace_back([&, c] {
      for (int i = 0; i < kPerController; ++i) {
        // Controller 0 picks i = 0, 3, ... 24; over all controllers 34 of the 100 threads end by
        // themselves and 66 are stopped, by one form of stop() or the other.
        bool const endsByItself = (i + c) % 3 == 0;
        zek::Handle<Busy> t(new Busy(&owner, endsByItself ? 5 : 0));
        zek::ThreadControl ctl = t->start();
        if (endsByItself) {
          // Join only: a stop() here could make the end an active stop and lose the owner callback
          // that the last check counts.
          ctl.join();
          ++selfEnded;
        } else if (i % 2) {
          t->stop();
        } else {
          EXPECT_TRUE(t->stop(Time::seconds(5)));
        }
        EXPECT_FALSE(ctl.isAlive());
        if (t->bad) ++bad;
      }
    });
  for (auto& t : controllers) t.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(owner.exits, selfEnded.load());  // stopped threads do not call back
}

TEST(SimpleThreadStress, ThreadsEndingWhileTheManagerCloses) {
  for (int round = 0; round < 5; ++round) {
    zek::AsyncThreadManager m("stress");
    std::vector<zek::Handle<zek::SimpleThread>> ts;
    for (int i = 0; i < 12; ++i) {
      // Odd i gives 2 to 12 rounds and even i gives 0, so close() has to deal with threads that
      // end by themselves and with threads that run on.
      zek::Handle<zek::SimpleThread> t(new Busy(nullptr, i % 2 ? 1 + i : 0));
      t->start();
      ts.push_back(t);
    }
    std::thread putter([&] {
      for (auto& t : ts) m.put(t);
    });
    // The delay grows from 0 to 8 ms over the rounds, so close() comes at different points in the
    // short threads' lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 2));
    // The join comes before close(), so all twelve threads have been put by then.
    putter.join();
    m.close();
    for (auto& t : ts) EXPECT_FALSE(t->getThreadControl().isAlive());
  }
}

TEST(SimpleThreadStress, FactoryLookupsFromManyThreads) {
  std::atomic<int> bad{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      zek::ThreadId const self = zek::ThreadId::current();
      for (int k = 0; k < 20000; ++k) {
        zek::ThreadInfo const& info = zek::SimpleThread::current();
        if (info.thread_ != nullptr || info.sThreadId_.empty() || info.sThreadId_[0] != '<' ||
            info.sCurrDateTime_.size() != 23)
          ++bad;
      }
      // These are plain std::threads, whose entries outlive them, so each one takes its own entry
      // out.
      zek::ThreadFactory::instance().remove(self);
    });
  // Simple threads come and go meanwhile, removing entries.
  for (int i = 0; i < 20; ++i) {
    zek::Handle<Busy> t(new Busy(nullptr, 3));
    t->start().join();
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(bad, 0);
}

TEST(SimpleThreadStress, LambdaThreadsStoppedFromOtherThreads) {
  constexpr int kControllers = 4;
  constexpr int kPerController = 20;
  std::atomic<int> bodies{0}, stopped{0}, failed{0};
  std::vector<std::thread> controllers;
  for (int c = 0; c < kControllers; ++c) {
    controllers.emplace_back([&, c] {
      std::vector<zek::Handle<zek::SimpleThread>> mine;
      for (int i = 0; i < kPerController; ++i) {
        if ((i + c) % 2) {
          mine.push_back(zek::FunctionThread::startOnce("stress.once", [&](zek::SimpleThread& s) {
            ++bodies;
            while (s.living()) s.wait(Time::milliSeconds(20));
          }));
        } else {
          // The count is shared by pointer because a lambda's copied captures are const. It lets
          // bodies rise in the first round only, so bodies counts threads and not rounds.
          auto n = std::make_shared<int>(0);
          mine.push_back(zek::FunctionThread::startLoop("stress.loop", [&bodies, n] {
            if (++*n == 1) ++bodies;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return true;
          }));
        }
      }
      for (auto& h : mine) {
        // The limit turns a thread that will not stop into a failed count instead of a hanging
        // test.
        if (h->stop(Time::seconds(10))) {
          ++stopped;
        } else {
          ++failed;
        }
      }
    });
  }
  for (auto& c : controllers) c.join();
  EXPECT_EQ(stopped.load(), kControllers * kPerController);
  EXPECT_EQ(failed.load(), 0);
  // An upper bound only: a thread may be stopped before its body has run at all.
  EXPECT_LE(bodies.load(), kControllers * kPerController);
}

}  // namespace
