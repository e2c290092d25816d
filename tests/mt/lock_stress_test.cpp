// Bounded stress of the plain locks, the semaphore and the condition: many
// threads, fixed iteration counts, invariants checked at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "zek/base/time.h"
#include "zek/mt/cond.h"
#include "zek/mt/monitor.h"
#include "zek/mt/mt_map.h"
#include "zek/mt/mutex.h"
#include "zek/mt/rec_mutex.h"
#include "zek/mt/scoped_lock.h"
#include "zek/mt/semaphore.h"
#include "zek/mt/staticmutex.h"

// These tests take the recursive locks again, release them by hand and hold
// them across threads on purpose; the compiler's lock analysis, which knows
// no recursion, is off for them.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace {

constexpr int kThreads = 8;

template <class F>
void runThreads(int n, F f) {
  std::vector<std::thread> ts;
  for (int i = 0; i < n; ++i) ts.emplace_back([&f, i] { f(i); });
  for (auto& t : ts) t.join();
}

TEST(LockStress, RecursiveLocksKeepACounterExact) {
  zek::RecMutex rec;
  zek::Mutex plain;
  static zek::StaticMutex s;
  long a = 0, b = 0, c = 0;
  runThreads(kThreads, [&](int) {
    for (int i = 0; i < 20000; ++i) {
      zek::ScopedLock<zek::RecMutex> l1(rec);
      zek::ScopedLock<zek::RecMutex> l2(rec);
      ++a;
      if (rec.tryLock()) {
        ++a;
        rec.unlock();
      }
    }
    for (int i = 0; i < 20000; ++i) {
      zek::ScopedLock<zek::Mutex> l(plain);
      ++b;
    }
    for (int i = 0; i < 5000; ++i) {
      zek::ScopedLock<zek::StaticMutex> l(s);
      ++c;
    }
  });
  EXPECT_EQ(a, 2L * kThreads * 20000);
  EXPECT_EQ(b, 1L * kThreads * 20000);
  EXPECT_EQ(c, 1L * kThreads * 5000);
  zek::StaticMutex::releaseAll();
}

TEST(LockStress, SemaphoreHandsOverEveryPost) {
  zek::Semaphore sem(0);
  std::atomic<long> taken{0};
  constexpr int kPerProducer = 5000;
  std::vector<std::thread> ts;
  for (int p = 0; p < kThreads / 2; ++p)
    ts.emplace_back([&] {
      for (int i = 0; i < kPerProducer; ++i) sem.post();
    });
  for (int q = 0; q < kThreads / 2; ++q)
    ts.emplace_back([&] {
      for (int i = 0; i < kPerProducer; ++i) {
        while (!sem.timedWait(zek::Time::milliSeconds(1))) {
        }
        ++taken;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(taken, static_cast<long>(kThreads / 2) * kPerProducer);
  EXPECT_FALSE(sem.timedWait(zek::Time::milliSeconds(0)));
}

// A bounded queue on one Cond per side.  Consumers mix untimed and very short
// timed waits so that time-outs race with signals all the time; nothing may
// be lost and nobody may hang.
TEST(LockStress, CondQueueWithRacingTimeouts) {
  zek::Mutex m;
  zek::Cond notEmpty;
  zek::Cond notFull;
  std::deque<int> q;
  constexpr int kItems = 4000;
  constexpr int kProducers = 4;
  constexpr int kConsumers = 4;
  long sum = 0;
  long produced = 0;
  int done = 0;
  std::vector<std::thread> ts;
  for (int p = 0; p < kProducers; ++p)
    ts.emplace_back([&, p] {
      for (int i = 1; i <= kItems; ++i) {
        zek::ScopedLock<zek::Mutex> lock(m);
        while (q.size() >= 8) notFull.timedWait(lock, zek::Time::milliSeconds(p % 2 ? 1 : 50));
        q.push_back(i);
        produced += i;
        lock.release();
        if (i % 3 == 0)
          notEmpty.broadcast();
        else
          notEmpty.signal();
      }
    });
  for (int c = 0; c < kConsumers; ++c)
    ts.emplace_back([&, c] {
      for (;;) {
        zek::ScopedLock<zek::Mutex> lock(m);
        while (q.empty() && done < kProducers * kItems) {
          if (c % 2)
            notEmpty.timedWait(lock, zek::Time::milliSeconds(1));
          else
            notEmpty.timedWait(lock, zek::Time::milliSeconds(200));
        }
        if (q.empty()) return;
        sum += q.front();
        q.pop_front();
        ++done;
        bool const last = done == kProducers * kItems;
        lock.release();
        notFull.signal();
        if (last) notEmpty.broadcast();
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(sum, produced);
  EXPECT_EQ(done, kProducers * kItems);
}

// Untimed waiters and timed waiters that give up at once share one
// condition.  A signal may go to a waiter whose time runs out at that moment
// (it then counts as that waiter's wake), so the untimed waiters are finally
// released by broadcasts; what must never happen is that a racing time-out
// leaves the condition jammed (a wake that never completes blocks every
// later wait and wake).
TEST(LockStress, TimedOutWaitersNeverJamTheCondition) {
  zek::Mutex m;
  zek::Cond c;
  int tickets = 0;
  constexpr int kRounds = 3000;
  std::atomic<bool> stop{false};
  std::vector<std::thread> timed;
  for (int i = 0; i < 3; ++i)
    timed.emplace_back([&] {
      while (!stop) {
        zek::ScopedLock<zek::Mutex> lock(m);
        c.timedWait(lock, zek::Time::milliSeconds(0));
      }
    });
  std::atomic<int> consumed{0};
  std::vector<std::thread> untimed;
  for (int i = 0; i < 2; ++i)
    untimed.emplace_back([&] {
      for (;;) {
        zek::ScopedLock<zek::Mutex> lock(m);
        while (tickets == 0 && consumed < kRounds) c.wait(lock);
        if (consumed >= kRounds) return;
        --tickets;
        ++consumed;
      }
    });
  for (int i = 0; i < kRounds; ++i) {
    {
      zek::ScopedLock<zek::Mutex> lock(m);
      ++tickets;
    }
    c.signal();  // may be absorbed by a timed-out waiter: tickets stay for the next
    if (i % 64 == 0) std::this_thread::yield();
  }
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (consumed < kRounds && std::chrono::steady_clock::now() < deadline) c.broadcast();
  EXPECT_EQ(consumed, kRounds);
  c.broadcast();
  for (auto& t : untimed) t.join();
  stop = true;
  for (auto& t : timed) t.join();
}

// Exact accounting of wakes.  Waiters wait once per round with no predicate
// (so a spurious or stolen wake shows), taking an entry number under the
// mutex before the wait; a waker commits a wake under the mutex only while
// entered - signalled > 0, so every signal has a waiter queued that has not
// been woken yet.  Then each signal must wake exactly one waiter and a
// broadcast exactly the waiters queued at the call: woken never passes
// signalled, and all the rounds finish (a lost wake strands a waiter and the
// run stops at the deadline).  Each wake also notes how many had entered
// when it was made (for a signal made after the mutex, when it returned): a
// waiter may only be woken by a wake made after it entered, so, sorted, the
// i-th latest entry of a woken waiter is never later than the i-th latest
// wake.
struct WakeLedger {
  zek::Mutex m;
  zek::Cond c;
  long entered = 0;                // under m
  long signalled = 0;              // under m
  long woken = 0;                  // under m
  bool overshot = false;           // under m: a wait returned without a wake for it
  std::vector<long> wokenEntries;  // under m
  std::vector<long> wakeMarks;     // under m
  std::atomic<bool> expired{false};
};

// wakesUnderMutex: signals and broadcasts are made holding the mutex; else
// the signal is committed under the mutex and made after releasing it.
void runWakeLedger(bool wakesUnderMutex) {
  constexpr int kWaiters = 6;
  constexpr int kRounds = 1500;
  constexpr long kTotal = static_cast<long>(kWaiters) * kRounds;
  WakeLedger l;
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<std::thread> ts;
  for (int i = 0; i < kWaiters; ++i)
    ts.emplace_back([&] {
      for (int r = 0; r < kRounds && !l.expired; ++r) {
        zek::ScopedLock<zek::Mutex> lock(l.m);
        long const entry = ++l.entered;
        l.c.wait(lock);
        if (++l.woken > l.signalled) l.overshot = true;
        l.wokenEntries.push_back(entry);
      }
    });
  for (int s = 0; s < 2; ++s)
    ts.emplace_back([&, s] {
      for (unsigned n = 0;; ++n) {
        if (std::chrono::steady_clock::now() > deadline) {
          l.expired = true;
          return;
        }
        zek::ScopedLock<zek::Mutex> lock(l.m);
        if (l.signalled == kTotal) return;
        if (l.entered == l.signalled) {
          lock.release();
          std::this_thread::yield();
          continue;
        }
        if (!wakesUnderMutex) {
          ++l.signalled;
          lock.release();
          l.c.signal();
          zek::ScopedLock<zek::Mutex> again(l.m);
          l.wakeMarks.push_back(l.entered);
        } else if ((n + s) % 5 == 0) {
          for (; l.signalled < l.entered; ++l.signalled) l.wakeMarks.push_back(l.entered);
          l.c.broadcast();
        } else {
          ++l.signalled;
          l.wakeMarks.push_back(l.entered);
          l.c.signal();
        }
      }
    });
  for (int i = kWaiters; i < kWaiters + 2; ++i) ts[i].join();
  // A failed run leaves waiters behind: release them so that the test ends.
  while (l.expired) {
    l.c.broadcast();
    bool done = true;
    {
      zek::ScopedLock<zek::Mutex> lock(l.m);
      done = l.woken == l.entered;
    }
    if (done) break;
    std::this_thread::yield();
  }
  for (int i = 0; i < kWaiters; ++i) ts[i].join();
  zek::ScopedLock<zek::Mutex> lock(l.m);
  EXPECT_FALSE(l.expired) << "woken " << l.woken << " of " << l.signalled << " signalled";
  EXPECT_FALSE(l.overshot);
  EXPECT_EQ(l.woken, kTotal);
  EXPECT_EQ(l.signalled, kTotal);
  ASSERT_EQ(l.wokenEntries.size(), l.wakeMarks.size());
  std::sort(l.wokenEntries.rbegin(), l.wokenEntries.rend());
  std::sort(l.wakeMarks.rbegin(), l.wakeMarks.rend());
  std::size_t stolen = 0;
  for (std::size_t i = 0; i < l.wakeMarks.size(); ++i)
    if (l.wokenEntries[i] > l.wakeMarks[i]) ++stolen;
  EXPECT_EQ(stolen, 0u) << "waiters woken by a wake made before they entered";
}

TEST(LockStress, EveryWakeUnderTheMutexReachesExactlyItsWaiters) { runWakeLedger(true); }

TEST(LockStress, EverySignalAfterTheMutexReachesExactlyOneWaiter) { runWakeLedger(false); }

// A timed waiter T announces first, an untimed waiter U after it, and one
// signal comes about when T's time runs out.  Whatever the race, that one
// signal wakes exactly one of them: T answers true and U sleeps on, or T
// answers false and U wakes.  A time-out that swallowed the signal would
// leave U asleep for good.
TEST(LockStress, ATimedOutWaiterNeverSwallowsTheWakeOfAnother) {
  using Clock = std::chrono::steady_clock;
  int swallowed = 0, doubled = 0, timedWoken = 0;
  for (int round = 0; round < 200; ++round) {
    zek::Mutex m;
    zek::Cond c;
    int entered = 0;              // under m
    Clock::time_point announced;  // under m: when T started waiting
    std::atomic<bool> timedOk{false};
    std::atomic<bool> untimedWoken{false};
    auto waitEntered = [&](int n) {
      for (;;) {
        {
          zek::ScopedLock<zek::Mutex> lock(m);
          if (entered == n) return;
        }
        std::this_thread::yield();
      }
    };
    std::thread timed([&] {
      zek::ScopedLock<zek::Mutex> lock(m);
      ++entered;
      announced = Clock::now();
      timedOk = c.timedWait(lock, zek::Time::milliSeconds(2));
    });
    waitEntered(1);
    std::thread untimed([&] {
      zek::ScopedLock<zek::Mutex> lock(m);
      ++entered;
      c.wait(lock);
      untimedWoken = true;
    });
    waitEntered(2);
    Clock::time_point at;
    {
      zek::ScopedLock<zek::Mutex> lock(m);
      at = announced + std::chrono::microseconds(1850 + 20 * (round % 20));
    }
    std::this_thread::sleep_until(at);
    c.signal();
    timed.join();
    if (timedOk) {
      ++timedWoken;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      if (untimedWoken) ++doubled;
    } else {
      for (int i = 0; i < 2000 && !untimedWoken; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!untimedWoken) ++swallowed;
    }
    while (!untimedWoken) {
      c.broadcast();
      std::this_thread::yield();
    }
    untimed.join();
  }
  EXPECT_EQ(swallowed, 0);
  EXPECT_EQ(doubled, 0);
  RecordProperty("timedWoken", timedWoken);
}

// A token handed round a ring of threads with one Cond per thread: each
// waits on its own condition for its turn and signals only the next one's.
// Now and then the holder dawdles, so the waits go from quick hand-overs to
// sleeping ones and back (the semaphores' spin state changes under way).
// Every turn must come in ring order, none lost: a signal that reached
// nobody would stop the ring (the test then times out).
TEST(LockStress, TokenRingWithOneCondPerThread) {
  for (int n : {2, 5, kThreads}) {
    constexpr long kRounds = 1500;
    zek::Mutex m;
    std::vector<zek::Cond> conds(static_cast<std::size_t>(n));
    long turn = 0;  // under m: the number of hand-overs so far
    std::atomic<long> outOfOrder{0};
    runThreads(n, [&](int me) {
      zek::Cond& mine = conds[static_cast<std::size_t>(me)];
      zek::Cond& next = conds[static_cast<std::size_t>((me + 1) % n)];
      for (long r = 0; r < kRounds; ++r) {
        zek::ScopedLock<zek::Mutex> lock(m);
        while (turn % n != me) mine.wait(lock);
        if (turn != r * n + me) ++outOfOrder;
        ++turn;
        bool const dawdle = (turn % 211) == 0;
        lock.release();
        if (dawdle) std::this_thread::sleep_for(std::chrono::microseconds(300));
        next.signal();
      }
    });
    EXPECT_EQ(turn, kRounds * n);
    EXPECT_EQ(outOfOrder.load(), 0);
  }
}

TEST(LockStress, MonitorPingPong) {
  zek::Monitor<zek::RecMutex> mon;
  int turn = 0;
  constexpr int kRounds = 2000;
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      zek::ScopedLock<zek::Monitor<zek::RecMutex>> lock(mon);
      while (turn != 1) mon.timedWait(zek::Time::milliSeconds(100));
      turn = 0;
      mon.notify();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    zek::ScopedLock<zek::Monitor<zek::RecMutex>> lock(mon);
    zek::ScopedLock<zek::Monitor<zek::RecMutex>> nested(mon);
    while (turn != 0) mon.timedWait(zek::Time::milliSeconds(100));
    turn = 1;
    mon.notify();
  }
  other.join();
  EXPECT_EQ(turn, 0);
}

TEST(LockStress, LockedMapFromManyThreads) {
  zek::mt::map<int, long> m;
  runThreads(kThreads, [&](int t) {
    for (int i = 0; i < 2000; ++i) {
      m.insert(t * 100000 + i, i);
      long v = 0;
      EXPECT_TRUE(m.find(t * 100000 + i, v));
      if (i % 2) m.erase(t * 100000 + i);
    }
    m[-1 - t] = t;  // each thread its own key
  });
  EXPECT_EQ(m.size(), static_cast<std::size_t>(kThreads * 1000 + kThreads));
}

}  // namespace
