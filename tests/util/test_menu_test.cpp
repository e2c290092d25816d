// Test menus: the menu text, key handling, scripted and unattended runs,
// add-ons, ownership of the test functions and the timed test entry.
// Every key comes from a script or a string stream: nothing reads the
// keyboard.
#include "zek/util/test.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "zek/base/exception.h"
#include "zek/log/dumper.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/logger_callback.h"
#include "zek/mlc/tracked.h"

namespace {

using zek::String;
using zek::test::Context;
using zek::test::TestCase;
using zek::test::UowTest;

std::size_t countOf(std::string const& s, std::string const& what) {
  std::size_t n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

// True when the pieces occur in s in this order.
bool inOrder(std::string const& s, std::vector<std::string> const& pieces) {
  std::size_t at = 0;
  for (auto const& p : pieces) {
    std::size_t const f = s.find(p, at);
    if (f == std::string::npos) return false;
    at = f + p.size();
  }
  return true;
}

// Captures everything the logger "ZEK" writes, feeds menu keys from a
// string, and puts the process-wide state back afterwards.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = &zek::logger_factory::instance("ZEK");
    Context::instance().interactive(true);
    Context::instance().input(&keys_);
  }
  void TearDown() override {
    Context::instance().input(nullptr);
    Context::instance().interactive(true);
    UowTest::destroyInstance();
  }
  void type(std::string const& lines) {
    keys_.str(lines);
    keys_.clear();
  }
  std::string text() const { return out_.all(); }

  zek::logger* log_ = nullptr;
  // The texts written by the test's own thread (the library's threads, such
  // as the timer threads, write records of their own meanwhile).
  zek_test::LogCapture out_{zek_test::defaultLog(), zek_test::LogCapture::kBoth,
                            zek_test::LogCapture::thisThread()};
  std::istringstream keys_;
};

char arg0[] = "/usr/local/bin/menu_prog";

// A main unit from a vector of keys.
struct Argv {
  explicit Argv(std::vector<std::string> keys) : store(std::move(keys)) {
    ptrs.push_back(arg0);
    for (auto& k : store) ptrs.push_back(&k[0]);
  }
  int argc() const { return static_cast<int>(ptrs.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> store;
  std::vector<char*> ptrs;
};

std::string* journal = nullptr;  // what the test functions did, in order
void note(char const* what) {
  if (journal) *journal += what;
}

// A sub-menu with the items b and c.
class Sub : public UowTest {
 public:
  Sub(char const* name, TestCase* parent) : UowTest(name, parent) {
    add("b", "sub b", zek::test::callable([] { note("[sub b]"); }));
    add("c", "sub c", zek::test::callable([] { note("[sub c]"); }));
    add("t", "deeper", zek::test::subMenu<Sub>("t"), true);
  }
};

TEST_F(Menus, MenuTextIsExact) {
  Argv a({});
  UowTest main(a.argc(), a.argv());
  main.add("a", "first", zek::test::callable([] {})).add("b", "second", zek::test::callable([] {}));
  main.testCase().show_menu();
  EXPECT_EQ(text(),
            "\nmenu:\n"
            "(/main) {}\n"
            "    a: first\n"
            "    b: second\n"
            "builtin:\n"
            "    all: test all cases (*)\n"
            "    top: to top level (*)\n"
            "    quit: to up level (*)\n"
            "    exit: exit program (*)\n");

  // Pending keys, an internal case and the add-on section.
  UowTest::instance().add("v", "version", zek::test::callable([] {}));
  UowTest sub("codec", &main.testCase());
  sub.add("i", "inner", zek::test::callable([] {}), true).appendAddons();
  sub.testCase().args() = {"b", "quit"};
  out_.clear();
  sub.testCase().show_menu();
  EXPECT_EQ(text(),
            "\nmenu:\n"
            "(/main/codec) {\"b\", \"quit\"}\n"
            "    i: inner (*)\n"
            "addon:\n"
            "    v: version\n"
            "builtin:\n"
            "    all: test all cases (*)\n"
            "    top: to top level (*)\n"
            "    quit: to up level (*)\n"
            "    exit: exit program (*)\n");
}

TEST_F(Menus, QuitAtTopAndUnknownKeyShowTheMenuAgain) {
  Argv a({});
  UowTest main(a.argc(), a.argv());
  type("quit\nnosuch\nexit\n");
  EXPECT_EQ(main.start(), 0);
  std::string const t = text();
  EXPECT_EQ(countOf(t, "\nmenu:\n"), 3u);
  EXPECT_TRUE(
      inOrder(t, {">>> ", "At top level already.\n", "\nmenu:\n", ">>> ", "\nmenu:\n", ">>> "}));
  EXPECT_EQ(countOf(t, "At top level already.\n"), 1u);
  // One error record naming the key, at the menu's site.
  EXPECT_EQ(countOf(t, "[<ERROR>]"), 1u);
  EXPECT_EQ(countOf(t, "Function not found for ==> nosuch\n"), 1u);
  EXPECT_NE(t.find("zek::test::TestCase::exec_case"), std::string::npos);
  EXPECT_FALSE(main.running());
}

TEST_F(Menus, CommandLinePathDrivesTheSubMenuOnce) {
  std::string done;
  journal = &done;
  Argv a({"s/b"});
  UowTest main(a.argc(), a.argv());
  main.add("s", "sub", zek::test::subMenu<Sub>("s"));
  type("exit\n");
  EXPECT_EQ(main.start(), 0);
  journal = nullptr;
  EXPECT_EQ(done, "[sub b]");
  std::string const t = text();
  EXPECT_TRUE(inOrder(
      t, {"(/main) {}\n", ">>> s/b\n",               // the script key
          "(/main) {\"b\", \"quit\"}\n", ">>> s\n",  // head, rest pending
          "(/main/s) {}\n", ">>> b\n", "(/main/s) {}\n", ">>> quit\n", "(/main) {}\n", ">>> "}))
      << t;
  EXPECT_TRUE(main.args().empty());
  EXPECT_TRUE(main.testCase().args().empty());
  EXPECT_TRUE(Context::instance().interactive());
}

TEST_F(Menus, UnattendedRunDoesAllThenQuitWithoutInternalItems) {
  std::string done;
  journal = &done;
  Argv a({});
  UowTest main(a.argc(), a.argv());
  main.add("a", "plain", zek::test::callable([] { note("[a]"); }))
      .add("i", "internal", zek::test::callable([] { note("[i]"); }), true)
      .add("s", "sub", zek::test::subMenu<Sub>("s"));
  Context::instance().interactive(false);
  type("exit\n");
  EXPECT_EQ(main.start(), 0);
  journal = nullptr;
  // The sub-menu entered by "all" runs unattended too (its own "all"
  // enters t), and each level leaves with "quit".
  EXPECT_EQ(done, "[a][sub b][sub c]");
  std::string const t = text();
  EXPECT_TRUE(inOrder(t, {"(/main) {}\n", ">>> all\n", "(/main/s) {}\n", ">>> all\n",
                          "(/main/s) {}\n", ">>> quit\n", "(/main) {}\n", ">>> quit\n",
                          "At top level already.\n", "(/main) {}\n", ">>> "}))
      << t;
  EXPECT_EQ(t.find("/main/s/t"), std::string::npos);
}

TEST_F(Menus, AbsolutePathsRunFromTheTopAndTopReturnsThere) {
  std::string done;
  journal = &done;
  Argv a({});
  UowTest main(a.argc(), a.argv());
  main.add("r", "root item", zek::test::callable([] { note("[root r]"); }))
      .add("s", "sub", zek::test::subMenu<Sub>("s"));
  // In s: "/r" runs the top's r, "/s/c" enters a new s from the top for c;
  // then t, and "top" in t leaves t and s.
  type("s\n/r\n/s/c\nt\ntop\nexit\n");
  EXPECT_EQ(main.start(), 0);
  journal = nullptr;
  EXPECT_EQ(done, "[root r][sub c]");
  EXPECT_TRUE(inOrder(text(), {"(/main/s/t) {}\n", ">>> ", "(/main) {}\n", ">>> "}));
  EXPECT_EQ(text().find("Function not found"), std::string::npos);
}

TEST_F(Menus, EndOfInputExitsAndCarriageReturnsAreDropped) {
  std::string done;
  journal = &done;
  Argv a({});
  UowTest main(a.argc(), a.argv());
  main.add("a", "plain", zek::test::callable([] { note("[a]"); }));
  type("a\r\n");  // and then nothing
  EXPECT_EQ(main.start(), 0);
  journal = nullptr;
  EXPECT_EQ(done, "[a]");
  EXPECT_TRUE(inOrder(text(), {">>> ", ">>> exit\n"}));
  EXPECT_EQ(text().find("Function not found"), std::string::npos);
}

TEST_F(Menus, AddonsShadowCasesAndRemoveAddonsStopsThem) {
  std::string done;
  journal = &done;
  UowTest::instance().add("x", "registry x", zek::test::callable([] { note("[addon x]"); }));
  Argv a({});
  UowTest main(a.argc(), a.argv());
  main.add("x", "own x", zek::test::callable([] { note("[own x]"); }))
      .add("all", "own all", zek::test::callable([] { note("[own all]"); }))
      .appendAddons();
  TestCase& tc = main.testCase();
  tc.exec_case("x");    // the add-on wins over the case
  tc.exec_case("all");  // the case wins over the built-in
  EXPECT_EQ(done, "[addon x][own all]");
  main.removeAddons();
  done.clear();
  tc.exec_case("x");
  EXPECT_EQ(done, "");
  EXPECT_EQ(countOf(text(), "Function not found for ==> x\n"), 1u);
  ASSERT_EQ(tc.addons().size(), 1u);  // still listed
  // A case added after the lookup was built joins it.
  main.add("late", "added late", zek::test::callable([] { note("[late]"); }));
  tc.exec_case("late");
  EXPECT_EQ(done, "[late]");
  out_.clear();
  tc.show_menu();
  EXPECT_NE(text().find("addon:\n    x: registry x\n"), std::string::npos);
  journal = nullptr;
}

TEST_F(Menus, QueuedAddonsJoinTheRegistryWhenItIsMade) {
  UowTest::destroyInstance();
  std::string done;
  journal = &done;
  {
    zek::test::detail::AddonRegistrar r("q", "queued", zek::test::callable([] { note("[q]"); }));
  }
  ASSERT_EQ(UowTest::instance().testCase().cases().size(), 1u);
  EXPECT_EQ(UowTest::instance().testCase().cases()[0].key(), "q");
  UowTest::instance().testCase().exec_case("q");
  EXPECT_EQ(done, "[q]");
  journal = nullptr;
}

TEST_F(Menus, MissingUnitOrFunctionThrowsNullPointer) {
  TestCase tc;  // no unit
  std::vector<std::pair<char const*, std::function<void()>>> const cases = {
      {"show_menu", [&] { tc.show_menu(); }},
      {"quit", [&] { tc.exec_case("quit"); }},
      {"top", [&] { tc.exec_case("top"); }},
      {"exit", [&] { tc.exec_case("exit"); }},
      {"absolute path", [&] { tc.exec_case("/a"); }},
      {"relative path", [&] { tc.exec_case("a/b"); }},
      {"Run1Case__", [] { zek::test::Run1Case__(nullptr)("a"); }},
      {"bind", [&] { zek::test::TestCaseFn().bind(&tc); }},
      {"call", [] { zek::test::TestCaseFn()(); }},
  };
  for (auto const& c : cases) {
    EXPECT_THROW(c.second(), zek::NullPointerException) << c.first;
  }
  EXPECT_NE(text().find("zek::test::TestCase::do_up"), std::string::npos);
  EXPECT_NE(text().find("zek::test::Run1Case__::operator`()'"), std::string::npos);
  // Run1Case__ on a real case runs one round with its key.
  Argv a({});
  UowTest main(a.argc(), a.argv());
  int n = 0;
  main.add("k", "count", zek::test::callable([&n] { ++n; }));
  zek::test::Run1Case__ (&main.testCase())("k");
  EXPECT_EQ(n, 1);
}

TEST_F(Menus, ExceptionsFromTestsLeaveStartAndRestoreTheContext) {
  Argv a({"boom"});
  UowTest main(a.argc(), a.argv());
  main.add("boom", "throws", zek::test::callable([] { throw std::runtime_error("boom"); }));
  EXPECT_THROW(main.start(), std::runtime_error);
  EXPECT_TRUE(Context::instance().interactive());
  Context::instance().interactive(false);
  EXPECT_THROW(main.testCase().do_all(), std::runtime_error);
  EXPECT_FALSE(Context::instance().interactive());
}

class Counter {
 public:
  void hit() { ++hits; }
  void add(int const& n) { hits += n; }
  int hits = 0;
};

TEST_F(Menus, HelpersBindMembersArgumentsAndTheRunningCase) {
  Counter c;
  TestCase* seen = nullptr;
  Argv a({});
  UowTest main(a.argc(), a.argv());
  main.add("h", "member", zek::test::member(&c, &Counter::hit))
      .add("n", "member with argument", zek::test::member(&c, &Counter::add, 40))
      .add("tc", "wants its case", zek::test::callable([&seen](TestCase& tc) { seen = &tc; }));
  for (char const* k : {"h", "n", "h", "tc"}) main.testCase().exec_case(k);
  EXPECT_EQ(c.hits, 42);
  EXPECT_EQ(seen, &main.testCase());
}

// Counts its live copies: one per test function that holds it.
struct Live {
  static int n;
  Live() { ++n; }
  Live(Live const&) { ++n; }
  ~Live() { --n; }
  void operator()() const {}
};
int Live::n = 0;

TEST_F(Menus, FunctionsAreOwnedOnceAndFreedOnce) {
  {
    TestCase tc;
    zek::test::TestCaseFn shared = zek::test::callable(Live());
    tc.add("a", "a", zek::test::callable(Live()))
        .add("b", "b", shared)
        .add("b2", "same function as b", shared)
        .add("z", "refused", zek::test::TestCaseFn());
    EXPECT_EQ(tc.cases().size(), 3u);
    EXPECT_EQ(Live::n, 2);
    tc.del("a").del("nosuch");
    EXPECT_EQ(Live::n, 1);
    EXPECT_EQ(tc.lookup().count("a"), 0u);
    tc.del("b");  // b2 still runs it
    EXPECT_EQ(Live::n, 1);
    tc.exec_case("b2");
    EXPECT_EQ(text().find("Function not found"), std::string::npos);

    // A copy owns clones; its built-ins act on the copy's unit.
    Argv av({});
    UowTest main(av.argc(), av.argv());
    TestCase copy(tc);
    EXPECT_EQ(Live::n, 2);
    copy.uow() = &main;
    main.stop(3);
    copy.exec_case("exit");
    EXPECT_EQ(main.exitCode(), 0);
    copy.exec_case("b2");

    // Appended add-ons are not freed by clear(), even without removeAddons.
    UowTest::instance().add("r", "registry", zek::test::callable(Live()));
    EXPECT_EQ(Live::n, 3);
    copy.appendAddons(UowTest::instance().testCase());
    copy.del("r");  // an add-on's function stays with its owner
    EXPECT_EQ(Live::n, 3);
    EXPECT_TRUE(copy.addons().empty());
    copy.appendAddons(UowTest::instance().testCase());
    copy.clear();
    EXPECT_EQ(Live::n, 2);
    EXPECT_TRUE(copy.builtins().empty());
    EXPECT_TRUE(copy.addons().empty());
    UowTest::destroyInstance();
    EXPECT_EQ(Live::n, 1);
  }
  EXPECT_EQ(Live::n, 0);
}

// A test function of one's own, written as the interface documents it: the
// call operation and nothing else (no clone).
class OnlyCall : public zek::test::TestFnBase {
 public:
  explicit OnlyCall(int* hits) : hits_(hits) { ++live; }
  ~OnlyCall() override { --live; }
  void operator()() override { ++*hits_; }
  static int live;

 private:
  int* hits_;
};
int OnlyCall::live = 0;

TEST_F(Menus, FunctionsWithoutCloneAreSharedByCopiesAndFreedOnce) {
  int hits = 0;
  {
    auto copy = std::make_unique<TestCase>();
    {
      TestCase tc;
      tc.add("p", "only the call", ZEK_NEW_AT("menu test", OnlyCall)(&hits))
          .add("p2", "the same object again", tc.cases().back().fn())
          .add("l", "library kind", zek::test::callable(Live()));
      *copy = tc;  // assignment over an empty case
      TestCase second(tc);
      TestCase third(second);
      third = *copy;                 // drops its share, takes it again
      EXPECT_EQ(OnlyCall::live, 1);  // one object, four owners
      EXPECT_EQ(Live::n, 4);         // the library's kinds clone
      for (TestCase* c : {&tc, &second, &third, copy.get()}) c->exec_case("p2");
      third.del("p").del("p2");  // one owner leaves; nothing freed
      EXPECT_EQ(OnlyCall::live, 1);
      tc.exec_case("p");
    }
    // The source and two copies are gone; the last owner still runs it.
    EXPECT_EQ(OnlyCall::live, 1);
    copy->exec_case("p");
    EXPECT_EQ(text().find("Function not found"), std::string::npos);

    // A copied menu unit shares it the same way.
    Argv av({});
    UowTest main(av.argc(), av.argv());
    main.add("q", "only the call", ZEK_NEW_AT("menu test", OnlyCall)(&hits));
    {
      UowTest other(main);
      other.testCase().exec_case("q");
      UowTest assigned;
      assigned = other;
      assigned.testCase().exec_case("q");
    }
    EXPECT_EQ(OnlyCall::live, 2);
    main.testCase().exec_case("q");
  }
  EXPECT_EQ(OnlyCall::live, 0);
  EXPECT_EQ(Live::n, 0);
  EXPECT_EQ(hits, 9);
}

TEST_F(Menus, ContextDumpsItsFlag) {
  zek::dumper d;
  Context::instance().dump(d);
  EXPECT_EQ(std::string(d.str()), "@zek::test::Context {\n    interactive_ = true\n}");
}

TEST_F(Menus, EntryWritesTheElapsedLineOfATimedTest) {
  zek::Time start, end;
  {
    zek::test::tester::_Entry e("slow test");
    start = e.start();
    zek::Time::milliSeconds(1500).sleep();
  }
  std::string const t = text();
  std::vector<std::string> lines;
  std::istringstream in(t);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 5u) << t;
  EXPECT_EQ(lines[0], "");
  // "<start> TEST ____ slow test" as one ruled line.
  EXPECT_EQ(lines[1].size(), 118u);
  EXPECT_EQ(lines[1].rfind(std::string(start.toDateTime()) + " TEST ___", 0), 0u);
  EXPECT_EQ(lines[1].substr(118 - 11), "_ slow test");
  EXPECT_EQ(lines[2], "");
  std::smatch m;
  std::string const& el = lines[3];
  ASSERT_EQ(el.size(), 118u);
  ASSERT_TRUE(std::regex_match(el, m, std::regex(R"(elapsed \.+ (00:00:0[1-9]\.\d{3}(\d{3})?))")))
      << el;
  EXPECT_GE(m[1].str(), "00:00:01.500");
  EXPECT_LT(m[1].str(), "00:00:05");
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(\d{4}-.{18} TEST~ _+ ~slow test)")))
      << lines[4];
  EXPECT_EQ(lines[4].size(), 118u);

  EXPECT_EQ(std::string(zek::test::tester::_Entry::elapsedLine(zek::Time::milliSeconds(1500))),
            "elapsed " + std::string(118 - 8 - 13, '.') + " 00:00:01.500");
}

}  // namespace
