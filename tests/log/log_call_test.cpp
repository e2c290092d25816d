// Record layouts of the log-call functions and the report macros, byte for
// byte apart from the date, time and ids of the prefix.
#include "zek/log/log_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log_fixture.h"
#include "zek/base/throw.h"
#include "zek/log/log_factory.h"
#include "zek/log/report.h"
#include "zek/log/tracer.h"
#include "zek/mt/handle.h"
#include "zek/mt/simple_thread.h"
#include "zek/pml/pml_stream.h"

namespace {

using zek_test::LogCapture;

// Date-time text and thread-id text of a thread that is not a simple thread.
std::string const P = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}<\d+\. *\d+>)";

// Splits at line feeds and keeps empty lines. Text after the last line feed counts only if there
// is some, so "a\n\n" gives "a" and "", and a record ending in two line feeds has one empty last
// line.
std::vector<std::string> lines(std::string const& s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (std::size_t e; (e = s.find('\n', b)) != std::string::npos; b = e + 1)
    out.push_back(s.substr(b, e - b));
  if (b < s.size()) out.push_back(s.substr(b));
  return out;
}

// Gives the tests the default logger and captures of its main and debug records, limited to the
// current thread so that records of other threads do not change the counts. The captures are
// members: they exist before SetUp() runs and end with the test object.
class LogCall : public ::testing::Test {
 protected:
  void SetUp() override { log_ = &zek::logger_factory::instance("ZEK"); }
  // Borrowed from the factory, not owned. The logger is shared, so switches set in one test stay
  // set for the next.
  zek::logger* log_ = nullptr;
  LogCapture main_{zek_test::defaultLog(), LogCapture::kMain, LogCapture::thisThread()};
  LogCapture debug_{zek_test::defaultLog(), LogCapture::kDebug, LogCapture::thisThread()};
};

TEST_F(LogCall, DebugRecord) {
  // The record carries mark and function but neither file nor line: "x" and 12 do not appear in
  // it.
  zek::writeDebugLog(*log_, "x", 12, "zek::nbr::parser::parseValue", "eof: empty value", "TRACE");
  zek::writeDebugLog(*log_, "x", 12, "f", nullptr, "");
  auto const t = debug_.texts();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      t[0],
      std::regex(P + R"(\[ZEK\]\[TRACE\]\[zek::nbr::parser::parseValue\] eof: empty value\n)")))
      << t[0];
  // An empty mark keeps its brackets; a null message counts as empty.
  EXPECT_TRUE(std::regex_match(t[1], std::regex(P + R"(\[ZEK\]\[\]\[f\] \n)"))) << t[1];
  // Debug records have a log of their own; nothing of them goes to the main one.
  EXPECT_TRUE(main_.texts().empty());
}

TEST_F(LogCall, InformationAndDataRecords) {
  // An information record names no function, and an empty or null mark loses its brackets, unlike
  // in the debug record. A data record is the text and a line feed, without date, ids or logger
  // name.
  zek::writeInfoLog(*log_, "x", 1, "f", "thread begin.", "INFO");
  zek::writeInfoLog(*log_, "x", 1, "f", "plain", "");
  zek::writeInfoLog(*log_, "x", 1, "f", nullptr, nullptr);
  zek::writeDataLog(*log_, "x", 1, "f", "raw data");
  auto const t = main_.texts();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_TRUE(std::regex_match(t[0], std::regex(P + R"(\[ZEK\]\[INFO\] thread begin\.\n)")))
      << t[0];
  EXPECT_TRUE(std::regex_match(t[1], std::regex(P + R"(\[ZEK\] plain\n)"))) << t[1];
  EXPECT_TRUE(std::regex_match(t[2], std::regex(P + R"(\[ZEK\] \n)"))) << t[2];
  EXPECT_EQ(t[3], "raw data\n");
}

TEST_F(LogCall, FramedErrorRecordOfTheWorkedExample) {
  // The open trace entries give the record its call stack, so they must live past the write below.
  // f is made first and is the outer call, listed last.
  zek::TraceEntry f(*log_, "x", 10, "f", 0, nullptr);
  zek::TraceEntry g(*log_, "x", 30, "g", 0, nullptr);
  zek::writeErrorLog(*log_, "x", 164, "zek::TimerQueue::set",
                     "setTimer: timer queue full, no available timer", "<ERROR>");
  auto const t = main_.texts();
  ASSERT_EQ(t.size(), 1u);
  auto const l = lines(t[0]);
  ASSERT_EQ(l.size(), 10u) << t[0];
  EXPECT_EQ(l[0], "");
  // Frame lines are 118 wide: the dashes fill what date, ids and mark leave, the title line is 111
  // blanks and the 7 characters of <ERROR>, and the last line is 117 dashes and a blank.
  ASSERT_EQ(l[1].size(), 118u);
  EXPECT_TRUE(std::regex_match(l[1], std::regex("-+ " + P + R"(\[ZEK\]\[<ERROR>\])"))) << l[1];
  EXPECT_EQ(l[2], std::string(111, ' ') + "<ERROR>");
  EXPECT_EQ(l[3], std::string(111, ' ') + "=======");
  EXPECT_EQ(l[4], "     CAUSE: setTimer: timer queue full, no available timer");
  // The position comes from the arguments of writeErrorLog(), not from the innermost trace entry,
  // which stands in the stack below.
  EXPECT_EQ(l[5], "        AT: zek::TimerQueue::set(x:164)");
  EXPECT_EQ(l[6], "CALL STACK: g(x:30)");
  EXPECT_EQ(l[7], "            f(x:10)");
  EXPECT_EQ(l[8], std::string(117, '-') + " ");
  EXPECT_EQ(l[9], "");
  EXPECT_EQ(t[0].substr(t[0].size() - 2), "\n\n");
}

TEST_F(LogCall, AssertExceptionAndThrowReports) {
  zek::TraceEntry f(*log_, "x", 10, "f", 0, nullptr);
  zek::TraceEntry g(*log_, "x", 30, "g", 0, nullptr);
  // An empty action, as in the ENSURE case, drops the WILL DO line. For EXCEPTION the cause is a
  // fixed text and the given one follows after an empty line.
  struct {
    // Lambdas without captures convert to this plain function pointer, so the logger has to come
    // in as an argument.
    void (*call)(zek::logger&);
    char const* title;
    char const* text;
  } const cases[] = {
      {[](zek::logger& l) { zek::assertFailure(l, "p != 0", "x", 40, "g", "return false"); },
       "ASSERT FAILURE",
       " CONDITION: p != 0\n        AT: g(x:40)\nCALL STACK: g(x:30)\n            f(x:10)\n"
       "   WILL DO: return false"},
      {[](zek::logger& l) { zek::ensureFailure(l, "ok", "x", 41, "g", ""); }, "ENSURE FAILURE",
       " CONDITION: ok\n        AT: g(x:41)\nCALL STACK: g(x:30)\n            f(x:10)"},
      {[](zek::logger& l) { zek::writeExcptLog(l, "x", 42, "g", "what text"); }, "EXCEPTION",
       "     CAUSE: Catch a exception.\n        AT: g(x:42)\nCALL STACK: g(x:30)\n"
       "            f(x:10)\n\nwhat text"},
      {[](zek::logger& l) { zek::exceptionThrown(l, "x", 43, "g", "E: m"); }, "THROWING",
       "     CAUSE: E: m\n        AT: g(x:43)\nCALL STACK: g(x:30)\n            f(x:10)"},
  };
  for (auto const& c : cases) {
    // The capture goes on collecting; without this the size check would fail from the second case
    // on.
    main_.clear();
    c.call(*log_);
    auto const t = main_.texts();
    ASSERT_EQ(t.size(), 1u);
    std::string const title(c.title);
    // The padding and one blank make the title end in column 118: for THROWING 109 + 1 + 8.
    std::string const pad(117 - title.size(), ' ');
    std::string const expectTail = "\n" + pad + " " + title + "\n" + pad + " " +
                                   std::string(title.size(), '=') + "\n" + c.text + "\n" +
                                   std::string(117, '-') + " \n\n";
    // Tested first because the subtraction in the next check is unsigned and would wrap for a
    // shorter record.
    ASSERT_GT(t[0].size(), expectTail.size());
    EXPECT_EQ(t[0].substr(t[0].size() - expectTail.size()), expectTail) << t[0];
    EXPECT_NE(t[0].find("[ZEK][" + title + "]\n"), std::string::npos);
  }
}

TEST_F(LogCall, FramedRecordWithHeadFootAndTail) {
  zek::writeLog(*log_, "HEAD", "T", "body", "FOOT", "TAIL");
  zek::writeLog(*log_, nullptr, nullptr, "bare", nullptr, nullptr);
  auto const t = main_.texts();
  ASSERT_EQ(t.size(), 2u);
  auto const l = lines(t[0]);
  ASSERT_EQ(l.size(), 9u) << t[0];
  EXPECT_EQ(l[1].substr(0, 6), "HEAD -");
  EXPECT_EQ(l[1].size(), 118u);
  EXPECT_EQ(l[4], "body");
  // The underscores are as many as the foot's letters, and both lines end in column 118.
  EXPECT_EQ(l[5], std::string(113, ' ') + " ____");
  EXPECT_EQ(l[6], std::string(113, ' ') + " FOOT");
  // The tail takes its place from the dashes: 113 + 1 + 4 = 118, against 117 dashes and a blank
  // when it is empty.
  EXPECT_EQ(l[7], std::string(113, '-') + " TAIL");
  // With null for the four frame texts there is no frame and no leading line feed, just the body
  // and two line feeds.
  EXPECT_EQ(t[1], "bare\n\n");
}

TEST_F(LogCall, LongHeadTextKeepsItsLast117Characters) {
  std::string const title(130, 'T');
  zek::writeLog(*log_, "", title.c_str(), "x", "", "");
  auto const l = lines(main_.texts().at(0));
  // The closing bracket belongs to the text that is cut, so 116 T and "]" make up its last 117
  // characters, and no dashes are left. The title line has no bracket and keeps 117 T.
  EXPECT_EQ(l[1], " " + std::string(117 - 1, 'T') + "]");
  EXPECT_EQ(l[2], " " + std::string(117, 'T'));
}

TEST_F(LogCall, EntryLine) {
  std::string const a(20, 'a');
  zek::writeEntryLog(*log_, a.c_str(), "TEST", "done", '_');
  std::string const longB(100, 'b');
  zek::writeEntryLog(*log_, a.c_str(), longB.c_str(), "end", '_');
  zek::writeEntryLog(*log_, a.c_str(), longB.c_str(), "", '.');
  auto const t = main_.texts();
  ASSERT_EQ(t.size(), 3u);
  // 20 + 6 characters at the left and 5 at the right leave 118 - 31 = 87 for the fill; the line
  // feed makes 119.
  EXPECT_EQ(t[0], a + " TEST " + std::string(118 - 26 - 5, '_') + " done\n");
  EXPECT_EQ(t[0].size(), 119u);
  // Too long for the line: the pieces joined by blanks.
  EXPECT_EQ(t[1], a + " " + longB + " end\n");
  // An empty end text adds no blank at the end, and the fill character does not appear once the
  // pieces exceed the line.
  EXPECT_EQ(t[2], a + " " + longB + "\n");
}

TEST_F(LogCall, ReportMacrosGoToTheDefaultLogger) {
  zek::pml::stream off{zek::istr("cfg(traceLogOn(0))")};
  log_->codec(off);  // other tests may have left trace records on
  log_->debugOn(false);
  // Counts how often the message is built: a record that is switched off must not evaluate its
  // text.
  int evaluated = 0;
  auto msg = [&] {
    ++evaluated;
    return std::string("built");
  };
  ZEK_LOG_DEBUG_AT("zek::T::f", "T.CAT", msg());
  ZEK_LOG_TRACE_AT("zek::T::f", msg());
  EXPECT_EQ(evaluated, 0);
  log_->debugOn(true);
  // A debug record needs both switches, debugOn and its category. T.OTHER has not been switched on
  // here and trace records are off, so one of the next three calls builds its text.
  log_->logOn("T.CAT", true);
  ZEK_LOG_DEBUG_AT("zek::T::f", "T.CAT", msg());
  ZEK_LOG_DEBUG_AT("zek::T::f", "T.OTHER", msg());
  ZEK_LOG_TRACE_AT("zek::T::f", msg());  // traceLogOn is off
  EXPECT_EQ(evaluated, 1);
  log_->logOn("T.CAT", false);
  ZEK_LOG_DEBUG_AT("zek::T::f", "T.CAT", msg());
  log_->debugOn(false);
  EXPECT_EQ(evaluated, 1);
  auto const d = debug_.texts();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(std::regex_match(d[0], std::regex(P + R"(\[ZEK\]\[T\.CAT\]\[zek::T::f\] built\n)")))
      << d[0];

  // debugOn is off by now and these four still write. Information and notice give one line,
  // warning and error the framed record with cause and position.
  ZEK_LOG_INFO_AT("zek::T::f", "info text");
  ZEK_LOG_NOTICE_AT("zek::T::f", std::string("notice text"));
  ZEK_LOG_WARNING_AT("zek::T::f", "warn text");
  ZEK_LOG_ERROR_AT("zek::T::f", "error text");
  auto const m = main_.texts();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_TRUE(std::regex_match(m[0], std::regex(P + R"(\[ZEK\]\[INFO\] info text\n)")));
  EXPECT_TRUE(std::regex_match(m[1], std::regex(P + R"(\[ZEK\]\[NOTICE\] notice text\n)")));
  EXPECT_NE(m[2].find("[ZEK][<WARNING>]\n"), std::string::npos);
  // The compared text stops at "(" because the line number after it would move with edits to this
  // test.
  EXPECT_NE(m[2].find("     CAUSE: warn text\n        AT: zek::T::f("), std::string::npos);
  EXPECT_NE(m[3].find("     CAUSE: error text\n"), std::string::npos);
}

TEST_F(LogCall, DebugSiteGatesFollowSwitchChangesAndVaryingCategories) {
  int evaluated = 0;
  auto site = [&](char const* cat) {
    // The inner parentheses keep the comma from ending the macro argument; the expression counts
    // one evaluation and yields "m".
    ZEK_LOG_DEBUG_AT("zek::T::g", cat, (++evaluated, "m"));  // one site, several categories
  };
  log_->debugOn(true);
  log_->logOn("G.ON", true);
  log_->logOn("G.OFF", false);
  // G.ON comes three times and counts three; G.OFF is off and G.NONE is not set here. A result
  // kept for the site regardless of category would let the first G.ON open all five calls.
  for (char const* cat : {"G.ON", "G.OFF", "G.ON", "G.NONE", "G.ON"}) site(cat);
  EXPECT_EQ(evaluated, 3);
  // A change made on another thread is seen by the next test here.
  std::thread([&] { log_->logOn("G.OFF", true); }).join();
  // The join() puts the change before this call, so the new setting must already hold here.
  site("G.OFF");
  EXPECT_EQ(evaluated, 4);
  std::thread([&] { log_->debugOn(false); }).join();
  // debugOn(false) outweighs the category, which is still on.
  site("G.ON");
  EXPECT_EQ(evaluated, 4);
  EXPECT_EQ(debug_.texts().size(), 4u);
}

// On a simple thread the prefix has braces and the thread's name follows.
class Worker : public zek::SimpleThread {
 public:
  // The name "rec::worker" appears as {rec.worker} in the records. The logger is held by reference
  // and must outlive the thread.
  explicit Worker(zek::logger& l) : SimpleThread(nullptr, "rec::worker"), log_(l) {}

 protected:
  // Writes one record of each layout, the framed one last, since the test waits for that text and
  // may then expect the other two. Returning false ends the loop after one turn.
  bool onLoop() override {
    zek::writeDebugLog(log_, "x", 1, "f", "on a simple thread", "TRACE");
    zek::writeInfoLog(log_, "x", 2, "f", "info on a simple thread", "INFO");
    zek::writeErrorLog(log_, "x", 3, "f", "error on a simple thread", "<ERROR>");
    return false;
  }

 private:
  zek::logger& log_;
};

TEST_F(LogCall, SimpleThreadRecordsCarryTheThreadName) {
  // The worker's texts: these replace the fixture's captures.
  LogCapture anyMain(*log_, LogCapture::kMain), anyDebug(*log_, LogCapture::kDebug);
  // These names hide the fixture's members, which take the test's own thread and would miss the
  // worker's records.
  LogCapture& main_ = anyMain;
  LogCapture& debug_ = anyDebug;
  zek::Handle<Worker> w(new Worker(*log_));
  w->start();
  // The thread ends its loop itself after one turn.
  for (int i = 0; i < 400 && main_.all().find("error on a simple") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The wait gives up after 400 turns of 5 ms, about two seconds; a missing record then fails the
  // checks below instead of hanging the test.
  w->stop();
  std::string const Pb = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\{\d+\. *\d+\})";
  auto const d = debug_.texts();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      d[0], std::regex(Pb + R"(\[ZEK\]\[TRACE\]\{rec\.worker\}\[f\] on a simple thread\n)")))
      << d[0];
  bool info = false, framed = false;
  // Records are looked up here and not counted, since this capture is not limited to one thread
  // and may hold more than the worker's two.
  for (auto const& t : main_.texts()) {
    if (std::regex_match(
            t, std::regex(Pb + R"(\[ZEK\]\[INFO\]\{rec\.worker\} info on a simple thread\n)")))
      info = true;
    if (t.find("error on a simple thread") != std::string::npos) {
      auto const l = lines(t);
      ASSERT_GE(l.size(), 2u);
      // The thread name makes the text longer and the dashes fewer; the width stays 118.
      EXPECT_EQ(l[1].size(), 118u);
      EXPECT_TRUE(
          std::regex_match(l[1], std::regex("-+ " + Pb + R"(\[ZEK\]\[<ERROR>\]\{rec\.worker\})")))
          << l[1];
      framed = true;
    }
  }
  EXPECT_TRUE(info);
  EXPECT_TRUE(framed);
}

struct Thrown {
  // Takes the position and text that ZEK_THROW_MSG_AT passes to the exception's constructor, and
  // keeps the text alone.
  Thrown(char const*, unsigned int, char const*, char const* text) : what(text) {}
  std::string what;
};

TEST_F(LogCall, ReportAndThrowWritesTheThrowingRecord) {
  try {
    ZEK_THROW_MSG_AT("zek::T::g", Thrown, "bad input");
    FAIL();
  } catch (Thrown const& e) {
    // The macro puts the type's name before the text, in the exception as in the CAUSE line of the
    // record.
    EXPECT_EQ(e.what, "Thrown: bad input");
  }
  auto const m = main_.texts();
  // Reporting is part of the throw; catching the exception must not add a second record.
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].find("[ZEK][THROWING]\n"), std::string::npos) << m[0];
  EXPECT_NE(m[0].find("     CAUSE: Thrown: bad input\n        AT: zek::T::g(log_call_test.cpp:"),
            std::string::npos)
      << m[0];
}

}  // namespace
