// The logging front door: the formatter's rules and the site macros, which
// write the bytes of the log-call functions and gate debug sites per logger.
#include "zek/log/log_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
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

// The replacement fields, against the outputs the fmt library documents for
// the same fields (written out here).
TEST(LogFormatFields, AsFmtDocumentsThem) {
  struct Case {
    std::string got, want;
  } const cases[] = {
      // Positions.
      {ZEK_FORMAT("{0}, {1}, {2}", 'a', 'b', 'c'), "a, b, c"},
      {ZEK_FORMAT("{2}, {1}, {0}", 'a', 'b', 'c'), "c, b, a"},
      {ZEK_FORMAT("{0}{1}{0}", "abra", "cad"), "abracadabra"},
      // Fill and align.
      {ZEK_FORMAT("{:<30}", "left aligned"), "left aligned                  "},
      {ZEK_FORMAT("{:>30}", "right aligned"), "                 right aligned"},
      {ZEK_FORMAT("{:^30}", "centered"), "           centered           "},
      {ZEK_FORMAT("{:*^30}", "centered"), "***********centered***********"},
      {ZEK_FORMAT("{:*^9}", "abc"), "***abc***"},
      {ZEK_FORMAT("[{:^6}]", "abc"), "[ abc  ]"},
      {ZEK_FORMAT("{:>6}|{:6}|{:<6}", 42, 42, 42), "    42|    42|42    "},
      {ZEK_FORMAT("{:6}|{:>6}", "ab", "ab"), "ab    |    ab"},
      {ZEK_FORMAT("{:\u20ac^7}", "ab"), "\u20ac\u20acab\u20ac\u20ac\u20ac"},
      {ZEK_FORMAT("{:>4}|{:.2}", "\u00e9t\u00e9", "\u00e9t\u00e9"), " \u00e9t\u00e9|\u00e9t"},
      // Sign.
      {ZEK_FORMAT("{:+f}; {:+f}", 3.14, -3.14), "+3.140000; -3.140000"},
      {ZEK_FORMAT("{: f}; {: f}", 3.14, -3.14), " 3.140000; -3.140000"},
      {ZEK_FORMAT("{:-f}; {:-f}", 3.14, -3.14), "3.140000; -3.140000"},
      {ZEK_FORMAT("{:+d} {:+} {: d}", 5, -5, 5), "+5 -5  5"},
      // Bases and the alternate form.
      {ZEK_FORMAT("int: {0:d};  hex: {0:x};  oct: {0:o}; bin: {0:b}", 42),
       "int: 42;  hex: 2a;  oct: 52; bin: 101010"},
      {ZEK_FORMAT("int: {0:d};  hex: {0:#x};  oct: {0:#o};  bin: {0:#b}", 42),
       "int: 42;  hex: 0x2a;  oct: 052;  bin: 0b101010"},
      {ZEK_FORMAT("{:X} {:#X} {:#B} {:#o}", 255, 255, 5u, 0), "FF 0XFF 0B101 0"},
      {ZEK_FORMAT("{:#04x}", 0), "0x00"},
      {ZEK_FORMAT("{:x} {:d}", LLONG_MIN, LLONG_MIN), "-8000000000000000 -9223372036854775808"},
      {ZEK_FORMAT("{:x}", ULLONG_MAX), "ffffffffffffffff"},
      // Zero padding, width, precision.
      {ZEK_FORMAT("{:+010d}", 120), "+000000120"},
      {ZEK_FORMAT("{:08.3f}", -3.14159), "-003.142"},
      {ZEK_FORMAT("{:<06}", 7), "7     "},
      {ZEK_FORMAT("{:.2f}", 3.14159), "3.14"},
      {ZEK_FORMAT("{:.0f} {:.1f}", 2.5, 0.26), "2 0.3"},
      {ZEK_FORMAT("{:.3}", 3.14159), "3.14"},
      {ZEK_FORMAT("{:.3}", "abcdef"), "abc"},
      {ZEK_FORMAT("{:>6.2s}", "abcdef"), "    ab"},
      // Floating-point types.
      {ZEK_FORMAT("{:e} {:E}", 1234.5, 1234.5), "1.234500e+03 1.234500E+03"},
      {ZEK_FORMAT("{:.2e}", 0.000123), "1.23e-04"},
      {ZEK_FORMAT("{:g} {:g} {:G}", 1234.5, 0.00001234, 1e-10), "1234.5 1.234e-05 1E-10"},
      {ZEK_FORMAT("{:f} {:F}", 1.5, 1.5), "1.500000 1.500000"},
      {ZEK_FORMAT("{:#.0f} {:#g} {:#.3g} {:#e}", 1.0, 1.0, 2.0, 0.0),
       "1. 1.00000 2.00 0.000000e+00"},
      {ZEK_FORMAT("{:f} {:F} {:E} {:08f} {:+}", HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL),
       "inf INF -INF      inf +inf"},
      {ZEK_FORMAT("{:>8} {:<8}|", 0.1, -2.5), "     0.1 -2.5    |"},
      // Characters, bools, pointers, streamed types.
      {ZEK_FORMAT("{:c}{:c}", 65, 'b'), "Ab"},
      {ZEK_FORMAT("{:d} {:x} {:>3}|{:<3}|", 'A', 'A', 'x', 'y'), "65 41   x|y  |"},
      {ZEK_FORMAT("{} {:d} {:>6} {:s}", true, true, false, true), "true 1  false true"},
      {ZEK_FORMAT("{:p} {:>6p} {:<6}|", reinterpret_cast<void*>(0x1f),
                  reinterpret_cast<void*>(0xab), reinterpret_cast<void*>(0x2)),
       "0x1f   0xab 0x2   |"},
      {ZEK_FORMAT("{:>7}|{:.3}", Point{1, 2}, Point{3, 4}), "  (1,2)|(3,"},
      {ZEK_FORMAT("{:>3}", Green), "  1"},
      // Braces.
      {ZEK_FORMAT("{{}} {{{}}} {{0}}", 7), "{} {7} {0}"},
      // Texts longer than the formatter's stack buffer, in pieces and padding.
      {ZEK_FORMAT("{:>300}|{}|{:-<250}", "x", std::string(500, 'y'), ""),
       std::string(299, ' ') + "x|" + std::string(500, 'y') + "|" + std::string(250, '-')},
      {ZEK_FORMAT("{:<8}|{:>6.1f} ms|{:#06x}", "read", 12.345, 42), "read    |  12.3 ms|0x002a"},
  };
  for (auto const& c : cases) EXPECT_EQ(c.got, c.want);
}

// A format made at run time is not checked: its mistakes are written in
// place, nothing is thrown and no argument is read that was not passed
// (the sanitizer builds run this table).
TEST(LogFormatFields, RunTimeMistakesAreMarked) {
  struct Case {
    char const* fmt;
    std::string got, want;
  };
  auto f = [](char const* fmt, auto const&... a) { return zek::format(fmt, a...); };
  Case const cases[] = {
      {"{0} {1}", f("{0} {1}", 1), "1 {!missing}"},
      {"{:>4} {:>4}", f("{:>4} {:>4}", 1), "   1 {!missing}"},
      {"{} {}", f("{} {}", 1), "1 {}"},
      {"{:q}", f("{:q}", 1), "{!invalid} 1"},
      {"{:d}", f("{:d}", "text"), "{!invalid}"},
      {"{:.2}", f("{:.2}", 5), "{!invalid}"},
      {"{:#}", f("{:#}", "s"), "{!invalid}"},
      {"{:99999}", f("{:99999}", 1), "{!invalid} 1"},
      {"{:.}", f("{:.}", 1), "{!invalid} 1"},
      {"{} {0}", f("{} {0}", 1, 2), "1 {!invalid} 2"},
      {"{0} {}", f("{0} {}", 1, 2), "1 {!invalid} 2"},
      {"{1}", f("{1}", 1, 2), "2"},
      {"{0} x", f("{0} x", 1, 2), "1 x 2"},
      {"{:>6", f("{:>6", 1), "{:>6 1"},
      {"a {0 b", f("a {0 b", 1), "a {0 b 1"},
      {"{x} } {", f("{x} } {", 1), "{x} } { 1"},
      {"{:{}}", f("{:{}}", 1, 2), "{!invalid} 1 2"},
      {"{:{} {}", f("{:{} {}", 1), "{:1 {}"},
      {"{0:{1}{2}}", f("{0:{1}{2}}", 1), "{0:{!missing}{!missing}} 1"},
      {"{99999999999}", f("{99999999999}", 1), "{!invalid} 1"},
      {"{18446744073709551616}", f("{18446744073709551616}"), "{!invalid}"},
  };
  for (auto const& c : cases) EXPECT_EQ(c.got, c.want) << c.fmt;
}

// The macros take the fields, with a literal checked where it is written and
// a format made at run time marked as zek::format marks it.
TEST(LogFormatFields, MacrosFormatTheFields) {
  zek::logger log;
  log.debugOn(true);
  log.logOn("FMT.FIELD", true);
  zek_test::LogCapture seen(log, zek_test::LogCapture::kBoth);
  char const* const runtime = "{0}|{1}";
  static constexpr char kChecked[] = "{:*^7}";
  ZEK_LOGF_INFO(log, "{0:>6}|{1:.2f}|{0:#x}", 255, 2.345);
  ZEK_LOGF_DEBUG(log, "FMT.FIELD", "{:<4}|{:+}", "ab", 3);
  ZEK_LOGF_ERROR(log, runtime, 1);
  ZEK_LOGF_NOTICE(log, kChecked, "ab");
  auto const texts = seen.texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_NE(texts[0].find("   255|2.35|0xff\n"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("ab  |+3\n"), std::string::npos) << texts[1];
  EXPECT_NE(texts[2].find("1|{!missing}"), std::string::npos) << texts[2];
  EXPECT_NE(texts[3].find("**ab***"), std::string::npos) << texts[3];
}
