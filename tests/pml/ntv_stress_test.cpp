// Trees made on one thread and destroyed on another: node storage is shared
// per slab between threads, so releasing must be safe from any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zek/pml/ntv.h"
#include "zek/pml/pml_parser.h"

using zek::istr;
using zek::pml::ntv::Unit;

TEST(PmlTreeStress, TreesCrossThreads) {
  std::mutex m;
  std::condition_variable cv;
  std::deque<Unit*> handed;
  std::atomic<bool> stop{false};
  std::atomic<long> made{0}, destroyed{0};

  auto producer = [&](int id) {
    std::string const text = "r" + std::to_string(id) + "(a(1)b:t(x y)c(d(2)e)l(:s(1):s(2)(3)))";
    while (!stop.load()) {
      Unit* u = new Unit();
      zek::pml::ntvFromPml(*u, istr(text));
      Unit* copy = new Unit(*u);  // half of the nodes from a copy
      delete u;
      {
        std::lock_guard<std::mutex> g(m);
        handed.push_back(copy);
      }
      cv.notify_one();
      ++made;
    }
  };
  auto consumer = [&]() {
    for (;;) {
      Unit* u = nullptr;
      {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::milliseconds(10), [&] { return !handed.empty() || stop.load(); });
        if (handed.empty()) {
          if (stop.load()) return;
          continue;
        }
        u = handed.front();
        handed.pop_front();
      }
      EXPECT_EQ(u->numofChildren(), 4u);
      delete u;
      ++destroyed;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back(producer, i);
  for (int i = 0; i < 3; ++i) threads.emplace_back(consumer);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop.store(true);
  cv.notify_all();
  for (auto& t : threads) t.join();
  for (Unit* u : handed) {
    delete u;
    ++destroyed;
  }
  EXPECT_EQ(made.load(), destroyed.load());
  EXPECT_GT(made.load(), 100);
}
