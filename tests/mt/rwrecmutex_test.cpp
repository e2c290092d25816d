// RWRecMutex: writer preference, recursion, upgrade and downgrade.
#include "zek/mt/rwrecmutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "zek/base/exception.h"
#include "zek/base/time.h"

// These tests take the recursive locks again, release them by hand and hold
// them across threads on purpose; the compiler's lock analysis, which knows
// no recursion, is off for them.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace {

using namespace std::chrono_literals;
using zek::Time;

// Runs f on another thread and answers its result.
template <class F>
bool onOtherThread(F f) {
  bool r = false;
  std::thread t([&] { r = f(); });
  t.join();
  return r;
}

void waitUntil(std::atomic<bool> const& flag) {
  for (int i = 0; i < 5000 && !flag; ++i) std::this_thread::sleep_for(1ms);
}

// Polls (up to 5 s) until a reader on another thread is refused, which
// shows that a writer or an upgrade now waits; a probe reader that gets in
// gives its lock back at once (a lock kept by an ended thread would hang
// the writer).
bool newReadersRefused(zek::RWRecMutex& rw) {
  for (int i = 0; i < 1000; ++i) {
    bool const refused = !onOtherThread([&] {
      bool const got = rw.tryReadLock();
      if (got) rw.unlock();
      return got;
    });
    if (refused) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(RWRecMutex, ReadersShareWritersExclude) {
  zek::RWRecMutex rw;
  rw.readLock();
  EXPECT_TRUE(onOtherThread([&] {
    bool const ok = rw.tryReadLock();
    if (ok) rw.unlock();
    return ok;
  }));
  EXPECT_FALSE(onOtherThread([&] { return rw.tryWriteLock(); }));
  rw.unlock();
  rw.writeLock();
  EXPECT_FALSE(onOtherThread([&] { return rw.tryReadLock(); }));
  EXPECT_FALSE(onOtherThread([&] { return rw.timedReadLock(Time::milliSeconds(10)); }));
  rw.unlock();
  EXPECT_TRUE(onOtherThread([&] {
    bool const ok = rw.tryWriteLock();
    if (ok) rw.unlock();
    return ok;
  }));
}

TEST(RWRecMutex, AWaitingWriterBlocksNewReaders) {
  zek::RWRecMutex rw;
  rw.readLock();
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    rw.writeLock();
    writerIn = true;
    rw.unlock();
  });
  // Once the writer waits, new readers are refused; how soon it waits is up
  // to the scheduler, so the probe polls.
  bool const refused = newReadersRefused(rw);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(writerIn);
  rw.unlock();
  writer.join();
  EXPECT_TRUE(writerIn);
  EXPECT_TRUE(rw.tryReadLock());
  rw.unlock();
}

TEST(RWRecMutex, WriteLockIsRecursive) {
  zek::RWRecMutex rw;
  rw.writeLock();
  rw.writeLock();
  EXPECT_TRUE(rw.tryWriteLock());
  EXPECT_TRUE(rw.timedWriteLock(Time::milliSeconds(0)));
  rw.unlock();
  rw.unlock();
  rw.unlock();
  EXPECT_FALSE(onOtherThread([&] { return rw.tryReadLock(); }));  // still held once
  rw.unlock();
  EXPECT_TRUE(onOtherThread([&] {
    bool const ok = rw.tryReadLock();
    if (ok) rw.unlock();
    return ok;
  }));
}

TEST(RWRecMutex, DowngradeLeavesOneReadLock) {
  zek::RWRecMutex rw;
  rw.writeLock();
  rw.downgrade();
  EXPECT_TRUE(onOtherThread([&] {  // readers may join
    bool const ok = rw.tryReadLock();
    if (ok) rw.unlock();
    return ok;
  }));
  EXPECT_FALSE(onOtherThread([&] { return rw.tryWriteLock(); }));  // one reader remains
  rw.unlock();
  EXPECT_TRUE(onOtherThread([&] {
    bool const ok = rw.tryWriteLock();
    if (ok) rw.unlock();
    return ok;
  }));
}

TEST(RWRecMutex, TimedWriteLockWithZeroTimeoutOnAHeldLockDoesNotWait) {
  zek::RWRecMutex rw;
  rw.readLock();
  // Timed on the other thread around the call alone (starting a thread on a
  // loaded machine can take longer than any bound); a wait for the reader
  // would take until the end of the test.
  std::chrono::steady_clock::duration took{};
  EXPECT_FALSE(onOtherThread([&] {
    auto const t0 = std::chrono::steady_clock::now();
    bool const got = rw.timedWriteLock(Time::milliSeconds(0));
    took = std::chrono::steady_clock::now() - t0;
    return got;
  }));
  EXPECT_LT(took, 1000ms);
  auto const t1 = std::chrono::steady_clock::now();
  EXPECT_FALSE(onOtherThread([&] { return rw.timedWriteLock(Time::milliSeconds(30)); }));
  EXPECT_GE(std::chrono::steady_clock::now() - t1, 29ms);
  rw.unlock();
}

TEST(RWRecMutex, UpgradeWaitsForTheOtherReaders) {
  zek::RWRecMutex rw;
  std::atomic<bool> otherReading{false};
  std::atomic<bool> release{false};
  std::thread reader([&] {
    rw.readLock();
    otherReading = true;
    while (!release) std::this_thread::sleep_for(1ms);
    rw.unlock();
  });
  waitUntil(otherReading);
  rw.readLock();
  EXPECT_FALSE(rw.timedUpgrade(Time::milliSeconds(20)));  // keeps the read lock
  EXPECT_FALSE(onOtherThread([&] { return rw.tryWriteLock(); }));
  release = true;
  rw.upgrade();  // once the other reader has left
  EXPECT_FALSE(onOtherThread([&] { return rw.tryReadLock(); }));
  rw.unlock();
  reader.join();
  EXPECT_TRUE(onOtherThread([&] {
    bool const ok = rw.tryWriteLock();
    if (ok) rw.unlock();
    return ok;
  }));
}

TEST(RWRecMutex, ASecondUpgradeIsADeadlock) {
  zek::RWRecMutex rw;
  std::atomic<bool> firstWaiting{false};
  std::atomic<bool> firstDone{false};
  rw.readLock();  // the second reader: this thread
  std::thread first([&] {
    rw.readLock();
    firstWaiting = true;
    rw.upgrade();  // waits for this thread's read lock
    firstDone = true;
    rw.unlock();
  });
  waitUntil(firstWaiting);
  // The first upgrade is waiting once new readers are refused (a waiting
  // upgrade holds them back as a waiting writer does).
  bool const refused = newReadersRefused(rw);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(rw.timedUpgrade(Time::milliSeconds(10)));
  try {
    rw.upgrade();
    FAIL() << "a second concurrent upgrade must throw";
  } catch (zek::DeadlockException const& e) {
    EXPECT_STREQ(e.func(), "zek::RWRecMutex::upgrade");
    EXPECT_NE(std::string(e.file()).find("src/zek/mt/rwrecmutex"), std::string::npos);
  }
  EXPECT_FALSE(firstDone);
  rw.unlock();  // lets the first upgrade through
  first.join();
  EXPECT_TRUE(firstDone);
}

// A writer that gives up must not strand the readers that writer preference
// held back behind it: they get in while the first reader still reads.
TEST(RWRecMutex, ATimedOutWriterLetsWaitingReadersIn) {
  zek::RWRecMutex rw;
  rw.readLock();
  std::thread timedWriter([&] { EXPECT_FALSE(rw.timedWriteLock(Time::milliSeconds(60))); });
  std::this_thread::sleep_for(20ms);
  std::atomic<bool> readerIn{false};
  std::thread reader([&] {
    rw.readLock();  // waits: a writer is waiting
    readerIn = true;
    rw.unlock();
  });
  timedWriter.join();
  waitUntil(readerIn);
  EXPECT_TRUE(readerIn);
  rw.unlock();
  reader.join();
}

}  // namespace

namespace {

// After a downgrade the old writer holds a read lock only: it must not be
// taken for the owner of another thread's write lock.
TEST(RWRecMutex, ADowngradedWriterIsNoLongerTheWriter) {
  zek::RWRecMutex rw;
  rw.writeLock();
  rw.downgrade();
  rw.unlock();
  std::atomic<bool> otherHolds{false};
  std::atomic<bool> release{false};
  std::thread other([&] {
    rw.writeLock();
    otherHolds = true;
    while (!release) std::this_thread::sleep_for(1ms);
    rw.unlock();
  });
  waitUntil(otherHolds);
  EXPECT_FALSE(rw.tryWriteLock());  // not recursion: the other thread holds it
  EXPECT_FALSE(rw.timedWriteLock(Time::milliSeconds(5)));
  release = true;
  other.join();
  EXPECT_TRUE(rw.tryWriteLock());
  rw.unlock();
}

}  // namespace
