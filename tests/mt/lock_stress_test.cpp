// Bounded stress of the plain locks, the semaphore and the condition: many
// threads, fixed iteration counts, invariants checked at the end.
#include <gtest/gtest.h>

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
