// One Document read by many threads at once: lookups (short lists walked,
// long ones through their index), typed reads, iteration and the writers
// give on every thread what they give on one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "zek/pml/pml_document.h"

using zek::String;
using zek::pml::Document;
using zek::pml::ShowMode;

// Eight threads share one const Document without a lock and compare each answer with a value
// computed from the loop or with texts written before the threads start. Mismatches go to an
// atomic counter, which is checked after all threads are joined, when nothing can change it any
// more. The second check makes sure that the readers really ran.
TEST(PmlDocumentStress, ConstUseFromManyThreads) {
  std::string text = "cfg(port:int(8080) services(";
  for (int i = 0; i < 300; ++i)
    text += "s" + std::to_string(i) + "(host(h" + std::to_string(i) + ") port(" +
            std::to_string(9000 + i) + ") tags((a)(b)))";
  text += "))";
  Document const doc(text);
  String const compact = doc.str(ShowMode::COMPACT);
  String const formatted = doc.str(ShowMode::FORMATTED);

  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0}, wrong{0};
  auto reader = [&](int id) {
    long n = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      // Each thread starts elsewhere and steps by 7, which shares no factor with 300, so it can
      // reach every service: id 2 at n 50 gives 412 % 300 = 112, whose port is 9112.
      int const i = static_cast<int>((n * 7 + id * 31) % 300);
      std::string const s = "/services/s" + std::to_string(i);
      if (doc.value<int>(s + "/port", 0) != 9000 + i) ++wrong;
      if (doc.value<String>(s + "/host", "") != "h" + std::to_string(i)) ++wrong;
      if (doc.find(s + "/tags/[1]").text() != "b") ++wrong;
      if (doc["services"][static_cast<std::size_t>(i)].path() != s) ++wrong;
      std::size_t count = 0;
      for (Document::Node c : doc["services"]) count += c.size();
      // 300 services with host, port and tags each.
      if (count != 900) ++wrong;
      if (n % 16 == 0 && doc.str(ShowMode(1 + static_cast<int>(n / 16 % 4))).empty()) ++wrong;
      if (n % 64 == 0 &&
          (doc.str(ShowMode::COMPACT) != compact || doc.str(ShowMode::FORMATTED) != formatted))
        ++wrong;
      ++n;
    }
    rounds += n;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(reader, t);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  stop = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(rounds.load(), 8);
}
