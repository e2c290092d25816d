// Mutex, RecMutex, ScopedLock, Semaphore, StaticMutex and the locked
// containers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/log/dumper.h"
#include "zek/mt/mt_map.h"
#include "zek/mt/mt_set.h"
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

// Answers whether another thread can take the lock right now.
template <class M>
bool otherThreadCanLock(M const& m) {
  bool got = false;
  // The try has to run on another thread, since these locks are recursive and would let the
  // calling holder in again. A successful try is undone on the thread that made it, and the join
  // makes the plain bool readable afterwards.
  std::thread t([&] {
    got = m.tryLock();
    if (got) m.unlock();
  });
  t.join();
  return got;
}

TEST(Mutex, OwnerMayLockAgainAndOthersWait) {
  zek::Mutex m;
  m.lock();
  m.lock();
  // The holder's tryLock counts as a level too: two locks plus this one make three, so two unlocks
  // leave the lock held and the third frees it.
  EXPECT_TRUE(m.tryLock());
  EXPECT_FALSE(otherThreadCanLock(m));
  m.unlock();
  m.unlock();
  EXPECT_FALSE(otherThreadCanLock(m));
  m.unlock();
  EXPECT_TRUE(otherThreadCanLock(m));
}

TEST(RecMutex, CountsItsDepth) {
  zek::RecMutex m;
  m.lock();
  // willUnlock tells the holder whether the next unlock really frees the lock: true at depth 1,
  // false at depth 3, true again after two unlocks.
  EXPECT_TRUE(m.willUnlock());
  m.lock();
  m.lock();
  EXPECT_FALSE(m.willUnlock());
  m.unlock();
  m.unlock();
  EXPECT_TRUE(m.willUnlock());
  EXPECT_FALSE(otherThreadCanLock(m));
  m.unlock();
  EXPECT_TRUE(otherThreadCanLock(m));
}

TEST(RecMutex, TryLockByHolderDeepensByOtherFails) {
  zek::RecMutex m;
  m.lock();
  EXPECT_FALSE(otherThreadCanLock(m));
  EXPECT_TRUE(m.tryLock());  // the holder: one level deeper
  // Depth is 2 here, which proves that the successful tryLock needs an unlock of its own.
  EXPECT_FALSE(m.willUnlock());
  m.unlock();
  EXPECT_TRUE(m.willUnlock());
  m.unlock();
  EXPECT_TRUE(otherThreadCanLock(m));
}

TEST(ScopedLock, LocksForTheScopeAndCanReleaseEarly) {
  zek::RecMutex m;
  {
    zek::ScopedLock<zek::RecMutex> lock(m);
    EXPECT_TRUE(lock.acquired());
    EXPECT_EQ(&lock.mutex(), &m);
    EXPECT_FALSE(otherThreadCanLock(m));
    // Frees the lock while the guard is still in scope. After acquire() the guard owns it again,
    // so the end of the block has to unlock it.
    lock.release();
    EXPECT_FALSE(lock.acquired());
    EXPECT_TRUE(otherThreadCanLock(m));
    lock.acquire();
    EXPECT_FALSE(otherThreadCanLock(m));
  }
  EXPECT_TRUE(otherThreadCanLock(m));
}

TEST(Semaphore, CountsPostsAndTimesOut) {
  zek::Semaphore s(2);
  s.wait();
  // A zero time-out polls. This takes the second of the two initial units, so the next wait finds
  // none and must run out its 30 ms.
  EXPECT_TRUE(s.timedWait(zek::Time::milliSeconds(0)));
  auto const t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.timedWait(zek::Time::milliSeconds(30)));
  // The bound is 1 ms below the time-out to tolerate timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(29));
  s.post();
  EXPECT_TRUE(s.timedWait(zek::Time::milliSeconds(0)));
  EXPECT_FALSE(s.timedWait(zek::Time::milliSeconds(-5)));  // a negative time-out does not wait
}

TEST(Semaphore, WakesAWaiterOnAnotherThread) {
  zek::Semaphore s(0);
  std::atomic<bool> woke{false};
  std::thread t([&] {
    s.wait();
    woke = true;
  });
  // Gives the thread time to block. If it is slow to start, the test still holds: woke stays false
  // until the post, and the post is counted, so a later wait finds it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke);
  s.post();
  t.join();
  EXPECT_TRUE(woke);
}

// The spinning waits: a post there at once, a post that comes long after
// any spin (the waits sleep and still wake), and more waiters than the
// process has processors, so that most find no spin slot and go straight
// to sleep: every post is taken exactly once either way.
TEST(Semaphore, SpinningWaitsTakeEveryPostWhetherTheySpinOrSleep) {
  zek::Semaphore s(1);
  s.spinWaitMicros(50);
  EXPECT_FALSE(s.spinTimedWaitMicros(zek::Time::milliSeconds(5), 50));

  int const n = 2 * static_cast<int>(std::thread::hardware_concurrency()) + 2;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < n; ++i)
    waiters.emplace_back([&, i] {
      if (i % 2)
        s.spinWaitMicros(50);
      else
        EXPECT_TRUE(s.spinTimedWaitMicros(zek::Time::milliSeconds(10000), 50));
      ++woken;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // after every spin
  EXPECT_EQ(woken.load(), 0);
  s.post(n);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), n);
  EXPECT_FALSE(s.spinTimedWaitMicros(zek::Time::milliSeconds(0), 50));  // none left over
}

// A semaphore whose posts always come long after any spin learns to sleep
// at once (its waits back off from spinning); whatever it has learnt, every
// wait takes exactly one post, a timed wait with nothing posted still times
// out after its time, and posts that are there at once are taken at once.
TEST(Semaphore, SpinningWaitsThatBackOffStillTakeEveryPost) {
  zek::Semaphore s(0);
  std::atomic<int> posted{0};
  std::atomic<int> taken{0};
  std::thread poster([&] {
    for (int i = 0; i < 40; ++i) {
      while (taken.load() < i) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      ++posted;
      s.post();
    }
  });
  for (int i = 0; i < 40; ++i) {
    if (i % 3 == 2)
      EXPECT_TRUE(s.spinTimedWaitMicros(zek::Time::milliSeconds(10000), 50));
    else
      s.spinWaitMicros(50);
    EXPECT_EQ(posted.load(), i + 1);  // never woken without its post
    ++taken;
  }
  poster.join();

  auto const t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.spinTimedWaitMicros(zek::Time::milliSeconds(20), 50));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));

  s.post(3);
  s.spinWaitMicros(50);
  s.spinWaitMicros(50);
  EXPECT_TRUE(s.spinTimedWaitMicros(zek::Time::milliSeconds(10000), 50));
  EXPECT_FALSE(s.spinTimedWaitMicros(zek::Time::milliSeconds(0), 50));  // none left over
}

TEST(Semaphore, FailuresThrowThreadSyscallExceptionWithTheError) {
  try {
    zek::Semaphore s(-1);
    // FAIL returns from the test, so a missing exception also skips the checks further down.
    FAIL() << "a negative initial count must be refused";
  } catch (zek::ThreadSyscallException const& e) {
    EXPECT_NE(e.error(), 0);
    EXPECT_STREQ(e.func(), "zek::Semaphore::Semaphore");
    // Only a part of the path is matched, since what precedes it depends on where the tree is
    // built.
    EXPECT_NE(std::string(e.file()).find("src/zek/mt/cond"), std::string::npos);
  }
  // Starts at the largest signed 32-bit value, so a single post goes over the limit.
  zek::Semaphore full(0x7FFFFFFF);
  try {
    full.post();
    FAIL() << "posting beyond the maximum must fail";
  } catch (zek::ThreadSyscallException const& e) {
    EXPECT_NE(e.error(), 0);
    EXPECT_STREQ(e.func(), "zek::Semaphore::post");
  }
}

zek::StaticMutex s_static;  // constant-initialised: usable before any constructor

TEST(StaticMutex, MadeOnFirstUseAndRecursive) {
  {
    // Two guards on one thread would deadlock if the lock were not recursive. Both are gone by the
    // end of the block, so nothing is held when releaseAll() runs later.
    zek::ScopedLock<zek::StaticMutex> lock(s_static);
    zek::ScopedLock<zek::StaticMutex> again(s_static);
    EXPECT_FALSE(otherThreadCanLock(s_static));
  }
  EXPECT_TRUE(otherThreadCanLock(s_static));
  s_static.initialize();  // a second initialize keeps the same lock
  {
    zek::ScopedLock<zek::StaticMutex> lock(zek::globalMutex);
    EXPECT_FALSE(otherThreadCanLock(zek::globalMutex));
  }
  // Releasing the registry's locks leaves every StaticMutex usable: each
  // makes a new lock on its next use.
  zek::StaticMutex::releaseAll();
  {
    zek::ScopedLock<zek::StaticMutex> lock(s_static);
    EXPECT_FALSE(otherThreadCanLock(s_static));
  }
  zek::StaticMutex::releaseAll();
}

TEST(StaticMutex, ConcurrentFirstUseMakesOneLock) {
  // Left untouched until the threads start, so that they race to make the underlying lock.
  static zek::StaticMutex fresh;
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 200; ++k) {
        zek::ScopedLock<zek::StaticMutex> lock(fresh);
        // Counts the threads inside the guarded section. Had two threads each made their own lock,
        // both could be inside at once and n would reach 2.
        int const n = ++inside;
        if (n > maxInside) maxInside = n;
        --inside;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(maxInside, 1);
  zek::StaticMutex::releaseAll();
}

TEST(MtMap, OperationsAndCopies) {
  zek::mt::map<int, std::string> m;
  m[2] = "two";
  EXPECT_TRUE(m.insert(1, "one"));
  EXPECT_FALSE(m.insert(1, "uno"));  // present: unchanged
  EXPECT_EQ(m[1], "one");
  // Reading a missing key through [] inserts it, which is why the size below is 3 and erase(3)
  // first removes one entry and then none.
  EXPECT_EQ(m[3], "");  // created default
  EXPECT_EQ(m.size(), 3u);
  std::string v;
  EXPECT_TRUE(m.find(2, v));
  EXPECT_EQ(v, "two");
  EXPECT_EQ(m.erase(3), 1u);
  EXPECT_EQ(m.erase(3), 0u);
  EXPECT_FALSE(m.find(3, v));

  zek::mt::map<int, std::string> copy(m);
  // Clearing the source must not reach the copy, which keeps keys 1 and 2.
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(copy.size(), 2u);
  m = copy;
  EXPECT_TRUE(m.contains(2));

  std::map<int, std::string> out;
  // Swaps with a plain std::map: out was empty, so the locked map ends empty and out receives both
  // entries.
  m.swap(out);
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(out.size(), 2u);
}

TEST(MtMap, DumpsEntriesInKeyOrder) {
  zek::mt::map<int, std::string> m;
  // Inserted in reverse, so the sorted output comes from the map and not from insertion order.
  // Strings are quoted, integer keys are not.
  m[2] = "b";
  m[1] = "a";
  zek::dumper d;
  d << m;
  EXPECT_EQ(d.str(), "@zek::mt::map {\n    1 : \"a\"\n    2 : \"b\"\n}");
  zek::mt::map<int, int> empty;
  zek::dumper e;
  e << empty;
  // An empty map still prints its name and both braces, with no entry lines between them.
  EXPECT_EQ(e.str(), "@zek::mt::map {\n}");
}

TEST(MtSet, OperationsAndDump) {
  zek::mt::set<std::string> s;
  EXPECT_TRUE(s.insert("b"));
  EXPECT_TRUE(s.insert("a"));
  EXPECT_FALSE(s.insert("a"));
  EXPECT_EQ(s.count("a"), 1u);
  zek::dumper d;
  d << s;
  // Same layout as the map, but each line holds just the element. The refused second "a" does not
  // show up twice.
  EXPECT_EQ(d.str(), "@zek::mt::set {\n    \"a\"\n    \"b\"\n}");
  EXPECT_EQ(s.erase("a"), 1u);
  EXPECT_FALSE(s.contains("a"));
  std::set<std::string> out;
  s.swap(out);
  EXPECT_TRUE(s.empty());
  // "a" was erased before the swap, so "b" alone moves out.
  EXPECT_EQ(out.size(), 1u);
}

}  // namespace
