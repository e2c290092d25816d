// Bounded stress of RWRecMutex: readers, recursive writers, timed writers,
// upgraders and downgraders at once, checking mutual exclusion throughout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/mt/rwrecmutex.h"

// These tests take the recursive locks again, release them by hand and hold
// them across threads on purpose; the compiler's lock analysis, which knows
// no recursion, is off for them.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace {

using zek::Time;

struct Guarded {
  zek::RWRecMutex rw;
  std::atomic<int> readers{0};
  std::atomic<int> writers{0};
  std::atomic<int> violations{0};
  long value = 0;  // written only under the write lock

  void checkRead() {
    if (writers.load() != 0) ++violations;
  }
  void checkWrite() {
    if (writers.load() != 1 || readers.load() != 0) ++violations;
  }
  void read() {
    ++readers;
    checkRead();
    volatile long v = value;
    (void)v;
    --readers;
  }
  void write() {
    ++writers;
    checkWrite();
    ++value;
    --writers;
  }
};

TEST(RWRecMutexStress, MutualExclusionUnderEveryKindOfOperation) {
  Guarded g;
  constexpr int kIters = 1500;
  std::atomic<long> writes{0};
  std::vector<std::thread> ts;
  for (int r = 0; r < 4; ++r)
    ts.emplace_back([&, r] {
      for (int i = 0; i < kIters; ++i) {
        if (r % 2 ? g.rw.tryReadLock() : (g.rw.readLock(), true)) {
          g.read();
          g.rw.unlock();
        }
        if (g.rw.timedReadLock(Time::milliSeconds(1))) {
          g.read();
          g.rw.unlock();
        }
      }
    });
  for (int w = 0; w < 2; ++w)
    ts.emplace_back([&] {
      for (int i = 0; i < kIters / 2; ++i) {
        g.rw.writeLock();
        g.rw.writeLock();  // recursion
        g.write();
        g.rw.unlock();
        g.write();
        g.rw.unlock();
        writes += 2;
        if (g.rw.timedWriteLock(Time::milliSeconds(i % 3))) {
          g.write();
          ++writes;
          g.rw.unlock();
        }
        if (g.rw.tryWriteLock()) {
          g.write();
          ++writes;
          g.rw.unlock();
        }
      }
    });
  for (int u = 0; u < 2; ++u)
    ts.emplace_back([&, u] {
      for (int i = 0; i < kIters / 2; ++i) {
        g.rw.readLock();
        g.read();
        bool upgraded = false;
        if (u == 0) {
          upgraded = g.rw.timedUpgrade(Time::milliSeconds(2));
        } else {
          try {
            g.rw.upgrade();
            upgraded = true;
          } catch (zek::DeadlockException const&) {
            // another upgrade was in progress: still holding the read lock
          }
        }
        if (upgraded) {
          g.write();
          ++writes;
          g.rw.downgrade();  // back to one read lock
        }
        g.read();
        g.rw.unlock();
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(g.violations, 0);
  EXPECT_EQ(g.value, writes.load());
  // The lock ends free.
  EXPECT_TRUE(g.rw.tryWriteLock());
  g.rw.unlock();
}

// Writers that try their luck while an upgrade waits for the last reader to
// leave, and upgrades that time out while a writer holds the lock: the
// upgrader's read lock must come back without touching the writer's.
// The writers only try (they never wait), so nothing makes them leave room
// for the readers: a woken reader gets in only when the other writer is not
// trying just then.  Trying again at once, the writers starved the readers
// (the upgrader among them) for minutes under ThreadSanitizer; they pause
// a little between tries (still many tries per upgrade: a lock without the
// upgrade guard fails this test every time), and they stop at a deadline,
// so the run stays bounded whatever the scheduling.
TEST(RWRecMutexStress, WritersNeverSlipInBetweenAnUpgradeAndItsTimeout) {
  Guarded g;
  std::atomic<bool> stop{false};
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<std::thread> ts;
  ts.emplace_back([&] {
    while (!stop) {
      g.rw.readLock();
      g.read();
      g.rw.unlock();
    }
  });
  ts.emplace_back([&] {
    for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < deadline; ++i) {
      g.rw.readLock();
      g.read();
      if (g.rw.timedUpgrade(Time::milliSeconds(i % 2))) {
        g.write();
        g.rw.unlock();
      } else {
        g.read();
        g.rw.unlock();
      }
    }
    stop = true;
  });
  for (int w = 0; w < 2; ++w)
    ts.emplace_back([&] {
      while (!stop && std::chrono::steady_clock::now() < deadline) {
        if (g.rw.tryWriteLock()) {
          g.write();
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          g.write();
          g.rw.unlock();
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(g.violations, 0);
  EXPECT_TRUE(g.rw.tryWriteLock());
  g.rw.unlock();
  EXPECT_TRUE(g.rw.tryReadLock());
  g.rw.unlock();
}

}  // namespace
