// Levels and sinks: the threshold of the information, notice, warning and
// error records, the sinks of the application, and the library's standard
// error, system log and journal sinks.
#include "zek/log/log_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "log_fixture.h"
#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/log_format.h"
#include "zek/log/logger.h"
#include "zek/log/logger_callback.h"
#include "zek/os/system_log.h"

namespace {

using zek::logger;
using zek::LogLevel;
using zek_test::readFile;
using zek_test::ScratchDir;

// An argument that counts how often it is formatted.
struct Counted {
  int* n;
};
std::ostream& operator<<(std::ostream& os, Counted const& c) {
  ++*c.n;
  return os << "arg";
}
Counted counted(int& evaluations, int& made) {
  ++made;
  return Counted{&evaluations};
}

// Copies of what a sink received.
struct Seen {
  LogLevel level;
  std::string logger, text, file, function;
  unsigned line;
  bool debug;
};
struct Recorder : zek::LogSink {
  std::mutex m;
  std::vector<Seen> seen;
  void onRecord(zek::LogRecord const& r) override {
    std::lock_guard<std::mutex> g(m);
    seen.push_back({r.level, std::string(r.logger.data(), r.logger.size()),
                    std::string(r.text.data(), r.text.size()), r.file ? r.file : "",
                    r.function ? r.function : "", r.line, r.debug});
  }
};

logger& named(char const* name, ScratchDir const& dir) {
  logger& l = zek::logger_factory::instance(name);
  l.filename(zek::istr(dir.file(std::string(name) + ".log")));
  return l;
}

// A named logger outlives its test: at the end of the test's scope (before
// its scratch directory goes) it is written out and pointed at the null
// device, so that its later writes (the timer's, the one at exit) do not
// make the directory again.
struct Parked {
  explicit Parked(logger& l) : l_(l) {}
  ~Parked() {
    l_.flush();
    l_.filename(zek::istr("/dev/null"));
  }
  logger& l_;
};

// The function name the sites of site() give their records.
char const* g_siteFunction = nullptr;

// Writes one record of the level through its formatted site.
void site(logger& l, LogLevel level, int& evaluations, int& made) {
  g_siteFunction = ZEK_FUNC;
  switch (level) {
    case LogLevel::info:
      ZEK_LOGF_INFO(l, "i {}", counted(evaluations, made));
      break;
    case LogLevel::notice:
      ZEK_LOGF_NOTICE(l, "n {}", counted(evaluations, made));
      break;
    case LogLevel::warning:
      ZEK_LOGF_WARNING(l, "w {}", counted(evaluations, made));
      break;
    default:
      ZEK_LOGF_ERROR(l, "e {}", counted(evaluations, made));
      break;
  }
}

// Every threshold against every level: a record below it reaches no file
// and no sink, and its site evaluates no argument.
TEST(LogLevels, ThresholdHoldsBackLowerRecordsWithoutEvaluatingArguments) {
  LogLevel const levels[] = {LogLevel::info, LogLevel::notice, LogLevel::warning, LogLevel::error};
  char const* const marks[] = {"[INFO]", "[NOTICE]", "[<WARNING>]", "[<ERROR>]"};
  ScratchDir dir;
  logger& l = named("LEVELS.T", dir);
  Parked parked(l);
  EXPECT_EQ(l.minLevel(), LogLevel::info);  // the default writes everything
  Recorder sink;
  l.addSink(&sink);
  for (LogLevel min : levels) {
    l.minLevel(min);
    for (int i = 0; i < 4; ++i) {
      std::size_t const before = readFile(l.filename()).size();
      sink.seen.clear();
      int evaluations = 0, made = 0;
      site(l, levels[i], evaluations, made);
      // The plain log-call function is held back as well.
      zek::writeInfoLog(l, __FILE__, __LINE__, "f", "plain",
                        levels[i] == LogLevel::notice ? "NOTICE" : "INFO");
      bool const on = levels[i] >= min;
      std::string const added = readFile(l.filename()).substr(before);
      SCOPED_TRACE(std::string(zek::logLevelName(min)) + " / " + zek::logLevelName(levels[i]));
      EXPECT_EQ(made, on ? 1 : 0);
      EXPECT_EQ(evaluations, on ? 1 : 0);
      EXPECT_EQ(added.find(marks[i]) != std::string::npos, on) << added;
      bool const plainOn =
          (levels[i] == LogLevel::notice ? LogLevel::notice : LogLevel::info) >= min;
      EXPECT_EQ(added.find(" plain\n") != std::string::npos, plainOn) << added;
      EXPECT_EQ(sink.seen.size(), static_cast<std::size_t>(on) + plainOn);
    }
  }
  // Out-of-range levels are taken to the nearest of the four.
  l.minLevel(LogLevel::debug);
  EXPECT_EQ(l.minLevel(), LogLevel::info);
  l.minLevel(LogLevel::none);
  EXPECT_EQ(l.minLevel(), LogLevel::error);
  l.minLevel(LogLevel::info);
  l.removeSink(&sink);
}

// A sink of the application receives each kind of record with its level,
// the logger's name, the file's bytes and the site where the record has one;
// the callback keeps receiving the texts alone.
TEST(LogSinks, ApplicationSinkGetsLevelNameTextAndSite) {
  ScratchDir dir;
  logger& l = named("SINKS.T", dir);
  Parked parked(l);
  l.useDebugLogfile(false);  // debug records share the main file
  l.debugOn(true);
  l.logOn("SINKS.CAT", true);
  struct Texts : zek::LoggerCallback {
    std::string all;
    void onLog(zek::istr const& t) override { all.append(t.data(), t.size()); }
  } callback;
  l.setCallback(&callback);
  Recorder sink;
  l.addSink(&sink);
  l.addSink(&sink);  // once only

  unsigned const infoLine = __LINE__ + 1;
  ZEK_LOGF_INFO(l, "info {}", 1);
  unsigned const errorLine = __LINE__ + 1;
  ZEK_LOGF_ERROR(l, "error {}\nsecond line", 2);
  zek::writeDebugLog(l, "d.cpp", 7, "dfunc", "debug", "SINKS.CAT");
  ZEK_LOGF_DEBUG(l, "SINKS.CAT", "formatted debug {}", 3);
  zek::writeDataLog(l, "x.cpp", 1, "f", "data");
  l.write("raw\n");
  l.flush();

  std::string const here = ZEK_FUNC;
  struct Expect {
    LogLevel level;
    char const* contains;
    char const* file;
    unsigned line;
    std::string function;
  } const expect[] = {
      {LogLevel::info, "[INFO] info 1\n", __FILE__, infoLine, here},
      {LogLevel::error, "     CAUSE: error 2\nsecond line", __FILE__, errorLine, here},
      {LogLevel::debug, "[SINKS.CAT][dfunc] debug\n", "d.cpp", 7, "dfunc"},
      {LogLevel::debug, "] formatted debug 3\n", "", 0, here},
      {LogLevel::none, "data\n", "", 0, ""},
      {LogLevel::none, "raw\n", "", 0, ""},
  };
  ASSERT_EQ(sink.seen.size(), std::size(expect));
  std::string all;
  for (std::size_t i = 0; i < std::size(expect); ++i) {
    Seen const& s = sink.seen[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.level, expect[i].level);
    EXPECT_EQ(s.logger, "SINKS.T");
    EXPECT_NE(s.text.find(expect[i].contains), std::string::npos) << s.text;
    EXPECT_EQ(s.file, expect[i].file);
    EXPECT_EQ(s.line, expect[i].line);
    EXPECT_EQ(s.function, expect[i].function);
    all += s.text;
  }
  // The sinks see exactly the file's bytes, and so does the callback.
  EXPECT_EQ(readFile(l.filename()), all);
  EXPECT_EQ(callback.all, all);

  l.removeSink(&sink);
  l.write("after\n");
  EXPECT_EQ(sink.seen.size(), std::size(expect));
  l.setCallback(nullptr);
  l.debugOn(false);
}

// A sink that removes itself, and adds another, from inside its own call:
// the list being walked stays valid, and the changes hold from the next
// record on.
TEST(LogSinks, SinkThatChangesTheSinksFromItsCall) {
  ScratchDir dir;
  logger& l = named("SINKS.SELF", dir);
  Parked parked(l);
  Recorder later;
  struct Once : zek::LogSink {
    logger* l;
    zek::LogSink* next;
    int calls = 0;
    void onRecord(zek::LogRecord const&) override {
      ++calls;
      l->removeSink(this);
      l->addSink(next);
    }
  } once;
  once.l = &l;
  once.next = &later;
  Recorder before;
  l.addSink(&once);
  l.addSink(&before);  // after once in the list: walked after the change
  l.write("first\n");
  l.write("second\n");
  EXPECT_EQ(once.calls, 1);
  ASSERT_EQ(before.seen.size(), 2u);
  ASSERT_EQ(later.seen.size(), 1u);
  EXPECT_EQ(later.seen[0].text, "second\n");
  l.removeSink(&before);
  l.removeSink(&later);
}

// The standard-error sink: the record's bytes as they are on a file or pipe;
// on a terminal coloured by level (information and plain texts as they
// are), and never with NO_COLOR set.
TEST(LogSinks, StandardErrorIsColouredOnlyOnATerminalWithoutNoColor) {
  ScratchDir dir;
  logger& l = named("STDERR.T", dir);
  Parked parked(l);
  l.stderrOn(true);
  std::string const file = l.filename();
  {
    zek_test::StderrCapture err;
    ZEK_LOGF_WARNING(l, "to a file {}", 1);
    ZEK_LOGF_INFO(l, "plain {}", 2);
    EXPECT_EQ(err.text(), readFile(file));
  }
  int const master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    l.stderrOn(false);
    GTEST_SKIP() << "no pseudo-terminal";
  }
  int const slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  auto onTerminal = [&](LogLevel level) {
    {
      zek_test::StderrCapture err(slave);
      if (level == LogLevel::error)
        ZEK_LOGF_ERROR(l, "red");
      else if (level == LogLevel::warning)
        ZEK_LOGF_WARNING(l, "yellow");
      else if (level == LogLevel::notice)
        ZEK_LOGF_NOTICE(l, "cyan");
      else
        ZEK_LOGF_INFO(l, "plain");
    }
    std::string got;
    char buf[8192];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // Until the terminal has been quiet for 20 ms after the record (2 s at
    // most).
    for (int i = 0, quiet = 0; i < 2000 && quiet < 20; ++i) {
      ssize_t const n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
        quiet = 0;
        continue;
      }
      if (!got.empty()) ++quiet;
      ::usleep(1000);
    }
    return got;
  };
  struct Case {
    LogLevel level;
    char const* colour;
  } const cases[] = {{LogLevel::error, "\033[31m"},
                     {LogLevel::warning, "\033[33m"},
                     {LogLevel::notice, "\033[36m"},
                     {LogLevel::info, nullptr}};
  char const* const noColor = std::getenv("NO_COLOR");
  std::string const savedNoColor = noColor ? noColor : "";
  for (bool disabled : {false, true}) {
    if (disabled)
      ::setenv("NO_COLOR", "1", 1);
    else
      ::unsetenv("NO_COLOR");
    for (Case const& c : cases) {
      std::string const got = onTerminal(c.level);
      SCOPED_TRACE(std::string(zek::logLevelName(c.level)) + (disabled ? " NO_COLOR" : ""));
      bool const coloured = c.colour && !disabled;
      EXPECT_EQ(got.find("\033["), coloured ? 0u : std::string::npos) << got;
      if (coloured) {
        EXPECT_EQ(got.compare(0, std::strlen(c.colour), c.colour), 0) << got;
        // The reset comes before the record's last line end (the terminal
        // turns "\n" into "\r\n").
        EXPECT_NE(got.find("\033[0m\r\n"), std::string::npos) << got;
        EXPECT_EQ(got.find("\033[0m"), got.size() - 6) << got;
      }
    }
  }
  if (noColor)
    ::setenv("NO_COLOR", savedNoColor.c_str(), 1);
  else
    ::unsetenv("NO_COLOR");
  ::close(slave);
  ::close(master);
  l.stderrOn(false);
}

// What the system log and the journal would receive, through the platform's
// seam (a running syslog daemon or journald is not needed).
struct SystemLogCall {
  zek::os::SystemLogTarget target;
  int priority;
  std::string level, message, logger, file, function;
  unsigned line;
};
std::mutex g_callsLock;
std::vector<SystemLogCall> g_calls;
void recordSystemLog(zek::os::SystemLogTarget target, zek::os::SystemLogEntry const& e) {
  std::lock_guard<std::mutex> g(g_callsLock);
  g_calls.push_back({target, e.priority, e.level, std::string(e.message, e.messageSize),
                     std::string(e.logger, e.loggerSize), e.file ? e.file : "",
                     e.function ? e.function : "", e.line});
}

TEST(LogSinks, SystemLogAndJournalGetOneEntryPerRecordWithItsFields) {
  ScratchDir dir;
  logger& l = named("SYSLOG.T", dir);
  Parked parked(l);
  zek::os::SystemLogWriter const old = zek::os::replaceSystemLogWriter(&recordSystemLog);
  g_calls.clear();
  zek::os::SystemLogTarget const journal = zek::os::journalBuilt()
                                               ? zek::os::SystemLogTarget::journal
                                               : zek::os::SystemLogTarget::syslog;
  struct Case {
    bool syslog, journal;
    LogLevel level;
    int priority;
    char const* levelName;
  } const cases[] = {
      {true, false, LogLevel::info, LOG_INFO, "info"},
      {false, true, LogLevel::notice, LOG_NOTICE, "notice"},
      {true, true, LogLevel::warning, LOG_WARNING, "warning"},
      {false, true, LogLevel::error, LOG_ERR, "error"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.levelName);
    g_calls.clear();
    l.syslogOn(c.syslog);
    l.journalOn(c.journal);
    int evaluations = 0, made = 0;
    site(l, c.level, evaluations, made);
    ASSERT_EQ(g_calls.size(), static_cast<std::size_t>(c.syslog) + c.journal);
    for (std::size_t i = 0; i < g_calls.size(); ++i) {
      SystemLogCall const& s = g_calls[i];
      EXPECT_EQ(s.target, c.syslog && i == 0 ? zek::os::SystemLogTarget::syslog : journal);
      EXPECT_EQ(s.priority, c.priority);
      EXPECT_EQ(s.level, c.levelName);
      EXPECT_EQ(s.logger, "SYSLOG.T");
      EXPECT_EQ(s.file, __FILE__);
      EXPECT_GT(s.line, 0u);
      EXPECT_EQ(s.function, g_siteFunction);
      // One entry holds the whole record, its lines together, without the
      // line ends around it.
      EXPECT_NE(s.message.find(" arg"), std::string::npos) << s.message;
      EXPECT_NE(s.message.front(), '\n');
      EXPECT_NE(s.message.back(), '\n');
      if (c.level >= LogLevel::warning) {
        EXPECT_NE(s.message.find("CALL STACK: "), std::string::npos) << s.message;
        EXPECT_NE(s.message.find('\n'), std::string::npos);
      }
    }
  }
  l.syslogOn(false);
  l.journalOn(false);
  g_calls.clear();
  ZEK_LOGF_ERROR(l, "off");
  EXPECT_TRUE(g_calls.empty());
  zek::os::replaceSystemLogWriter(old);
}

}  // namespace
