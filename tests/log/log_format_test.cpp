// The logging front door: the formatter's rules and the site macros, which
// write the bytes of the log-call functions and gate debug sites per logger.
#include "zek/log/log_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <regex>
#include <string>

#include "log_fixture.h"
#include "zek/string/string.h"

namespace {

struct Point {
  int x, y;
};
std::ostream& operator<<(std::ostream& os, Point const& p) {
  return os << '(' << p.x << ',' << p.y << ')';
}

enum Colour { Red, Green };

TEST(LogFormat, ArgumentsByType) {
  std::string const s = "str";
  zek::String const zs("zstr");
  char const* none = nullptr;
  EXPECT_EQ(zek::format("a {} b {} c", 1, -2), "a 1 b -2 c");
  EXPECT_EQ(zek::format("{} {}", LLONG_MIN, ULLONG_MAX),
            "-9223372036854775808 18446744073709551615");
  EXPECT_EQ(zek::format("{} {} {}", 0.1, 1e300, -2.5f), "0.1 1e+300 -2.5");
  EXPECT_EQ(zek::format("{} {} {}", true, false, 'x'), "true false x");
  EXPECT_EQ(zek::format("{}|{}|{}|{}", "lit", s, zs, none), "lit|str|zstr|(null)");
  EXPECT_EQ(zek::format("{}", zek::istr("view", 2)), "vi");
  EXPECT_EQ(zek::format("{} {}", Point{1, 2}, Green), "(1,2) 1");
  EXPECT_EQ(zek::format("{}", reinterpret_cast<void*>(0x1f)), "0x1f");
  EXPECT_EQ(zek::format("{}", static_cast<unsigned char>(65)), "65");
}

TEST(LogFormat, BracesAndMismatchedCounts) {
  struct Case {
    std::string got, want;
  } const cases[] = {
      {zek::format("{{}} {{{}}}", 7), "{} {7}"},
      {zek::format("no args {}"), "no args {}"},
      {zek::format("one {} two {}", 1), "one 1 two {}"},
      {zek::format("x", 1, "y"), "x 1 y"},
      {zek::format("lone { and } {x}", 3), "lone { and } {x} 3"},
      {zek::format(nullptr, 3), " 3"},
      {zek::format(""), ""},
  };
  for (auto const& c : cases) EXPECT_EQ(c.got, c.want);
}

// The macros write exactly what the log-call functions write for the same
// text at the same site (each pair below shares one source line).
TEST(LogFormat, MacrosWriteTheRecordsOfTheLogCalls) {
  zek::logger log;
  log.debugOn(true);
  log.logOn("FMT.CAT", true);
  zek_test::LogCapture seen(log, zek_test::LogCapture::kBoth);
  // clang-format off
  ZEK_LOGF_INFO(log, "i {}", 1); zek::writeInfoLog(log, __FILE__, __LINE__, ZEK_FUNC, "i 1", "INFO");
  ZEK_LOGF_NOTICE(log, "n {}", 2); zek::writeInfoLog(log, __FILE__, __LINE__, ZEK_FUNC, "n 2", "NOTICE");
  ZEK_LOGF_ERROR(log, "e {}", 3); zek::writeErrorLog(log, __FILE__, __LINE__, ZEK_FUNC, "e 3", "<ERROR>");
  ZEK_LOGF_WARNING(log, "w {}", 4); zek::writeErrorLog(log, __FILE__, __LINE__, ZEK_FUNC, "w 4", "<WARNING>");
  ZEK_LOGF_DEBUG(log, "FMT.CAT", "d {}", 5); zek::writeDebugLog(log, __FILE__, __LINE__, ZEK_FUNC, "d 5", "FMT.CAT");
  ZEK_LOGF_DEBUG(log, "FMT.CAT", "6 alone"); zek::writeDebugLog(log, __FILE__, __LINE__, ZEK_FUNC, "6 alone", "FMT.CAT");
  // A message ends at a NUL of its text, as the C string of the log call does.
  ZEK_LOGF_DEBUG(log, "FMT.CAT", "7 {}", std::string("cut\0off", 7)); zek::writeDebugLog(log, __FILE__, __LINE__, ZEK_FUNC, "7 cut", "FMT.CAT");
  // clang-format on
  auto const texts = seen.texts();
  ASSERT_EQ(texts.size(), 14u);
  // The date-time text may move on between the two calls: compare the rest.
  std::regex const stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
  for (std::size_t i = 0; i < texts.size(); i += 2) {
    EXPECT_EQ(std::regex_replace(texts[i], stamp, "T"),
              std::regex_replace(texts[i + 1], stamp, "T"));
    EXPECT_NE(texts[i].find(std::to_string(i / 2 + 1)), std::string::npos) << texts[i];
  }
}

// One site, two loggers: each gets its own answer, and a change of either
// logger's switches is seen at once; an off site evaluates no argument.
int debugSite(zek::logger& log) {
  int evaluated = 0;
  ZEK_LOGF_DEBUG(log, "FMT.GATE", "{}", ++evaluated);
  return evaluated;
}

TEST(LogFormat, DebugSiteGateFollowsEachLogger) {
  zek::logger a, b;
  a.debugOn(true);
  a.logOn("FMT.GATE", true);
  b.debugOn(true);
  EXPECT_EQ(debugSite(a), 1);
  EXPECT_EQ(debugSite(b), 0);
  EXPECT_EQ(debugSite(a), 1);
  EXPECT_EQ(debugSite(b), 0);
  a.logOn("FMT.GATE", false);
  EXPECT_EQ(debugSite(a), 0);
  b.logOn("FMT.GATE", true);
  EXPECT_EQ(debugSite(b), 1);
  b.debugOn(false);
  EXPECT_EQ(debugSite(b), 0);
}

}  // namespace
