// The configuration file and the logger's settings binding (codec, reload).
#include "zek/log/config_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "log_fixture.h"
#include "zek/log/dumper.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/pml/pml_error.h"

namespace {

using zek_test::ScratchDir;

// The flags debugOn, traceLogOn and consoleOn start at 0 in a new logger, so a file that was not
// read shows up in the checks. The appLogs map holds one name switched on and one switched off.
char const* const kExample =
    "cfg(\n"
    "  enable(1)\n"
    "  log(\n"
    "    debugOn(1)\n"
    "    traceLogOn(1)\n"
    "    filename(app.log)\n"
    "    filenameDebug(app.debug.log)\n"
    "    appLogs:map(TIMER.DEBUG(1) TIMER.TRACE(0))\n"
    "    consoleOn(1)\n"
    "  )\n"
    ")\n";

// Replaces what the file held, so a test can rewrite one name several times. Binary mode and the
// string's own length keep the bytes as given, a NUL included, and the stream closes on return,
// before a reader opens the file.
void writeText(std::string const& name, std::string const& text) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f << text;
}

// Points RDN_CLI_CFG_FILE at a file for the scope.
class CfgEnv {
 public:
  // The destructor unsets the variable and does not bring back an earlier value, so these scopes
  // must not be nested.
  explicit CfgEnv(std::string const& file) { ::setenv("RDN_CLI_CFG_FILE", file.c_str(), 1); }
  ~CfgEnv() { ::unsetenv("RDN_CLI_CFG_FILE"); }
};

TEST(ConfigFile, ExampleFileSetsWhatItSays) {
  ScratchDir dir;
  std::string const file = dir.file("cfg.pml");
  writeText(file, kExample);
  zek::ConfigFile cf{zek::istr(file)};
  EXPECT_FALSE(cf.empty());
  EXPECT_TRUE(cf.enabled());

  zek::logger l;
  // The name is passed directly, so this test does not depend on the environment variable.
  l.reload(zek::istr(file));
  EXPECT_TRUE(l.debugOn());
  EXPECT_TRUE(l.traceLogOn());
  // traceOn and traceLogOn are separate flags, and the file sets only the second.
  EXPECT_FALSE(l.traceOn());
  EXPECT_EQ(l.filename(), "app.log");
  EXPECT_EQ(l.debugFilename(), "app.debug.log");
  EXPECT_TRUE(l.logOn("TIMER.DEBUG"));
  EXPECT_TRUE(l.logOff("TIMER.TRACE"));
  // A name that the map does not hold does not count as switched off; only an entry with 0 does.
  EXPECT_FALSE(l.logOff("OTHER"));
  EXPECT_TRUE(l.consoleOn());
  // Untouched keys keep their values.
  EXPECT_TRUE(l.useLogfile());
  EXPECT_TRUE(l.dataLogOn());
}

TEST(ConfigFile, EnvironmentSelectsTheFileAndEveryLoggerReadsIt) {
  ScratchDir dir;
  std::string const file = dir.file("env.pml");
  writeText(file, kExample);
  {
    // The variable has to be set before the lookups below, because a logger from the factory reads
    // the file at its first lookup. The names must therefore not have been used earlier in the
    // same program.
    CfgEnv env(file);
    EXPECT_EQ(zek::ConfigFile().name(), file);
    zek::logger& a = zek::logger_factory::instance("CFG.ENV.A");
    zek::logger& b = zek::logger_factory::instance("CFG.ENV.B");
    EXPECT_NE(&a, &b);
    for (zek::logger* l : {&a, &b}) {
      EXPECT_TRUE(l->debugOn());
      EXPECT_TRUE(l->logOn("TIMER.DEBUG"));
      EXPECT_EQ(l->filename(), "app.log");
    }
    EXPECT_EQ(a.id(), "CFG.ENV.A");
    // The file switched console output on, and the factory's loggers stay around after this test,
    // so it is switched off again.
    a.consoleOn(false);
    b.consoleOn(false);
  }
  EXPECT_EQ(zek::ConfigFile().name(), "p2p_config.pml");
}

TEST(ConfigFile, DisabledFileChangesNothingButStillDumps) {
  ScratchDir dir;
  std::string const file = dir.file("off.pml");
  // Three ways of not being enabled: a 0, no key at all, and a value that is not a number.
  for (char const* enable : {"enable(0)", "", "enable(x)"}) {
    writeText(file, std::string("cfg(") + enable + " log(debugOn(1) filename(off.log)))");
    zek::ConfigFile cf{zek::istr(file)};
    EXPECT_FALSE(cf.enabled()) << enable;
    // The settings view is empty although the file has a log section; only the dump below still
    // shows the text.
    EXPECT_TRUE(cf.mps().unit().empty());
    zek::logger l;
    l.reload(zek::istr(file));
    EXPECT_FALSE(l.debugOn()) << enable;
    EXPECT_EQ(l.filename(), "");
    zek::dumper d;
    cf.dump(d);
    // rfind with start position 0 can match only at index 0, so this checks that the dump begins
    // with the text.
    EXPECT_EQ(d.str().rfind("@zek::ConfigFile {\n    config_ = \"" + file + "\"\n    mps = \"", 0),
              0u)
        << d.str();
    EXPECT_NE(d.str().find("off.log"), std::string::npos) << d.str();
  }
}

TEST(ConfigFile, MissingFileAndMissingSectionChangeNothing) {
  ScratchDir dir;
  zek::ConfigFile missing{zek::istr(dir.file("none.pml"))};
  EXPECT_FALSE(missing.enabled());
  EXPECT_TRUE(missing.mps().unit().empty());
  std::string const file = dir.file("nolog.pml");
  // The file is enabled but has no log section. The debugOn(1) in another section must not reach
  // the logger.
  writeText(file, "cfg(enable(1) other(debugOn(1)))");
  zek::logger l;
  l.reload(zek::istr(dir.file("none.pml")));
  l.reload(zek::istr(file));
  EXPECT_FALSE(l.debugOn());
}

TEST(ConfigFile, EmptyFileNameKeepsANameSetEarlier) {
  ScratchDir dir;
  std::string const file = dir.file("keep.pml");
  writeText(file,
            "cfg(enable(1) log(filename() filenameDebug() maxNumofMsg(abc) maxCacheSize(7)))");
  zek::logger l;
  // Setting the name by this call also derives the debug name, keep.debug.log, which the checks
  // below rely on.
  l.filename("keep.log");
  l.reload(zek::istr(file));
  EXPECT_EQ(l.filename(), "keep.log");
  EXPECT_EQ(l.debugFilename(), "keep.debug.log");
  // A value that does not parse leaves the member; one that does is set.
  std::ostringstream os;
  os << l;
  EXPECT_NE(os.str().find("maxNumofMsg_ = 100"), std::string::npos);
  EXPECT_NE(os.str().find("maxCacheSize_ = 7"), std::string::npos);

  // Reading "filename" does not derive the debug name.
  writeText(file, "cfg(enable(1) log(filename(new.log)))");
  // The same logger is reloaded, so the debug name still comes from the call at the start: new.log
  // is taken, keep.debug.log stays.
  l.reload(zek::istr(file));
  EXPECT_EQ(l.filename(), "new.log");
  EXPECT_EQ(l.debugFilename(), "keep.debug.log");
}

TEST(ConfigFile, CodecWritesTheKeysInOrderAndReadsThemBack) {
  // Many settings are moved away from their starting values, so that reading them back into a new
  // logger proves something. TIMER.DEBUG is added before A.B, yet the map is expected in name
  // order.
  zek::logger a;
  a.debugOn(true);
  a.logOn("TIMER.DEBUG", true);
  a.logOn("A.B", false);
  a.msgOn("M", true);
  a.filename("x.log");
  a.setMaxNumofMsg(5);
  a.asyncWriteOut(true);
  a.minLevel(zek::LogLevel::warning);
  a.journalOn(true);
  a.setMaxFileSize(5000);
  a.backupCount(3);
  zek::pml::stream out;
  // One codec serves both directions: a stream made without text is written to, and one made from
  // text, as further down, is read.
  a.codec(out);
  std::string const text = out.str();
  // The order is part of the format, as the joined text is compared whole and without separators.
  // A new, moved or renamed key has to be changed here too.
  char const* const keys[] = {"debugOn(1)",
                              "traceOn(0)",
                              "dataLogOn(1)",
                              "debugLogOn(1)",
                              "traceLogOn(0)",
                              "diagLogOn(0)",
                              "cmdLogOn(0)",
                              "commLogOn(0)",
                              "hbLogOn(0)",
                              "appLogOn(1)",
                              "appLogs:map(A.B(0)TIMER.DEBUG(1))",
                              "msgLogOn(0)",
                              "msgLogs:map(M(1))",
                              "useLogfile(1)",
                              "filename(x.log)",
                              "useDebugLogfile(1)",
                              "filenameDebug(x.debug.log)",
                              "maxNumofMsg(5)",
                              "maxCacheSize(32768)",
                              "consoleOn(0)",
                              "mlcOn(0)",
                              "asyncWriteOut(1)",
                              "minLevel(warning)",
                              "stderrOn(0)",
                              "syslogOn(0)",
                              "journalOn(1)",
                              "maxFileSize(5000)",
                              "backupCount(3)"};
  std::string expected = "(";
  for (char const* k : keys) expected += k;
  expected += ")";
  EXPECT_EQ(text, expected);

  // The codec writes only the parenthesised list, so a unit name has to be put in front before the
  // text can be parsed.
  zek::pml::stream in{zek::istr("cfg" + text)};
  zek::logger b;
  b.codec(in);
  std::ostringstream da, db;
  da << a;
  db << b;
  // Cuts the printed logger before its cache part, leaving the settings to compare. The leading
  // blanks in the search text keep it from matching inside maxCacheSize_. Without a match, find
  // gives npos and the whole text stays.
  auto settings = [](std::string const& s) { return s.substr(0, s.find("    cache_")); };
  EXPECT_EQ(settings(da.str()), settings(db.str()));
  // Asked of the second logger directly, so these keys are checked even where the printed form
  // would not show a difference.
  EXPECT_TRUE(b.asyncWriteOut());
  EXPECT_EQ(b.minLevel(), zek::LogLevel::warning);
  EXPECT_TRUE(b.journalOn());
  EXPECT_FALSE(b.stderrOn());
  EXPECT_EQ(b.maxFileSize(), 5000u);
  EXPECT_EQ(b.backupCount(), 3u);
}

// The level, sink and rotation keys as a configuration file gives them;
// keys left out keep their values, a level that names none is told and
// changes nothing.
TEST(ConfigFile, LevelSinkAndRotationKeysAreRead) {
  // One row is one configuration text with the full state expected afterwards, including the keys
  // it leaves out. For example, the first row sets only level and syslog, so the file size stays
  // 0xA00000 and the backup count 1. It also shows that level names may be upper case.
  struct Case {
    char const* text;
    zek::LogLevel level;
    bool stderrOn, syslogOn;
    unsigned long maxFileSize;
    unsigned backups;
    bool told;
  } const cases[] = {
      {"cfg(minLevel(NOTICE)syslogOn(1))", zek::LogLevel::notice, false, true, 0xA00000UL, 1,
       false},
      {"cfg(minLevel(error)stderrOn(1)maxFileSize(4096)backupCount(4))", zek::LogLevel::error, true,
       false, 4096, 4, false},
      {"cfg(backupCount(0))", zek::LogLevel::info, false, false, 0xA00000UL, 1, false},
      {"cfg(minLevel(loud))", zek::LogLevel::info, false, false, 0xA00000UL, 1, true},
  };
  for (Case const& c : cases) {
    zek::logger l;
    zek::pml::stream in{zek::istr(c.text)};
    // Made anew for each row, so a message from one row cannot count for another.
    zek_test::StderrCapture err;
    l.codec(in);
    std::string const told = err.text();
    EXPECT_EQ(l.minLevel(), c.level) << c.text;
    EXPECT_EQ(l.stderrOn(), c.stderrOn) << c.text;
    EXPECT_EQ(l.syslogOn(), c.syslogOn) << c.text;
    EXPECT_FALSE(l.journalOn()) << c.text;
    EXPECT_EQ(l.maxFileSize(), c.maxFileSize) << c.text;
    // backupCount(0) ends at 1, the same count a logger has when the key is absent.
    EXPECT_EQ(l.backupCount(), c.backups) << c.text;
    // Comparing the two booleans checks both directions: the bad level must be told, and the other
    // rows must not produce that message.
    EXPECT_EQ(told.find("minLevel \"loud\" is not one of") != std::string::npos, c.told)
        << c.text << ": " << told;
  }
}

TEST(ConfigFile, MalformedFilePassesThroughTheFirstLookup) {
  ScratchDir dir;
  std::string const file = dir.file("bad.pml");
  writeText(file, "cfg(enable(1) log(debugOn(1)) log(debugOn(0)))");  // duplicated unit
  CfgEnv env(file);
  // The first lookup reads the file and lets the parser's exception out. The second lookup below
  // succeeds while the variable still names the bad file, so it does not read it again.
  EXPECT_THROW(zek::logger_factory::instance("CFG.BAD"), std::invalid_argument);
  // The logger stays initialised and usable: its name is set (every record
  // shows it) and its once-a-second write-out runs.
  zek::logger& l = zek::logger_factory::instance("CFG.BAD");
  EXPECT_EQ(l.id(), "CFG.BAD");
  // The first log unit says debugOn(1), but nothing from a malformed file is applied.
  EXPECT_FALSE(l.debugOn());
  l.filename(zek::istr(dir.file("bad.log")));
  l.write("waits for the timer\n");
  std::string got;
  // Waits at most 300 times 10 ms, three seconds, which leaves room for the once-a-second
  // write-out. Nothing here asks the logger to write, and close() comes only after the check, so
  // the text must come from the timer.
  for (int i = 0; i < 300 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = zek_test::readFile(dir.file("bad.log"));
  }
  EXPECT_EQ(got, "waits for the timer\n");
  l.close();
}

TEST(ConfigFile, MalformedFileIsReportedWithItsPlace) {
  ScratchDir dir;
  std::string const file = dir.file("where.pml");
  writeText(file, "cfg(\n  enable(1)\n  enable(0)\n)\n");
  // Registered before the file is read, because the record is written while the constructor runs.
  zek_test::LogCapture seen(zek::logger_factory::instance("ZEK"));
  try {
    zek::ConfigFile cf{zek::istr(file)};
    ADD_FAILURE() << "malformed file accepted";
  } catch (zek::pml::pmlParseError const& e) {
    EXPECT_EQ(e.where(), file + ":3:12");
    EXPECT_STREQ(e.what(), "duplicated unit");
  }
  EXPECT_NE(seen.all().find(file + ":3:12: duplicated unit"), std::string::npos) << seen.all();
}

// What a ConfigFile that cannot be read says on standard error: where a
// malformed file is wrong, and that a file beyond the size limit (or a
// device without end) is not read at all.
TEST(ConfigFile, UnreadableFilesAreToldOnStandardErrorWithTheirPlace) {
  ScratchDir dir;
  std::string const bad = dir.file("where.pml"), huge = dir.file("huge.pml");
  writeText(bad, "cfg(\n  enable(1)\n  enable(0)\n)\n");
  {
    std::ofstream f(huge, std::ios::binary);
    f.seekp(static_cast<std::streamoff>(zek::ConfigFile::kMaxConfigBytes));
    f << 'x';  // one byte past the limit, the rest a hole
  }
  // /dev/zero never ends and its reported size is 0, so looking at the size alone would not stop
  // the read; the limit has to hold there too.
  struct Case {
    std::string file, told;
  } const cases[] = {
      {bad, "zek: " + bad + ":3:12: duplicated unit\n"},
      {huge, "zek: " + huge + ": configuration file larger than 64 MiB; not read\n"},
      {"/dev/zero", "zek: /dev/zero: configuration file larger than 64 MiB; not read\n"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.file);
    std::string const errName = dir.file("stderr");
    // Empties the stdio buffer first, so that earlier output goes to the real standard error and
    // not into the file.
    std::fflush(stderr);
    int const saved = ::dup(2);
    // Descriptor 2 itself is redirected, which catches output whether or not it passes through
    // stdio. All rows use the same name, so O_TRUNC removes the previous row's text.
    int const e = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(e, 2);
    ::close(e);
    // The outcome is only noted here and checked once descriptor 2 is back in place.
    bool threw = false;
    try {
      zek::ConfigFile cf{zek::istr(c.file)};
    } catch (std::invalid_argument const&) {
      threw = true;
    }
    // Flushes before the descriptor is restored; text still buffered would otherwise miss the
    // file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_TRUE(threw);
    EXPECT_EQ(zek_test::readFile(errName), c.told);
  }
}

// A settings file that is there but cannot be read gives no settings, as a
// missing one does, and is said once; a missing file is not said.
TEST(ConfigFile, AFileThatCannotBeReadIsSaidOnce) {
  ScratchDir dir;
  std::string const folder = dir.file("folder.pml"), locked = dir.file("locked.pml");
  ::mkdir(folder.c_str(), 0755);
  // Written before the mode is set to 0, since an ordinary user could not open it for writing
  // afterwards.
  writeText(locked, "cfg(enable(1))");
  ::chmod(locked.c_str(), 0);
  // Decides what the second row expects: a user who can read the file regardless of its mode gets
  // no message.
  bool const canReadLocked = ::access(locked.c_str(), R_OK) == 0;  // root reads anything
  struct Case {
    std::string file;
    char const* told;  // "" when nothing is said
  } const cases[] = {
      {folder, "cannot be read (is a directory): its settings are ignored"},
      {locked, canReadLocked ? "" : "cannot be read (Permission denied): its settings are ignored"},
      {dir.file("missing.pml"), ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.file);
    zek_test::LogCapture seen(zek::logger_factory::instance("ZEK"));
    testing::internal::CaptureStderr();
    zek::ConfigFile cf{zek::istr(c.file)};
    // Both objects are made inside one capture, so the exact comparison below fails if the message
    // comes twice.
    zek::ConfigFile again{zek::istr(c.file)};  // every logger reads the file: said once
    std::string const err = testing::internal::GetCapturedStderr();
    // The silent rows stop here. A locked file that could be read after all has enable(1), so the
    // check for the default value below would not fit it.
    if (*c.told == '\0') {
      EXPECT_EQ(err, "");
      continue;
    }
    EXPECT_FALSE(cf.value("enable", false));
    EXPECT_EQ(err, "zek: " + c.file + ": " + c.told + "\n");
    EXPECT_NE(seen.all().find(c.file + ": " + c.told), std::string::npos) << seen.all();
  }
}

// A file the parser reads only in part keeps the parser's result and is
// reported once, with its place, on standard error and as a warning record.
TEST(ConfigFile, FileReadInPartIsReportedOnceWithItsPlace) {
  struct Case {
    std::string text;
    char const* where;  // "" when nothing is said
    char const* what;
  };
  // Places count from 1 and name the character at fault. In the first row column 24 is the
  // parenthesis of glob(*.log), which together with the star opens a comment. In the second the
  // NUL is the 23rd byte, and the explicit length 31 is needed because a plain literal would end
  // there. In the fourth the innermost open parenthesis is named, the one after app at 3:6, not
  // the one after cfg.
  Case const cases[] = {
      {"cfg( enable(1) app(glob(*.log)) log(filename(x.log)) )", ":1:24: ", "unclosed comment"},
      {std::string("cfg(enable(1) log(x(1)\0 y(2)))\n", 31), ":1:23: ", "NUL byte in the text"},
      {"cfg(enable(1) app('x) y(2))", ":1:19: ", "unclosed quote"},
      {"cfg(\n  enable(1)\n  app(x(1)\n", ":3:6: ", "'(' is never closed"},
      {"cfg(enable(1))\nlog(debugOn(1))\n", ":2:1: ", "text after the first unit"},
      {"cfg(enable(1)) stray", ":1:16: ", "text after the last unit"},
      {"cfg(enable(1)))", ":1:15: ", "')' closes no unit"},
      {"cfg(enable(1) (* a note *) app(x(1)))\n", "", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    ScratchDir dir;
    std::string const file = dir.file("part.pml");
    writeText(file, c.text);
    zek_test::LogCapture seen(zek::logger_factory::instance("ZEK"));
    testing::internal::CaptureStderr();
    zek::ConfigFile cf{zek::istr(file)};
    zek::ConfigFile again{zek::istr(file)};  // every logger reads the file: said once
    std::string const err = testing::internal::GetCapturedStderr();
    // The default is false, so true can only come from the part of the file that was parsed.
    EXPECT_TRUE(cf.value("enable", false));  // the parser's result stays
    if (*c.where == '\0') {
      EXPECT_EQ(err, "");
      // Looks for the file's name and not for an empty capture, since other records may reach this
      // logger.
      EXPECT_EQ(seen.all().find(file), std::string::npos) << seen.all();
      continue;
    }
    std::string const want = file + c.where + c.what;
    // Only the start of the line is fixed, so the message may go on after the reason.
    EXPECT_EQ(err.find("zek: " + want), 0u) << err;
    // The first newline must be the last character, which also proves that the second object added
    // no line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
    EXPECT_NE(seen.all().find(want), std::string::npos) << seen.all();
    EXPECT_NE(seen.all().find("WARNING"), std::string::npos) << seen.all();
  }
}

}  // namespace

namespace {

// Five objects share one capture, and the exact comparison allows a single line. The second read
// of the same file, the blank file, the missing file and the enabled one must all stay silent.
TEST(ConfigFile, ADisabledFileWithSettingsIsSaidOnceOnStandardError) {
  ScratchDir dir;
  std::string const off = dir.file("off.pml");
  writeText(off, "cfg(log(debugOn(1)))");
  std::string const blank = dir.file("blank.pml");
  // This file is not enabled either, but it holds no settings that could be ignored, so there is
  // nothing to tell.
  writeText(blank, "  \n");
  std::string const on = dir.file("on.pml");
  writeText(on, "cfg(enable(1))");
  testing::internal::CaptureStderr();
  zek::ConfigFile first{zek::istr(off)};
  zek::ConfigFile second{zek::istr(off)};
  zek::ConfigFile empty{zek::istr(blank)};
  zek::ConfigFile missing{zek::istr(dir.file("none.pml"))};
  zek::ConfigFile enabled{zek::istr(on)};
  std::string const err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "zek: " + off + ": the file has no enable(1): its settings are ignored\n");
  EXPECT_FALSE(first.enabled());
  EXPECT_TRUE(enabled.enabled());
}

}  // namespace
