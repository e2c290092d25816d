// The version and build-options report.
#include "zek/base/version.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// getline drops the newlines and gives no extra element for the last one, so the vector holds
// exactly the report's lines. The final newline is checked on the whole text because the split
// would hide its absence.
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
  // The checks below index six lines without a further test: version, blank, current time, compile
  // time, heading and LINUX, at 0 to 5.
  ASSERT_GE(lines.size(), 6u);
  std::size_t i = 0;
  EXPECT_EQ(std::string("ZEK version ") + ZEK_VERSION_TEXT, lines[i++]);
  EXPECT_EQ(std::string("ZEK version ") + zek::versionText(), lines[0]);
  EXPECT_EQ("", lines[i++]);
  EXPECT_TRUE(std::regex_match(
      lines[i++], std::regex(R"(Current time = \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")))
      << lines[2];
  // The index stays here because the same line is compared again below. The day may start with a
  // blank, since __DATE__ pads days below 10 that way.
  EXPECT_TRUE(std::regex_match(
      lines[i], std::regex(R"(Compile time = [A-Z][a-z]{2} [ 1-3]\d \d{4} \d\d:\d\d:\d\d)")))
      << lines[i];
  EXPECT_EQ("Compile time = " + std::string(zek::buildTimeText()), lines[i++]);
  EXPECT_EQ("Compile options:", lines[i++]);
  EXPECT_EQ("\tLINUX", lines[i++]);
#ifdef NDEBUG
  ASSERT_LT(i, lines.size());
  EXPECT_EQ("\tNDEBUG", lines[i++]);
#endif

  // The options of this build, in their fixed order; which are on comes
  // from the build system (ZEK_TEST_OPTIONS_ON), not from the library.
  std::string const on = std::string(",") + ZEK_TEST_OPTIONS_ON + ",";
  struct Option {
    std::string name;
    bool on;
  };
  std::vector<Option> options;
  for (char const* n : {"UNIT_TEST", "DEBUG", "TRACE", "TRACE_LOG", "MEMLEAKCHECK", "ASSERT",
                        "ASSERT_ABORT", "BREAK_ON_EXCEPTION"}) {
    // The commas on both sides make the match whole-word: ",TRACE," is not found in ",TRACE_LOG,".
    options.push_back(
        {std::string("_ZEK_") + n, on.find(std::string(",") + n + ",") != std::string::npos});
  }
  for (Option const& o : options) {
    ASSERT_LT(i, lines.size());
    EXPECT_EQ(std::string("\t") + o.name + (o.on ? " ON" : " OFF"), lines[i++]);
  }
  // Exactly one line must remain, so an option added to the report but not to this list fails
  // here.
  ASSERT_EQ(i + 1, lines.size());
  EXPECT_EQ("\t_ZEK_THROW_REALLY = " + std::to_string(ZEK_THROW_REALLY), lines[i]);
}
