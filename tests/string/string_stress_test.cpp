// Concurrency of the string layer: per-thread conversion descriptors and the
// shared empty String.  Bounded to well under a second.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zek/string/codepage.h"
#include "zek/string/string.h"

namespace zek {
namespace {

// Runs 8 threads at once through the code page conversions and through the first use of the shared
// empty String. The threads only count mismatches in an atomic, and the main thread checks that
// count after joining them.
TEST(StringStress, ConversionsOnManyThreads) {
  std::atomic<int> bad{0};
  std::vector<std::thread> ts;
  wstring const want{0x4E2D, 0x6587, 'a'};
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        wstring w;
        // The literal is split because a following 'a' would be read as another digit of the hex
        // escape.
        ansiToWstring(istr("\xD6\xD0\xCE\xC4"
                           "a"),
                      w);
        String s;
        wstringToAnsi(iwstr(w), s);
        String u;
        ansiToUtf8(istr(s), u);
        if (w != want ||
            s != "\xD6\xD0\xCE\xC4"
                 "a" ||
            u != "\xE4\xB8\xAD\xE6\x96\x87"
                 "a")
          ++bad;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(0, bad.load());
}

TEST(StringStress, SharedEmptyStringIsMadeOnce) {
  std::atomic<String const*> seen{nullptr};
  std::atomic<int> bad{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      String const* p = &String::null();
      String const* expected = nullptr;
      // One thread stores its address. For the others the exchange fails and loads the stored
      // address into expected, which must equal their own.
      if (!seen.compare_exchange_strong(expected, p) && expected != p) ++bad;
      if (!p->empty()) ++bad;
    });
  go = true;
  for (auto& t : ts) t.join();
  EXPECT_EQ(0, bad.load());
}

}  // namespace
}  // namespace zek
