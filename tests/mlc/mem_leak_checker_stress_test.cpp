// Tracked creation from many threads at once while the suite's checker
// records: every object is recorded and released exactly once - also when
// the release is made on another thread than the creation - and the checker
// ends with the records it started with.  Bounded in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "zek/mlc/mem_leak_checker.h"
#include "zek/mlc/tracked.h"

namespace {
struct Payload {
  explicit Payload(int v) : value(v) {}
  int value;
};
}  // namespace

TEST(MemLeakCheckerStress, ConcurrentCreationAndRelease) {
  zek::MemLeakChecker* c = zek::MemLeakChecker::instance();
  ASSERT_NE(nullptr, c);
  ASSERT_TRUE(c->started()) << "the suite runs under a MemLeakChecker::Helper";
  std::size_t const before = c->size();

  std::atomic<long> unknownReleases{0};
  std::atomic<long> made{0};
  auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  std::vector<std::thread> pool;
  for (int t = 0; t < 8; ++t) {
    pool.emplace_back([&, t] {
      std::vector<Payload*> live;
      while (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 16; ++i) live.push_back(ZEK_NEW_AT("zek::stress::make", Payload)(t));
        made.fetch_add(16, std::memory_order_relaxed);
        for (Payload* p : live) {
          if (!zek::detail::trackedPop(p, __FILE__, __LINE__, "zek::stress::release"))
            unknownReleases.fetch_add(1);
          delete p;
        }
        live.clear();
      }
    });
  }
  for (std::thread& th : pool) th.join();
  EXPECT_GT(made.load(), 0);
  EXPECT_EQ(0, unknownReleases.load());
  EXPECT_EQ(before, c->size());
}

// Each thread hands every object it makes to the next thread, which
// releases it: the records are found wherever they were made.
TEST(MemLeakCheckerStress, ReleaseOnAnotherThread) {
  zek::MemLeakChecker* c = zek::MemLeakChecker::instance();
  ASSERT_NE(nullptr, c);
  ASSERT_TRUE(c->started());
  std::size_t const before = c->size();
  constexpr int kThreads = 8;
  constexpr int kSlots = 32;
  // Row t holds what thread t is to release.
  std::vector<std::atomic<Payload*>> slots(kThreads * kSlots);
  std::atomic<long> unknownReleases{0};
  std::atomic<long> crossThread{0};
  auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  auto release = [&](Payload* p, int by) {
    if (p->value != by) crossThread.fetch_add(1, std::memory_order_relaxed);
    if (!zek::detail::trackedPop(p, __FILE__, __LINE__, "zek::stress::release"))
      unknownReleases.fetch_add(1);
    delete p;
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t) {
    pool.emplace_back([&, t] {
      int const next = (t + 1) % kThreads;
      for (int i = 0; std::chrono::steady_clock::now() < until; i = (i + 1) % kSlots) {
        if (Payload* mine = slots[t * kSlots + i].exchange(nullptr, std::memory_order_acq_rel))
          release(mine, t);
        Payload* p = ZEK_NEW_AT("zek::stress::make", Payload)(t);
        // Not yet taken by next: it comes back, released here.
        if (Payload* back = slots[next * kSlots + i].exchange(p, std::memory_order_acq_rel))
          release(back, t);
      }
    });
  }
  for (std::thread& th : pool) th.join();
  for (auto& s : slots)
    if (Payload* p = s.exchange(nullptr)) release(p, -1);
  EXPECT_GT(crossThread.load(), kThreads * kSlots);
  EXPECT_EQ(0, unknownReleases.load());
  EXPECT_EQ(before, c->size());
}
