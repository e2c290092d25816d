// The leak checker: recording, the console echo, the report and its
// delivery, tracked creation.
//
// The whole suite runs under one Helper (tests/common/test_main.cpp) and
// other threads (the logger's write-out timer) announce objects at any time.
// Each test here therefore runs in a child process of its own, with only the
// forking thread, on a fresh checker; the suite's checker is never touched.
#include "zek/mlc/mem_leak_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/mlc/tracked.h"
#include "zek/util/system.h"

namespace {

using zek::MemLeakChecker;

std::string report() {
  std::ostringstream os;
  MemLeakChecker::instance()->dump(os);
  return os.str();
}

// Runs body in a child process on a fresh checker; the child's exit status
// tells whether every expectation held (the child prints its failures).
template <class F>
void isolated(F body) {
  EXPECT_EXIT(
      {
        MemLeakChecker::destroy();
        body();
        std::fflush(stdout);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Distinct addresses that are never dereferenced.
char objects_[8];

std::string addr(void const* p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

}  // namespace

TEST(Mlc, NotStartedRecordsNothing) {
  isolated([] {
    MemLeakChecker* c = MemLeakChecker::instance();
    ASSERT_NE(nullptr, c);
    EXPECT_FALSE(c->started());
    c->push(&objects_[0], "x", 1, "f");
    EXPECT_EQ(0u, c->size());
    EXPECT_TRUE(c->pop(&objects_[0], "x", 2, "g"));
    EXPECT_TRUE(c->pop(&objects_[1], "x", 2, "g"));
    EXPECT_FALSE(c->pop(nullptr, "x", 2, "g"));
    EXPECT_EQ("@zek::MemLeakChecker {\n\tCongratulations! No memory leaked.\n}", report());
  });
}

TEST(Mlc, PushPopAndUnknownAddresses) {
  isolated([] {
    MemLeakChecker::Helper helper;
    MemLeakChecker* c = MemLeakChecker::instance();
    ASSERT_TRUE(c->started());
    c->push(&objects_[0], "/a/x", 1, "f");
    c->push(&objects_[1], "/a/x", 1, "f");
    c->push(&objects_[1], "/a/y", 5, "replaced");  // a second push replaces the site
    EXPECT_EQ(2u, c->size());
    EXPECT_TRUE(c->pop(&objects_[0], "z", 3, "g"));
    EXPECT_FALSE(c->pop(&objects_[0], "z", 3, "g"));  // already released
    EXPECT_FALSE(c->pop(&objects_[2], "z", 3, "g"));  // never recorded
    EXPECT_FALSE(c->pop(nullptr, "z", 3, "g"));
    EXPECT_EQ(1u, c->size());
    EXPECT_NE(std::string::npos, report().find("replaced(y:5) : 1"));
    EXPECT_TRUE(c->pop(&objects_[1], "z", 3, "g"));
  });
}

// Many records in one table: neighbouring bytes (the same hash, long probe
// runs), releases in a shuffled order with records made in between, a
// release of each address exactly once.
TEST(Mlc, ManyRecordsReleasedInAnyOrder) {
  isolated([] {
    MemLeakChecker::Helper helper;
    MemLeakChecker* c = MemLeakChecker::instance();
    static char block[4096];
    std::vector<char*> live;
    for (std::size_t i = 0; i < sizeof block; i += (i % 3) + 1) {
      c->push(block + i, "/a/many", 1, "make");
      live.push_back(block + i);
    }
    ASSERT_EQ(live.size(), c->size());
    std::mt19937 rng(3);
    std::shuffle(live.begin(), live.end(), rng);
    std::size_t const half = live.size() / 2;
    for (std::size_t i = 0; i < half; ++i) ASSERT_TRUE(c->pop(live[i], "z", 1, "g")) << i;
    for (std::size_t i = 0; i < half; ++i) ASSERT_FALSE(c->pop(live[i], "z", 1, "g")) << i;
    for (std::size_t i = 0; i < half; i += 2) c->push(live[i], "/a/again", 2, "remake");
    EXPECT_EQ(live.size() - half + (half + 1) / 2, c->size());
    std::string const r = report();
    EXPECT_NE(std::string::npos, r.find("make(many:1) : " + std::to_string(live.size() - half)))
        << r;
    EXPECT_NE(std::string::npos, r.find("remake(again:2) : " + std::to_string((half + 1) / 2)))
        << r;
    for (std::size_t i = half; i < live.size(); ++i) ASSERT_TRUE(c->pop(live[i], "z", 1, "g")) << i;
    for (std::size_t i = 0; i < half; i += 2) ASSERT_TRUE(c->pop(live[i], "z", 1, "g")) << i;
    EXPECT_EQ(0u, c->size());
  });
}

TEST(Mlc, EchoWhileDumpIsOn) {
  isolated([] {
    MemLeakChecker::Helper helper;
    MemLeakChecker* c = MemLeakChecker::instance();
    testing::internal::CaptureStdout();
    {
      MemLeakChecker::DumpEntry echo;
      EXPECT_TRUE(c->dumpIsOn());
      c->push(&objects_[0], "/src/x.cpp", 10, "zek::make");
      c->pop(&objects_[0], "/src/y.cpp", 20, "zek::release");
      c->pop(&objects_[3], "/src/y.cpp", 21, "zek::release");
    }
    EXPECT_FALSE(c->dumpIsOn());
    c->push(&objects_[4], "/src/x.cpp", 10, "zek::quiet");
    c->pop(&objects_[4], "/src/x.cpp", 10, "zek::quiet");
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("+++ " + addr(&objects_[0]) + " zek::make(x.cpp:10)\n" + "--- " + addr(&objects_[0]) +
                  " zek::make(x.cpp:10) (zek::release(y.cpp:20))\n" + "--- " + addr(&objects_[3]) +
                  " (zek::release(y.cpp:21))\n",
              out);
  });
}

TEST(Mlc, ReportCountsBySiteAndSortsByCount) {
  isolated([] {
    MemLeakChecker::Helper helper;
    MemLeakChecker* c = MemLeakChecker::instance();
    c->push(&objects_[0], "/a/x", 1, "f");
    c->push(&objects_[1], "/a/y", 2, "g");
    c->push(&objects_[2], "/a/x", 1, "f");
    EXPECT_EQ(
        "@zek::MemLeakChecker {\n"
        "    sorting = @zek::map {\n"
        "        f(x:1) : 2\n"
        "        g(y:2) : 1\n"
        "    }\n"
        "    sorted = @zek::multimap {\n"
        "        1 : @zek::Current {\n"
        "            _v.file() = \"/a/y\"\n"
        "            _v.line() = 2\n"
        "            _v.func() = \"g\"\n"
        "            _v.prefix() = \n"
        "        }\n"
        "        2 : @zek::Current {\n"
        "            _v.file() = \"/a/x\"\n"
        "            _v.line() = 1\n"
        "            _v.func() = \"f\"\n"
        "            _v.prefix() = \n"
        "        }\n"
        "    }\n"
        "}",
        report());
    std::ostringstream viaOperator;
    viaOperator << *c;
    EXPECT_EQ(report(), viaOperator.str());
    MemLeakChecker::destroy();  // discards the records unreported
    EXPECT_EQ(0u, MemLeakChecker::instance()->size());
    EXPECT_FALSE(MemLeakChecker::instance()->started());
  });
}

TEST(Mlc, HelperEndWritesTheReportToTheDefaultLogger) {
  isolated([] {
    // The default logger's texts from this thread only (the library's timer
    // threads write to the same logger).
    zek_test::LogCapture cap(zek_test::defaultLog(), zek_test::LogCapture::kBoth,
                             zek_test::LogCapture::thisThread());
    {
      MemLeakChecker::Helper helper;
      MemLeakChecker::instance()->push(&objects_[0], "/a/x", 1, "f");
    }
    ASSERT_EQ(1u, cap.texts().size());
    EXPECT_EQ(0u, cap.texts()[0].find(
                      "@zek::MemLeakChecker {\n    sorting = @zek::map {\n        f(x:1) : 1\n"))
        << cap.texts()[0];
    EXPECT_EQ("}\n", cap.texts()[0].substr(cap.texts()[0].size() - 2));

    // The checker is gone; the next one starts empty and stopped.
    MemLeakChecker* fresh = MemLeakChecker::instance();
    EXPECT_FALSE(fresh->started());
    EXPECT_EQ(0u, fresh->size());

    cap.clear();
    { MemLeakChecker::Helper helper; }
    ASSERT_EQ(1u, cap.texts().size());
    EXPECT_EQ("@zek::MemLeakChecker {\n\tCongratulations! No memory leaked.\n}\n", cap.texts()[0]);
  });
}

TEST(Mlc, CopiesCarryEntriesAndFlags) {
  isolated([] {
    MemLeakChecker::Helper helper;
    MemLeakChecker* c = MemLeakChecker::instance();
    c->push(&objects_[0], "x", 1, "f");
    MemLeakChecker copy(*c);
    EXPECT_TRUE(copy.started());
    EXPECT_EQ(1u, copy.size());
    EXPECT_TRUE(copy.pop(&objects_[0], "x", 2, "g"));
    EXPECT_EQ(1u, c->size());  // the original keeps its record
    copy = *c;
    EXPECT_EQ(1u, copy.size());
    c->pop(&objects_[0], "x", 2, "g");
  });
}

namespace {
struct Tracked {
  explicit Tracked(int v) : value(v) {}
  int value;
};
struct Throws {
  Throws() { throw 42; }
};
}  // namespace

TEST(Mlc, TrackedCreationAnnouncesTheSites) {
  isolated([] {
    // Not started: creation and release work and record nothing.
    Tracked* quiet = ZEK_NEW_AT("zek::test::quiet", Tracked)(1);
    EXPECT_EQ(0u, MemLeakChecker::instance()->size());
    EXPECT_TRUE(zek::detail::trackedPop(quiet, __FILE__, __LINE__, "zek::test::quiet"));
    delete quiet;

    MemLeakChecker::Helper helper;
    unsigned int const line = __LINE__ + 1;
    Tracked* p = ZEK_NEW_AT("zek::test::make", Tracked)(7);
    int* arr = ZEK_NEW_ARRAY(int, 4);
    EXPECT_EQ(7, p->value);
    EXPECT_EQ(0, arr[3]);
    EXPECT_EQ(2u, MemLeakChecker::instance()->size());
    EXPECT_NE(std::string::npos, report().find("zek::test::make(mem_leak_checker_test.cpp:" +
                                               std::to_string(line) + ") : 1"));
    ZEK_DELETE(p);
    ZEK_DELETE_ARRAY(arr);
    EXPECT_EQ(0u, MemLeakChecker::instance()->size());
    Tracked* none = nullptr;
    ZEK_DELETE(none);  // null is ignored

    // A constructor that throws frees the memory and records nothing.
    EXPECT_THROW(ZEK_NEW(Throws)(), int);
    EXPECT_EQ(0u, MemLeakChecker::instance()->size());
  });
}

TEST(Mlc, NoCheckerIsMadeWhileClosing) {
  isolated([] {
    zek::System::close();
    EXPECT_EQ(nullptr, MemLeakChecker::instance());
    // Tracked creation still works; the announcements go nowhere.
    Tracked* p = ZEK_NEW(Tracked)(3);
    EXPECT_EQ(3, p->value);
    EXPECT_FALSE(zek::detail::trackedPop(p, __FILE__, __LINE__, "zek::test::release"));
    delete p;
    { MemLeakChecker::Helper helper; }
    { MemLeakChecker::DumpEntry echo; }
    EXPECT_EQ(nullptr, MemLeakChecker::instance());
  });
}
