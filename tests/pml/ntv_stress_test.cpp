// Trees made on one thread and destroyed on another: node storage is shared
// per slab between threads, and the nodes of a parsed document share its
// store, so releasing must be safe from any thread, also when parts of one
// document are released on different threads.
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
using zek::pml::ntv::ListValue;
using zek::pml::ntv::Unit;

TEST(PmlTreeStress, TreesCrossThreads) {
  std::mutex m;
  std::condition_variable cv;
  struct Handed {
    Unit* unit;
    unsigned long children;
  };
  std::deque<Handed> handed;
  std::atomic<bool> stop{false};
  std::atomic<long> made{0}, destroyed{0};

  auto producer = [&](int id) {
    std::string const text = "r" + std::to_string(id) + "(a(1)b:t(x y)c(d(2)e)l(:s(1):s(2)(3)))";
    while (!stop.load()) {
      Unit* u = new Unit();
      zek::pml::ntvFromPml(*u, istr(text));
      Unit* copy = new Unit(*u);  // half of the nodes from a copy
      // A part of the parsed document leaves it and is released elsewhere.
      Unit* part = u->at(istr("l"));
      ListValue::Units& v = u->listValue()->data();
      v.erase(v.begin() + static_cast<long>(part->index()));
      part->parent(nullptr).index(0);
      delete u;
      {
        std::lock_guard<std::mutex> g(m);
        handed.push_back(Handed{copy, 4});
        handed.push_back(Handed{part, 3});
      }
      cv.notify_one();
      ++made;
    }
  };
  auto consumer = [&]() {
    for (;;) {
      Handed h{nullptr, 0};
      {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::milliseconds(10),
                    [&] { return !handed.empty() || stop.load(); });
        if (handed.empty()) {
          if (stop.load()) return;
          continue;
        }
        h = handed.front();
        handed.pop_front();
      }
      EXPECT_EQ(h.unit->numofChildren(), h.children);
      delete h.unit;
      if (h.children == 4) ++destroyed;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back(producer, i);
  for (int i = 0; i < 3; ++i) threads.emplace_back(consumer);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop.store(true);
  cv.notify_all();
  for (auto& t : threads) t.join();
  for (Handed const& h : handed) {
    delete h.unit;
    if (h.children == 4) ++destroyed;
  }
  EXPECT_EQ(made.load(), destroyed.load());
  EXPECT_GT(made.load(), 100);
}

// Readers of a tree nobody changes may look names up side by side, also the
// first lookup of a long list, which makes its index (unnamed children: no
// duplicate check has made it while the tree was built).
TEST(PmlTreeStress, FirstLookupsFromSeveralReaders) {
  std::string text = "r(";
  for (int i = 0; i < 200; ++i) text += "(" + std::to_string(i) + ")";
  text += ")";
  auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < until) {
    Unit tree;
    ASSERT_TRUE(zek::pml::ntvFromValueString(tree, istr(text.substr(2, text.size() - 3))));
    Unit const& ro = tree;
    std::atomic<int> found{0};
    auto reader = [&](int from) {
      for (int i = 0; i < 200; ++i) {
        int const k = (from + i) % 200;
        Unit const* c = ro.at(istr("[" + std::to_string(k) + "]"));
        if (c != nullptr && c->getStringValue() == istr(std::to_string(k))) ++found;
      }
    };
    std::thread a(reader, 0), b(reader, 100), c(reader, 50);
    a.join();
    b.join();
    c.join();
    ASSERT_EQ(found.load(), 600);
    ++rounds;
  }
  EXPECT_GT(rounds, 0);
}
