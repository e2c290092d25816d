/*
 * Runs units of work through their life: start() calls on_init once, on_loop until a stop arrives,
 * then on_fini, and returns the code given to the stop. Recorder writes a letter for each hook, so
 * one string shows both order and count. A UowMain also holds the command line and is what
 * zek::app() returns while it lives, so the tests keep it in a local scope. The last tests cover
 * splitting and dumping a command line, and the closing flag, which is set in a child process.
 */
#include "zek/util/uow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "zek/base/exception.h"
#include "zek/log/dumper.h"
#include "zek/mlc/tracked.h"
#include "zek/util/cmd_line.h"
#include "zek/util/system.h"

namespace {

using zek::String;
using zek::UnitOfWork;
using zek::UowMain;

// Records the hook calls; on_loop stops the unit (or the whole tree) on the
// given call.
class Recorder : public UnitOfWork {
 public:
  // makeChild<Recorder>("a", 1000) fits this order: it supplies the parent after the name and
  // passes the rest on.
  Recorder(char const* name, UnitOfWork* parent, int stopAt = 1, int code = 0, bool all = false)
      : UnitOfWork(name, parent), stopAt_(stopAt), code_(code), all_(all) {}
  void on_init() override { log += "i"; }
  void on_loop() override {
    log += "l";
    // Compares for equality, so a unit whose count is already past stopAt_ no longer stops itself.
    // Reset loops before starting the same Recorder again.
    if (++loops == stopAt_) {
      if (all_) {
        stopAll(code_);
      } else {
        stop(code_);
      }
    }
  }
  void on_fini() override { log += "f"; }
  std::string log;
  int loops = 0;

 private:
  int stopAt_;
  int code_;
  bool all_;
};

class StopsOnThird : public UowMain {
 public:
  using UowMain::UowMain;
  void on_init() override { ++inits; }
  void on_loop() override {
    if (++loops == 3) stop(7);
  }
  void on_fini() override { ++finis; }
  int inits = 0, loops = 0, finis = 0;
};

// Owns the strings and offers them as the writable char** that main would get. The pointers lead
// into store, so store must not change after construction, and a copy would still point at the
// strings of the source object.
struct Argv {
  explicit Argv(std::vector<std::string> a) : store(std::move(a)) {
    for (auto& s : store) ptrs.push_back(&s[0]);
    // Like main's argv, the array ends with a null pointer that argc() does not count.
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(store.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> store;
  std::vector<char*> ptrs;
};

TEST(UowMain, ArgumentWalk) {
  Argv a({"/opt/app/prog.exe", "-v", "file.txt"});
  UowMain m(a.argc(), a.argv());
  EXPECT_EQ("prog.exe", std::string(m.cmdline().cmd()));
  EXPECT_EQ("main", std::string(m.name()));
  // The program name is not an argument: three entries give a count of two, and argAt(0) is "-v".
  EXPECT_EQ(2u, m.argCount());
  EXPECT_EQ(2u, m.argLeft());
  EXPECT_EQ("-v", std::string(m.argCurrent()));
  // argNext moves first and then answers, so "-v" is seen through argCurrent alone.
  EXPECT_EQ("file.txt", std::string(m.argNext()));
  EXPECT_EQ(1u, m.argLeft());
  EXPECT_EQ("", std::string(m.argNext()));
  EXPECT_EQ(0u, m.argLeft());
  // Going on past the end keeps answering "", and the unsigned argLeft stays at 0 instead of
  // wrapping round.
  EXPECT_EQ("", std::string(m.argNext()));
  EXPECT_EQ(0u, m.argLeft());
  EXPECT_EQ("file.txt", std::string(m.argAt(1)));
  EXPECT_EQ("", std::string(m.argAt(2)));
  EXPECT_EQ(&m, &zek::app());
}

TEST(UowMain, NoArguments) {
  Argv one({"prog"});
  struct Case {
    int argc;
    // In the last row argc is 0 though argv is not null: the count decides, and the entry is not
    // taken.
    char** argv;
  } const cases[] = {{0, nullptr}, {1, one.argv()}, {0, one.argv()}};
  for (auto const& c : cases) {
    UowMain m(c.argc, c.argv);
    EXPECT_EQ(0u, m.argCount());
    EXPECT_EQ(0u, m.argLeft());
    EXPECT_EQ("", std::string(m.argAt(0)));
    EXPECT_EQ("", std::string(m.argCurrent()));
    EXPECT_EQ("", std::string(m.argNext()));
  }
}

TEST(UowMain, StartRunsTheHooksAndReturnsTheStopCode) {
  StopsOnThird m(0, nullptr);
  EXPECT_EQ(7, m.start());
  EXPECT_EQ(1, m.inits);
  EXPECT_EQ(3, m.loops);
  EXPECT_EQ(1, m.finis);
  EXPECT_FALSE(m.running());
  // start() again begins with code 0 and runs the hooks again.
  m.loops = 0;
  // The loop count had to be zeroed for this, as the hook stops when it is exactly 3; inits was
  // left alone and so reaches 2.
  EXPECT_EQ(7, m.start());
  EXPECT_EQ(2, m.inits);
}

TEST(UnitOfWork, ExceptionFromAHookLeavesStartWithoutFini) {
  struct Thrower : Recorder {
    using Recorder::Recorder;
    void on_loop() override { throw std::runtime_error("x"); }
  } t("t", nullptr);
  EXPECT_THROW(t.start(), std::runtime_error);
  EXPECT_EQ("i", t.log);
  // The exception passes straight through start(), so the unit stays marked as running and its
  // on_fini is skipped. Cleanup that must happen cannot rely on that hook.
  EXPECT_TRUE(t.running());
}

TEST(UnitOfWork, TreePathStopAllAndOwnedChildren) {
  // 1000 is a count never reached: root and a are not started here and just receive the stop that
  // b sends.
  Recorder root("main", nullptr, 1000);
  Recorder* a = root.makeChild<Recorder>("a", 1000);
  Recorder* b = a->makeChild<Recorder>("b", 2, 9, true);
  EXPECT_EQ("main/a/b", std::string(b->path()));
  EXPECT_EQ("main/a", std::string(a->path()));
  EXPECT_EQ("main", std::string(root.path()));
  EXPECT_EQ(&root, &b->root());
  EXPECT_EQ(&root, &root.root());
  EXPECT_EQ(1u, root.children().size());
  // addChild answers the pointer it was given, also for a child already attached; null is answered
  // with null and adds no entry.
  EXPECT_EQ(a, root.addChild(a));  // attaching again changes nothing
  EXPECT_EQ(1u, root.children().size());
  EXPECT_EQ(nullptr, root.addChild(nullptr));

  // The grandchild's second loop stops itself, its parent and the root.
  EXPECT_EQ(9, b->start());
  EXPECT_EQ("illf", b->log);
  EXPECT_FALSE(a->running());
  EXPECT_FALSE(root.running());
  // Code 9 was passed to stopAll in b alone, so finding it here and in the root shows that the
  // stop climbed the whole chain.
  EXPECT_EQ(9, a->exitCode());
  EXPECT_EQ(9, root.exitCode());
  // A child made with (name, parent) alone only links to its parent.
  Recorder loose("loose", &root);
  EXPECT_EQ("main/loose", std::string(loose.path()));
  EXPECT_EQ(1u, root.children().size());
}

TEST(UnitOfWork, StopFromAnotherThreadEndsTheLoop) {
  struct Spinner : Recorder {
    using Recorder::Recorder;
    // Neither logs nor stops, which is why the log below has no "l" and the other thread alone can
    // end the loop.
    void on_loop() override { entered = true; }
    std::atomic<bool> entered{false};
  } s("spin", nullptr);
  // Waits for the first loop call before stopping. start() begins afresh, so a stop sent ahead of
  // it could be lost and the loop would not end.
  std::thread stopper([&] {
    while (!s.entered) std::this_thread::yield();
    s.stop(3);
  });
  EXPECT_EQ(3, s.start());
  stopper.join();
  EXPECT_EQ("if", s.log);
}

TEST(App, ThrowsWithoutAMainUnit) {
  {
    Argv a({"prog"});
    UowMain m(a.argc(), a.argv());
    EXPECT_EQ(&m, &zek::app());
  }
  // Destroying the registered unit clears the registration.
  EXPECT_EQ(nullptr, zek::main_uow::instance().get());
  try {
    zek::app();
    FAIL() << "no throw";
  } catch (zek::NullPointerException const& e) {
    EXPECT_STREQ("zek::app", e.func());
    EXPECT_STREQ("zek::NullPointerException: zek::NullPointerException", e.what());
  }
}

TEST(CmdLine, SplitAndDump) {
  Argv a({"C:\\tools\\run.exe", "x", ""});
  // argc stays 3, so the null is met as an ordinary entry and not as the end of the list.
  a.ptrs[2] = nullptr;  // a null entry gives an empty argument
  zek::CmdLine c(a.argc(), a.argv());
  EXPECT_EQ("run.exe", std::string(c.cmd()));
  ASSERT_EQ(2u, c.args().size());
  EXPECT_EQ("x", std::string(c.args()[0]));
  EXPECT_EQ("", std::string(c.args()[1]));
  std::ostringstream os;
  os << c;
  // Entries of argv are shown by their first character, 'C' for the whole path. An empty argument
  // prints as nothing at all, hence the bare space after the comma.
  EXPECT_EQ("{3, {'C', 'x', null}, \"run.exe\", {\"x\", }}", os.str());
  zek::dumper d;
  d << c;
  EXPECT_EQ(
      "@zek::CmdLine {\n"
      "    argc_ = 3\n"
      "    argv = @zek::array_ref {\n"
      "        'C'\n"
      "        'x'\n"
      "        null\n"
      "    }\n"
      "    cmd_ = \"run.exe\"\n"
      "    args_ = @zek::vector {\n"
      "        [0] \"x\"\n"
      "        [1] \n"
      "    }\n"
      "}",
      std::string(d.str()));
  // init replaces everything.
  c.init(0, nullptr);
  EXPECT_EQ("", std::string(c.cmd()));
  EXPECT_TRUE(c.args().empty());
}

TEST(System, ClosingIsSetOnce) {
  // In a child process: the flag is process-wide and never reset, and other
  // tests of this program must not see it set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_FALSE(zek::System::closing());
  // The child exits with 0 if the flag was clear before and set after two calls, so closing twice
  // is allowed. The threadsafe style runs the test program anew for the child, and _Exit leaves
  // without running static destructors.
  EXPECT_EXIT(
      {
        bool const before = zek::System::closing();
        zek::System::close();
        zek::System::close();
        std::_Exit(!before && zek::System::closing() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The child's change must not have reached this process.
  EXPECT_FALSE(zek::System::closing());
}

}  // namespace
