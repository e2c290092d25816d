// The tracer: trace lines, log types, per-thread stacks, the table's
// lifecycle and the reports that print the stack.
#include "zek/log/tracer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "zek/base/exception.h"
#include "zek/log/dumper.h"
#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/trace.h"

namespace {

// Turns call tracing on for the default logger and collects the texts of
// its main cache; restores the switches afterwards.  Only the records of the
// capturing thread are kept: while tracing is on, the library's own threads
// (the timer threads behind the logger's write-out) trace through the same
// logger and call the callback from their threads at any moment.
class TraceCapture : public zek_test::LogCapture {
 public:
  // The base class is constructed first, so log() can already be used in the initialisers, and
  // both old switch values are read before the body overwrites them. One flag drives both
  // switches: with false, debug goes off along with tracing.
  explicit TraceCapture(bool traceOn = true)
      : LogCapture(zek_test::defaultLog(), kMain, thisThread()),
        debugWas_(log().debugOn()),
        traceWas_(log().traceOn()) {
    log().debugOn(traceOn);
    log().traceOn(traceOn);
  }
  // Runs before the base class is destroyed, so log() is still usable here.
  ~TraceCapture() override {
    log().traceOn(traceWas_);
    log().debugOn(debugWas_);
  }

 private:
  bool const debugWas_;
  bool const traceWas_;
};

// Checks one trace line: the record prefix of a thread that is not a simple
// thread, then head (from the logger id on), one blank, the fill up to
// column 117 and a final blank: 118 characters and a line end.
void expectRuledLine(std::string const& text, std::string const& head, char fill) {
  // The number after the dot is at least four characters wide, and its first three may be blanks.
  // The regex is static so that it is compiled once.
  static std::regex const prefix(
      R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}<\d+\.[ 0-9]{3}[0-9]+>)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, prefix)) << text;
  ASSERT_EQ(119u, text.size()) << text;
  EXPECT_EQ('\n', text[118]);
  std::string const line = text.substr(0, 118);
  std::string const s = m.str(0) + head;
  // Keeps room for at least one fill character and keeps the unsigned subtraction below from
  // wrapping. With s of 80 characters, the blank is at index 80, 36 fill characters cover 81 to
  // 116 and the last blank is at 117. A failed ASSERT leaves only this helper; the calling test
  // goes on.
  ASSERT_LT(s.size() + 2, line.size()) << text;
  EXPECT_EQ(s + " ", line.substr(0, s.size() + 1)) << text;
  EXPECT_EQ(std::string(117 - s.size() - 1, fill), line.substr(s.size() + 1, 117 - s.size() - 1))
      << text;
  EXPECT_EQ(' ', line[117]);
}

// Number of entries on the calling thread's stack, so a worker that calls this sees its own depth
// and not the main thread's.
std::size_t depth() { return zek::tracer::instance()->container().size(); }

// Each test starts with an empty stack on the main thread and has to leave it empty. TearDown runs
// after the locals of the test body are gone, so entries still open at the end of a body have been
// popped by then.
class Tracer : public ::testing::Test {
 protected:
  void SetUp() override { zek::tracer::instance()->container().clear(); }
  void TearDown() override { EXPECT_EQ(0u, depth()); }
};

}  // namespace

TEST_F(Tracer, EntryAndExitLinesAtDepthZeroAndOne) {
  TraceCapture cap;
  zek::logger& log = cap.log();
  {
    zek::TraceEntry e(log, "/src/zek/timer/timerManager.cpp", 88, "zek::TimerManager::start", 3,
                      nullptr);
    EXPECT_EQ(1u, depth());
    {
      zek::TraceEntry inner(log, "/src/zek/mt/thread.cpp", 5, "zek::SimpleThread::stop", 3,
                            "worker(5000)");
      EXPECT_EQ(2u, depth());
    }
  }
  ASSERT_EQ(4u, cap.texts().size());
  // Lines come in nesting order: the inner exit precedes the outer one. The outer call, made on an
  // empty stack, has no indent; the inner one has one group of four characters, dots on entry and
  // underscores on exit.
  expectRuledLine(cap.texts()[0], "[ZEK] TRACE  zek::TimerManager::start()", '.');
  expectRuledLine(cap.texts()[1], "[ZEK] TRACE  .... zek::SimpleThread::stop( worker(5000) )", '.');
  expectRuledLine(cap.texts()[2], "[ZEK] TRACE~ ____ zek::SimpleThread::stop( worker(5000) )", '_');
  expectRuledLine(cap.texts()[3], "[ZEK] TRACE~ zek::TimerManager::start()", '_');
}

TEST_F(Tracer, LogTypesChooseTheLinesButTheStackIsAlwaysKept) {
  struct Case {
    bool traceOn;
    zek::TraceEntry::LogType type;
    std::size_t entryLines, exitLines;
  };
  // Type 1 asks for the entry line, 2 for the exit line, 3 for both and 0 for neither. The last
  // row shows that type 3 writes nothing while the switch is off.
  Case const cases[] = {
      {true, 0, 0, 0}, {true, 1, 1, 0}, {true, 2, 0, 1}, {true, 3, 1, 1}, {false, 3, 0, 0},
  };
  for (Case const& c : cases) {
    TraceCapture cap(c.traceOn);
    {
      zek::TraceEntry e(cap.log(), "x", 1, "zek::f", c.type, "i");
      EXPECT_EQ(1u, depth());
      EXPECT_EQ("zek::f", std::string(zek::tracer::instance()->container().top().func()));
    }
    EXPECT_EQ(0u, depth());
    std::size_t entries = 0, exits = 0;
    for (std::string const& t : cap.texts()) {
      if (t.find("] TRACE  zek::f( i )") != std::string::npos) ++entries;
      if (t.find("] TRACE~ zek::f( i )") != std::string::npos) ++exits;
    }
    EXPECT_EQ(c.entryLines, entries) << "type " << c.type << " traceOn " << c.traceOn;
    EXPECT_EQ(c.exitLines, exits) << "type " << c.type << " traceOn " << c.traceOn;
    // The total also catches lines that match neither pattern above.
    EXPECT_EQ(c.entryLines + c.exitLines, cap.texts().size());
  }
}

TEST_F(Tracer, MacroUsesTheDefaultLoggerAndItsSwitch) {
  {
    TraceCapture off(false);
    // Has to stay directly above the macro: a line put in between makes the expected line number
    // wrong.
    unsigned int const line = __LINE__ + 1;
    ZEK_TRACE_AT("zek::Macro::site", 3, std::string("info"));
    zek::Current const& top = zek::tracer::instance()->container().top();
    EXPECT_STREQ("zek::Macro::site", top.func());
    EXPECT_STREQ(__FILE__, top.file());
    EXPECT_EQ(line, top.line());
    EXPECT_TRUE(off.texts().empty());
  }
  TraceCapture on;
  {
    // Type 1, so leaving this scope adds no exit line and one text is expected below. The name
    // comes from the class gtest generates, so renaming the test means changing both strings.
    ZEK_TRACE(1, nullptr);
    EXPECT_STREQ("Tracer_MacroUsesTheDefaultLoggerAndItsSwitch_Test::TestBody",
                 zek::tracer::instance()->container().top().func());
  }
  ASSERT_EQ(1u, on.texts().size());
  EXPECT_NE(
      std::string::npos,
      on.texts()[0].find("TRACE  Tracer_MacroUsesTheDefaultLoggerAndItsSwitch_Test::TestBody() "));
}

TEST_F(Tracer, UnbalancedUseAndEmptyStacks) {
  TraceCapture cap;
  {
    zek::TraceEntry outer(cap.log(), "x", 1, "outer", 2, nullptr);
    // Pushed by hand with no TraceEntry of its own, so the destructor of outer takes this entry
    // off instead of its own.
    zek::tracer::instance()->push("x", 2, "dangling");
  }
  // The exit line named the function on top; outer's entry is left.
  ASSERT_EQ(1u, cap.texts().size());
  // The line is indented by one group because outer is still on the stack below the popped entry.
  expectRuledLine(cap.texts()[0], "[ZEK] TRACE~ ____ dangling()", '_');
  ASSERT_EQ(1u, depth());
  EXPECT_STREQ("outer", zek::tracer::instance()->container().top().func());
  zek::tracer::instance()->pop();
  zek::tracer::instance()->pop();  // nothing on an empty stack
  EXPECT_EQ(0u, depth());

  cap.clear();
  {
    zek::TraceEntry e(cap.log(), "x", 1, "f", 2, nullptr);
    zek::tracer::instance()->container().clear();
  }
  EXPECT_TRUE(cap.texts().empty());  // destroyed on an empty stack: nothing
}

TEST_F(Tracer, EntryMembersAndCopy) {
  TraceCapture cap(false);
  zek::TraceEntry e(cap.log(), "x", 1, "f", 1, "abc");
  EXPECT_EQ(1u, e.logType());
  e.addType(2);
  EXPECT_EQ(3u, e.logType());
  // The non-const logType() gives a reference, so this replaces the value 3 rather than adding to
  // it.
  e.logType() = 2;
  EXPECT_EQ(2u, static_cast<zek::TraceEntry const&>(e).logType());
  EXPECT_EQ("abc", e.info());
  e.info() = "changed";
  {
    zek::TraceEntry copy(e);
    EXPECT_EQ(1u, depth());  // a copy pushes nothing
    EXPECT_EQ("changed", copy.info());
    EXPECT_EQ(2u, copy.logType());
  }
  // ... and pops nothing: the original still owns its entry.
  ASSERT_EQ(1u, depth());
  EXPECT_STREQ("f", zek::tracer::instance()->container().top().func());
  // Null info is kept as an empty string. The temporary takes its entry off again at the end of
  // the statement, leaving f on top.
  EXPECT_EQ("", zek::TraceEntry(cap.log(), "x", 1, "g", 0, nullptr).info());

  struct Case {
    std::string start;
    unsigned long depth;
    char c;
    std::string expected;
  };
  Case const cases[] = {
      {"", 0, '.', ""},
      {"", 1, '.', "...."},
      {"ab", 2, '_', "ab________"},
      {"", 3, ' ', "            "},
  };
  for (Case const& c : cases) {
    std::string s = c.start;
    // Appends four characters per level and keeps what is already there: "ab" at depth 2 grows by
    // eight underscores to ten characters.
    zek::TraceEntry::indentString(s, c.depth, c.c);
    EXPECT_EQ(c.expected, s);
  }
}

TEST_F(Tracer, TextAndDumpFormsOfTheThreadsStack) {
  zek::tracer* t = zek::tracer::instance();
  t->push("/p/x", 10, "f");
  t->push("/p/x", 30, "g");
  EXPECT_EQ(&t->separator("; "), t);
  EXPECT_EQ("; ", std::string(t->separator()));
  std::ostringstream a, b;
  t->dump(a);
  zek::printTraceStack(b);
  EXPECT_EQ("g(x:30); f(x:10)", a.str());
  EXPECT_EQ(a.str(), b.str());

  zek::dumper d;
  d << *t;
  std::string const dump = d.str();
  EXPECT_EQ(0u, dump.find("@zek::tracer {\n    callStack() = @zek::CallStack {\n"
                          "        _v.container() = @zek::stack {\n"))
      << dump;
  EXPECT_NE(std::string::npos, dump.find("            _v.func() = \"g\"\n"));
  EXPECT_NE(std::string::npos, dump.find("        _v.separator() = \"; \"\n    }\n}"));
  t->pop();
  t->pop();
  // SetUp clears only the entries, so the separator has to be put back here for the tests that
  // follow on this thread.
  t->separator("\n");
}

TEST_F(Tracer, EachThreadSeesOnlyItsOwnStack) {
  zek::tracer::instance()->push("x", 1, "mainFunction");
  std::string seen[2];
  // Preset to a value no worker should report, so a slot that was never written fails the check
  // for 0.
  std::size_t depths[2] = {99, 99};
  unsigned int lines[2] = {0, 0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // Each worker writes only to its own slot i, and the slots are read after both joins, so no
    // lock is needed. The index is captured by value because the loop changes it.
    threads.emplace_back([i, &seen, &depths, &lines] {
      depths[i] = depth();
      std::string const name = "worker" + std::to_string(i);
      lines[i] = __LINE__ + 1;
      ZEK_TRACE_AT(name.c_str(), 0, nullptr);
      zek::Exception e("x", 2, "g", "m");
      std::ostringstream os;
      os << e.stack();
      seen[i] = os.str();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(0u, depths[i]);
    EXPECT_EQ("worker" + std::to_string(i) + "(tracer_test.cpp:" + std::to_string(lines[i]) + ")",
              seen[i]);
  }
  EXPECT_EQ(1u, depth());
  zek::tracer::instance()->pop();
}

TEST_F(Tracer, DestroyCurrentStackStartsAFreshStack) {
  std::size_t before = 0, after = 0;
  std::thread t([&] {
    zek::tracer::instance()->push("x", 1, "left");
    zek::tracer::instance()->push("x", 2, "behind");
    before = depth();
    // Drops the stack with two entries still on it. Were they kept, the depth after the next trace
    // entry would be 3 and not 1.
    zek::tracer::instance()->destroy_current_stack();
    ZEK_TRACE_AT("fresh", 0, nullptr);
    after = depth();
  });
  t.join();
  EXPECT_EQ(2u, before);
  EXPECT_EQ(1u, after);

  // The same on this thread.
  zek::tracer::instance()->push("x", 1, "old");
  zek::tracer::instance()->destroy_current_stack();
  EXPECT_EQ(0u, depth());
}

// The child works on its own copy of the process, so the parent's tracer and stack stay as they
// were. Whether the stack's address moved is only printed, not checked, since an allocator may
// hand out the same address again.
TEST_F(Tracer, DestroyedTracerStartsAfresh) {
  // Destroying the tracer must not race with other tracing threads (the
  // library's timer threads trace), so this runs in a child process that
  // has only the forking thread.
  EXPECT_EXIT(
      {
        zek::tracer::instance()->push("x", 1, "old");
        zek::CallStack* before = &zek::tracer::instance()->callStack();
        zek::tracer::destroy();
        bool const fresh = depth() == 0;  // a new tracer with a new table
        zek::tracer::instance()->push("x", 2, "new");
        bool const used = zek::tracer::instance()->container().size() == 1 &&
                          std::string("new") == zek::tracer::instance()->container().top().func();
        std::fprintf(stderr, "fresh=%d used=%d moved=%d\n", fresh, used,
                     before != &zek::tracer::instance()->callStack());
        std::_Exit(fresh && used ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "fresh=1 used=1");
}

TEST_F(Tracer, AssertionReportPrintsSiteAndStack) {
  // Both switches are off, yet one record is expected: the assertion report does not depend on
  // them.
  TraceCapture cap(false);
  zek::tracer::instance()->push("/p/x", 10, "f");
  zek::tracer::instance()->push("/p/x", 30, "g");
  zek::assertFailure(cap.log(), "p != 0", "/p/x", 40, "g", "return false");
  // Popped before the first ASSERT, so that an early return cannot leave entries behind and fail
  // TearDown as well.
  zek::tracer::instance()->pop();
  zek::tracer::instance()->pop();
  ASSERT_EQ(1u, cap.texts().size());
  std::string const rec = cap.texts()[0];
  EXPECT_NE(std::string::npos,
            rec.find(" CONDITION: p != 0\n        AT: g(x:40)\nCALL STACK: g(x:30)\n"
                     "            f(x:10)\n   WILL DO: return false\n"))
      << rec;
  EXPECT_NE(std::string::npos, rec.find("ASSERT FAILURE\n")) << rec;
}
