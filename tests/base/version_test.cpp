// The version and build-options report.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "zek/base/version.h"

namespace {

std::vector<std::string> reportLines() {
  std::ostringstream os;
  os << zek::show_version();
  std::string const text = os.str();
  EXPECT_EQ('\n', text.back());
  std::vector<std::string> lines;
  std::istringstream is(text);
  for (std::string line; std::getline(is, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(Version, ReportLayout) {
  std::vector<std::string> const lines = reportLines();
  ASSERT_GE(lines.size(), 6u);
  std::size_t i = 0;
  EXPECT_EQ(std::string("ZEK version ") + ZEK_VERSION_TEXT, lines[i++]);
  EXPECT_EQ(std::string("ZEK version ") + zek::versionText(), lines[0]);
  EXPECT_EQ("", lines[i++]);
  EXPECT_TRUE(std::regex_match(lines[i++], std::regex(R"(Current time = \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")))
      << lines[2];
  EXPECT_TRUE(std::regex_match(lines[i], std::regex(R"(Compile time = [A-Z][a-z]{2} [ 1-3]\d \d{4} \d\d:\d\d:\d\d)")))
      << lines[i];
  EXPECT_EQ("Compile time = " + std::string(zek::buildTimeText()), lines[i++]);
  EXPECT_EQ("Compile options:", lines[i++]);
  EXPECT_EQ("\tLINUX", lines[i++]);
#ifdef NDEBUG
  ASSERT_LT(i, lines.size());
  EXPECT_EQ("\tNDEBUG", lines[i++]);
#endif

  // The options of this build, in their fixed order.
  struct Option {
    char const* name;
    bool on;
  };
  Option const options[] = {
#ifdef _ZEK_UNIT_TEST
      {"_ZEK_UNIT_TEST", true},
#else
      {"_ZEK_UNIT_TEST", false},
#endif
#ifdef _ZEK_DEBUG
      {"_ZEK_DEBUG", true},
#else
      {"_ZEK_DEBUG", false},
#endif
#ifdef _ZEK_TRACE
      {"_ZEK_TRACE", true},
#else
      {"_ZEK_TRACE", false},
#endif
#ifdef _ZEK_TRACE_LOG
      {"_ZEK_TRACE_LOG", true},
#else
      {"_ZEK_TRACE_LOG", false},
#endif
#ifdef _ZEK_MEMLEAKCHECK
      {"_ZEK_MEMLEAKCHECK", true},
#else
      {"_ZEK_MEMLEAKCHECK", false},
#endif
#ifdef _ZEK_ASSERT
      {"_ZEK_ASSERT", true},
#else
      {"_ZEK_ASSERT", false},
#endif
#ifdef _ZEK_ASSERT_ABORT
      {"_ZEK_ASSERT_ABORT", true},
#else
      {"_ZEK_ASSERT_ABORT", false},
#endif
#ifdef _ZEK_BREAK_ON_EXCEPTION
      {"_ZEK_BREAK_ON_EXCEPTION", true},
#else
      {"_ZEK_BREAK_ON_EXCEPTION", false},
#endif
  };
  for (Option const& o : options) {
    ASSERT_LT(i, lines.size());
    EXPECT_EQ(std::string("\t") + o.name + (o.on ? " ON" : " OFF"), lines[i++]);
  }
  ASSERT_EQ(i + 1, lines.size());
  EXPECT_EQ("\t_ZEK_THROW_REALLY = " + std::to_string(ZEK_THROW_REALLY), lines[i]);
}
