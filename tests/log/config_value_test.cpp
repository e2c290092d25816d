// The configuration's typed settings by path: value<T>(path, default), the
// boolean words, and one report for a value that cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>

#include "log_fixture.h"
#include "zek/log/config_file.h"
#include "zek/log/logger.h"

namespace {

using zek_test::ScratchDir;

std::string writeCfg(ScratchDir& dir, std::string const& name, std::string const& text) {
  std::string const file = dir.file(name);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  return file;
}

int countOf(std::string const& text, std::string const& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

char const* const kApp =
    "cfg(\n"
    "  enable(true)\n"
    "  app(\n"
    "    workers(8) verbose(TRUE) quiet(false) on(1) off(0)\n"
    "    ratio(0.25) big(4294967296) hex(0x10) neg(-3) dir('/var/lib/app') empty()\n"
    "    dirs((/a) (/b))\n"
    "  )\n"
    ")\n";

TEST(ConfigValue, ReadsEachTypeByPathAndFallsBackToTheDefault) {
  ScratchDir dir;
  zek::ConfigFile cf{zek::istr(writeCfg(dir, "app.pml", kApp))};
  ASSERT_TRUE(cf.enabled());  // "enable(true)"
  testing::internal::CaptureStderr();
  EXPECT_EQ(cf.value("app/workers", 4), 8);
  EXPECT_EQ(cf.value("app/missing", 4), 4);
  EXPECT_EQ(cf.value("app/empty", 4), 4);  // an empty text is no value
  EXPECT_TRUE(cf.value("app/verbose", false));
  EXPECT_FALSE(cf.value("app/quiet", true));
  EXPECT_TRUE(cf.value("app/on", false));
  EXPECT_FALSE(cf.value("app/off", true));
  EXPECT_DOUBLE_EQ(cf.value("app/ratio", 1.0), 0.25);
  EXPECT_EQ(cf.value("app/big", 0LL), 4294967296LL);
  EXPECT_EQ(cf.value("app/big", 0UL), 4294967296UL);
  EXPECT_EQ(cf.value("app/hex", 0), 16);
  EXPECT_EQ(cf.value("app/neg", 0L), -3L);
  EXPECT_EQ(cf.value("app/dir", "/tmp"), "/var/lib/app");
  EXPECT_EQ(cf.value("app/nodir", "/tmp"), "/tmp");
  EXPECT_EQ(cf.value("app/dir", std::string("x")), "/var/lib/app");
  EXPECT_EQ(cf.value("app/dirs[1]", "none"), "/b");  // the tree's path rules
  EXPECT_TRUE(cf.has("app/workers"));
  EXPECT_FALSE(cf.has("app/nothing"));
  // A whole section is not a leaf: the default.
  EXPECT_EQ(cf.value("app", 5), 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ConfigValue, TextsThatDoNotReadGiveTheDefaultAndAreReportedOnce) {
  ScratchDir dir;
  std::string const file = writeCfg(dir, "bad.pml", kApp);
  zek::ConfigFile cf{zek::istr(file)};
  testing::internal::CaptureStderr();
  // Out of range, a sign on an unsigned, a fraction or words for a number,
  // a number other than 0/1 for a boolean.
  EXPECT_EQ(cf.value("app/big", 7), 7);        // 2^32 is no int
  EXPECT_EQ(cf.value("app/neg", 7u), 7u);      // -3 is no unsigned
  EXPECT_EQ(cf.value("app/ratio", 7), 7);      // 0.25 is no int
  EXPECT_EQ(cf.value("app/dir", 7.5), 7.5);    // a path is no number
  EXPECT_TRUE(cf.value("app/workers", true));  // 8 is no boolean
  EXPECT_EQ(cf.value("app/big", 7), 7);        // asked again: no second report
  zek::ConfigFile again{zek::istr(file)};
  EXPECT_EQ(again.value("app/big", 7), 7);  // nor from another reading
  std::string const err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(countOf(err, "\n"), 5) << err;
  EXPECT_EQ(countOf(err, "zek: " + file + ": app/big: cannot read '4294967296' as an int"), 1)
      << err;
  EXPECT_EQ(countOf(err, "app/neg: cannot read '-3' as an unsigned int"), 1) << err;
  EXPECT_EQ(countOf(err, "app/workers: cannot read '8' as a boolean"), 1) << err;
}

TEST(ConfigValue, ADisabledFileGivesEveryDefault) {
  ScratchDir dir;
  for (char const* enable : {"enable(0)", "enable(false)", "", "enable(2x)"}) {
    std::string text = std::string("cfg(") + enable + " app(workers(8)))";
    testing::internal::CaptureStderr();
    zek::ConfigFile cf{zek::istr(writeCfg(dir, "off.pml", text))};
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(cf.enabled()) << text;
    EXPECT_EQ(cf.value("app/workers", 4), 4) << text;
    EXPECT_FALSE(cf.has("app/workers")) << text;
    // An "enable" that is no switch at all is said so.
    EXPECT_EQ(err.find("enable: cannot read '2x'") != std::string::npos,
              std::string(enable) == "enable(2x)")
        << err;
  }
}

TEST(ConfigValue, TheLoggerSectionTakesTrueAndFalseAndReportsWhatItCannotRead) {
  ScratchDir dir;
  std::string const file = writeCfg(
      dir, "log.pml",
      "cfg(enable(1) log(debugOn(true) consoleOn(False) traceLogOn(yes) dataLogOn(FALSE)\n"
      "  maxNumofMsg(12) maxCacheSize(-5) appLogs:map(A.DEBUG(true) B.DEBUG(0) C.DEBUG(maybe))))");
  testing::internal::CaptureStderr();
  zek::logger l;
  l.consoleOn(true);
  l.reload(zek::istr(file));
  l.reload(zek::istr(file));  // read twice: reported once
  std::string const err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(l.debugOn());
  EXPECT_FALSE(l.consoleOn());
  EXPECT_FALSE(l.traceLogOn());  // "yes" is not read: unchanged
  EXPECT_FALSE(l.dataLogOn());
  EXPECT_TRUE(l.logOn("A.DEBUG"));
  EXPECT_TRUE(l.logOff("B.DEBUG"));
  EXPECT_FALSE(l.logOn("C.DEBUG"));
  EXPECT_FALSE(l.logOff("C.DEBUG"));
  zek::String settings;
  {
    zek::pml::stream out;
    l.codec(out);
    settings = out.str();
  }
  EXPECT_NE(settings.find("maxNumofMsg(12)"), std::string::npos) << settings;
  EXPECT_NE(settings.find("maxCacheSize(32768)"), std::string::npos) << settings;  // kept
  EXPECT_EQ(countOf(err, "\n"), 3) << err;
  EXPECT_EQ(countOf(err, "log/traceLogOn: cannot read 'yes' as a boolean"), 1) << err;
  EXPECT_EQ(countOf(err, "log/maxCacheSize: cannot read '-5' as an unsigned number"), 1) << err;
  EXPECT_EQ(countOf(err, "log/appLogs/C.DEBUG: cannot read 'maybe'"), 1) << err;
}

}  // namespace
