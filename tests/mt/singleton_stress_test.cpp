/*
 * Races sixteen threads into the first call of a lazily built singleton, twenty rounds over, and
 * checks that one object is constructed and that every thread receives it. Each round ends by
 * destroying the instance, so that the next one starts from a first call again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "zek/util/singleton_T.h"

namespace {

std::atomic<int> constructed{0};

struct Slow {
  Slow() {
    constructed.fetch_add(1);
    // Widen the window in which other first callers arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  int value = 42;
};

TEST(SingletonStress, ExactlyOneUnderConcurrentFirstCalls) {
  using S = zek::Singleton_T<Slow>;
  unsigned const threads = 16;
  for (int round = 0; round < 20; ++round) {
    constructed = 0;
    std::atomic<unsigned> ready{0};
    std::atomic<bool> go{false};
    std::vector<Slow*> seen(threads, nullptr);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) {
      pool.emplace_back([&, i] {
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        Slow* p = S::instance(__FILE__, __LINE__, "SingletonStress");
        if (p->value == 42) seen[i] = p;
      });
    }
    while (ready.load() < threads) std::this_thread::yield();
    // Opened only after all 16 threads have reported in, so that their first calls overlap.
    go = true;
    for (auto& t : pool) t.join();
    EXPECT_EQ(1, constructed.load()) << "round " << round;
    for (unsigned i = 0; i < threads; ++i) EXPECT_EQ(seen[0], seen[i]);
    S::destroy();
  }
}

}  // namespace
