// Date-time texts from many threads at once: each thread's cached second
// must never leak into another thread's text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "zek/base/time.h"

namespace zek {
namespace {

std::string expected(long long us) {
  std::time_t const sec = static_cast<std::time_t>(us / 1000000);
  std::tm b;
  localtime_r(&sec, &b);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", b.tm_year + 1900,
                b.tm_mon + 1, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec,
                static_cast<int>(us / 1000 % 1000));
  return buf;
}

constexpr long long base = 1600000000LL * 1000000;

TEST(TimeStress, ThreadsKeepTheirOwnSecond) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 20000; ++i) {
        // Each thread walks its own seconds, several calls per second.
        long long const us =
            base + (static_cast<long long>(t) * 100000 + i / 4) * 1000000 + (i % 4) * 250000;
        if (Time::microSeconds(us).toDateTime() != expected(us)) ++wrong;
        if (i % 1000 == 0 && Time::now().toDateTime().size() != 23) ++wrong;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
}  // namespace zek
