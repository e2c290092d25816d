// Printf: placeholders replaced in order.
#include "zek/util/printf.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zek {
namespace {

// Values go in by position: each call fills the next placeholder from the left, and reset() brings
// back the unfilled format.
TEST(Printf, ReplacesInOrder) {
  Printf p("a %1$ b %2$", '%', '{', '$', '\\');
  EXPECT_EQ(String("a x b %2$"), p.replaceNext(istr("x")).str());
  EXPECT_EQ(String("a x b y"), p.replaceNext(istr("y")).str());
  EXPECT_EQ(String("a x b yz"), p.replaceNext(istr("z")).str());  // none left: appended
  EXPECT_EQ(String("a x b yz"), p.str());                         // str() changes nothing
  p.reset();
  EXPECT_EQ(String("a %1$ b %2$"), p.str());
  EXPECT_EQ(String("a q b %2$"), p.replaceNext(istr("q")).str());
}

// A placeholder runs from '%' to the next '$' whatever lies between, so in "50% off$ now" the
// piece "% off$" is replaced. Without a '$' it runs to the end of the format.
TEST(Printf, TagCutting) {
  struct Case {
    char const* format;
    char const* afterOne;  // str() after replaceNext("V")
  } const cases[] = {
      {"%1$%2$", "V%2$"},
      {"tail %1", "tail V"},  // unclosed placeholder
      {"no placeholder", "no placeholderV"},
      {"", "V"},
      {"%$x%$", "Vx%$"},
      {"50% off$ now", "50V now"},
  };
  for (auto const& c : cases) {
    Printf p(c.format, '%', '{', '$', '\\');
    EXPECT_EQ(String(c.afterOne), p.replaceNext(istr("V")).str()) << c.format;
  }
  // A null format acts like an empty one, so the value is simply appended.
  Printf n(nullptr);
  EXPECT_EQ(String("v"), n.replaceNext(istr("v")).str());
}

TEST(Printf, CompactDump) {
  Printf p("a %1$", '%', '{', '$', '\\');
  p.replaceNext(istr("x"));
  p.str();
  std::ostringstream os;
  p.dump(os);
  // The format and its cut pieces still show %1$ after the replacement; only the result texts hold
  // "a x".
  EXPECT_EQ("{\"a %1$\", {\"a \", \"%1$\"}, 2, \"a x\", \"a x\", '%', '{', '$', '\\'}", os.str());
}

}  // namespace
}  // namespace zek
