// Const use of a freshly parsed tree from many threads at once: every
// thread may be the first to reach a list still pending, so the levels are
// made concurrently with lookups, walks, writes and copies on other
// threads.  Every answer must be the one of a tree built at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "zek/pml/ntv.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_show.h"

using zek::istr;
using zek::String;
using zek::pml::ShowMode;
using zek::pml::ntv::Unit;

namespace {

std::string document(int n) {
  std::string s = "root(";
  for (int i = 0; i < n; ++i) {
    s += "s" + std::to_string(i) + "(id(" + std::to_string(i) + ") tags(:t(a) :t(b)) g(h(i(" +
         std::to_string(i * 7) + "))) ";
    for (int k = 0; k < 20; ++k) s += "f" + std::to_string(k) + "(" + std::to_string(k) + ")";
    s += ")";
  }
  return s + ")";
}

// One thread's answers: lookups by path, a walk, a text form and a copy.
std::string answers(Unit const& u, int n, int seed) {
  std::string out;
  for (int j = 0; j < n; ++j) {
    int const i = (j * 7 + seed * 13) % n;
    std::string const s = "s" + std::to_string(i);
    switch ((j + seed) % 5) {
      case 0:
        out += u.find(istr(s + "/g/h/i"))->getStringValue().c_str();
        break;
      case 1:
        for (Unit const& c : *u.at(istr(s))) out += c.name() + std::to_string(c.numofChildren());
        break;
      case 2:
        out += u.at(istr(s))->at(istr("f17"))->getStringValue().c_str();
        out += u[istr(s)][istr("tags")][1ul].type().c_str();
        break;
      case 3:
        out += u.at(istr(s))->str(ShowMode(ShowMode::COMPACT)).c_str();
        break;
      default: {
        Unit copy(*u.at(istr(s)));
        out += copy.find(istr("g/h"))->path().c_str();
        break;
      }
    }
    out += ';';
  }
  return out;
}

}  // namespace

TEST(PmlLazyTreeStress, ParallelConstUseOfOnePendingTree) {
  int const n = 60;
  int const threads = 6;
  std::string const text = document(n);
  Unit eager;
  zek::pml::detail::eagerTreeParse(true);
  ASSERT_TRUE(zek::pml::ntvFromPml(eager, istr(text)));
  zek::pml::detail::eagerTreeParse(false);
  std::vector<std::string> expected;
  for (int t = 0; t < threads; ++t) expected.push_back(answers(eager, n, t));

  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < until || rounds < 3) {
    Unit lazy;
    ASSERT_TRUE(zek::pml::ntvFromPml(lazy, istr(text)));
    Unit const& shared = lazy;
    std::atomic<int> ready{0};
    std::vector<std::string> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        ready.fetch_add(1);
        while (ready.load() < threads) std::this_thread::yield();
        got[t] = answers(shared, n, t);
      });
    }
    for (std::thread& th : pool) th.join();
    for (int t = 0; t < threads; ++t) ASSERT_EQ(got[t], expected[t]) << "thread " << t;
    ++rounds;
  }
}
