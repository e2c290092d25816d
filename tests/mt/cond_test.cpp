// Cond and Monitor with real threads.
#include "zek/mt/cond.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/mt/monitor.h"
#include "zek/mt/mutex.h"
#include "zek/mt/rec_mutex.h"
#include "zek/mt/scoped_lock.h"

// These tests take the recursive locks again, release them by hand and hold
// them across threads on purpose; the compiler's lock analysis, which knows
// no recursion, is off for them.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace {

using namespace std::chrono_literals;

// n threads that each wait once on the condition (under the mutex) and count
// themselves when woken.  start() returns once all n have announced their
// wait: the count of entered waiters is raised under the mutex, which a
// waiter gives up only inside the wait.
template <class M>
struct Waiters {
  M mutex;
  zek::Cond cond;
  int entered = 0;  // under mutex
  std::atomic<int> woken{0};
  std::vector<std::thread> threads;

  void start(int n) {
    for (int i = 0; i < n; ++i)
      threads.emplace_back([this] {
        zek::ScopedLock<M> lock(mutex);
        ++entered;
        cond.wait(lock);
        ++woken;
      });
    for (;;) {
      {
        zek::ScopedLock<M> lock(mutex);
        if (entered == static_cast<int>(threads.size())) return;
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  // Waits (bounded) until at least n waiters have woken.
  void awaitWoken(int n) {
    for (int i = 0; i < 2000 && woken < n; ++i) std::this_thread::sleep_for(1ms);
  }
  void joinAll() {
    for (auto& t : threads) t.join();
    threads.clear();
  }
};

TEST(Cond, BroadcastWakesAllWaiters) {
  Waiters<zek::Mutex> w;
  w.start(3);
  w.cond.broadcast();
  w.joinAll();
  EXPECT_EQ(w.woken, 3);
}

TEST(Cond, SignalWakesExactlyOne) {
  Waiters<zek::Mutex> w;
  w.start(3);
  w.cond.signal();
  w.awaitWoken(1);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(w.woken, 1);
  w.cond.signal();
  w.awaitWoken(2);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(w.woken, 2);
  w.cond.broadcast();
  w.joinAll();
  EXPECT_EQ(w.woken, 3);
}

// Two signals at once: the second often comes while the first is still
// being taken up by its waiter and joins it; either way exactly two of the
// three waiters wake, and the third is still there for a broadcast.
TEST(Cond, OverlappingSignalsWakeExactlyTwo) {
  for (int round = 0; round < 30; ++round) {
    Waiters<zek::Mutex> w;
    w.start(3);
    std::thread other([&] { w.cond.signal(); });
    w.cond.signal();
    other.join();
    w.awaitWoken(2);
    std::this_thread::sleep_for(5ms);
    ASSERT_EQ(w.woken, 2) << "round " << round;
    w.cond.broadcast();
    w.joinAll();
    ASSERT_EQ(w.woken, 3) << "round " << round;
  }
}

TEST(Cond, AWakeWithoutWaitersIsLost) {
  zek::Mutex m;
  zek::Cond c;
  c.signal();
  c.broadcast();
  zek::ScopedLock<zek::Mutex> lock(m);
  auto const t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.timedWait(lock, zek::Time::milliSeconds(40)));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 39ms);
  EXPECT_TRUE(lock.acquired());
}

TEST(Cond, WaitNeedsAnAcquiredGuard) {
  zek::Mutex m;
  zek::Cond c;
  zek::ScopedLock<zek::Mutex> lock(m);
  lock.release();
  try {
    c.wait(lock);
    FAIL();
  } catch (zek::ThreadLockedException const& e) {
    EXPECT_STREQ(e.func(), "zek::Cond::wait");
    EXPECT_NE(std::string(e.file()).find("include/zek/mt/cond"), std::string::npos);
  }
  EXPECT_THROW(c.timedWait(lock, zek::Time::milliSeconds(1)), zek::ThreadLockedException);
}

TEST(Cond, WaitReleasesARecMutexCompletelyAndRestoresItsDepth) {
  zek::RecMutex m;
  zek::Cond c;
  std::atomic<bool> otherGotIt{false};
  m.lock();
  m.lock();
  zek::ScopedLock<zek::RecMutex> lock(m);  // depth 3
  std::thread other([&] {
    zek::ScopedLock<zek::RecMutex> l(m);  // possible only while the waiter is fully released
    otherGotIt = true;
    c.signal();
  });
  while (!otherGotIt) c.timedWait(lock, zek::Time::milliSeconds(100));
  other.join();
  EXPECT_FALSE(m.willUnlock());  // depth 3 again
  m.unlock();
  m.unlock();
  EXPECT_TRUE(m.willUnlock());
}

// A waiter whose time runs out just as a signal arrives: afterwards the
// counters must still be right, so the next signal wakes exactly one later
// waiter and no waiter is stuck.
TEST(Cond, TimedOutWaitRacingASignalKeepsTheCountersConsistent) {
  for (int round = 0; round < 40; ++round) {
    zek::Mutex m;
    zek::Cond c;
    std::thread timed([&] {
      zek::ScopedLock<zek::Mutex> lock(m);
      c.timedWait(lock, zek::Time::milliSeconds(2));
    });
    std::this_thread::sleep_for(std::chrono::microseconds(1500 + 50 * (round % 20)));
    c.signal();
    timed.join();

    std::atomic<int> woken{0};
    int entered = 0;
    std::vector<std::thread> ws;
    for (int i = 0; i < 2; ++i)
      ws.emplace_back([&] {
        zek::ScopedLock<zek::Mutex> lock(m);
        ++entered;
        if (c.timedWait(lock, zek::Time::seconds(5))) ++woken;
      });
    for (;;) {
      {
        zek::ScopedLock<zek::Mutex> lock(m);
        if (entered == 2) break;
      }
      std::this_thread::sleep_for(1ms);
    }
    c.signal();
    for (int i = 0; i < 2000 && woken < 1; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(5ms);
    ASSERT_EQ(woken, 1) << "round " << round;
    c.broadcast();
    for (auto& t : ws) t.join();
    ASSERT_EQ(woken, 2) << "round " << round;
  }
}

TEST(Monitor, NotificationsAreDeliveredWhenTheOutermostLockIsReleased) {
  zek::Monitor<zek::RecMutex> mon;
  int entered = 0;
  std::atomic<int> woken{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 3; ++i)
    ts.emplace_back([&] {
      zek::ScopedLock<zek::Monitor<zek::RecMutex>> lock(mon);
      ++entered;
      mon.wait();
      ++woken;
    });
  for (;;) {
    zek::ScopedLock<zek::Monitor<zek::RecMutex>> lock(mon);
    if (entered == 3) break;
    lock.release();
    std::this_thread::sleep_for(1ms);
  }
  {
    zek::ScopedLock<zek::Monitor<zek::RecMutex>> outer(mon);
    {
      zek::ScopedLock<zek::Monitor<zek::RecMutex>> inner(mon);
      mon.notify();
    }  // inner unlock: not the last level, nothing delivered yet
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(woken, 0);
  }
  for (int i = 0; i < 2000 && woken < 1; ++i) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(woken, 1);
  {
    zek::ScopedLock<zek::Monitor<zek::RecMutex>> lock(mon);
    mon.notify();
    mon.notifyAll();
    mon.notify();  // a pending notify-all stays notify-all
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(woken, 3);
}

TEST(Monitor, TimedWaitAndPlainMutex) {
  zek::Monitor<zek::Mutex> mon;
  std::atomic<bool> ready{false};
  std::thread t([&] {
    zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(mon);
    ready = true;
    EXPECT_TRUE(mon.timedWait(zek::Time::seconds(5)));
  });
  for (;;) {
    zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(mon);
    if (ready) {
      mon.notify();
      break;
    }
  }
  t.join();
  zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(mon);
  EXPECT_FALSE(mon.timedWait(zek::Time::milliSeconds(10)));
}

}  // namespace
