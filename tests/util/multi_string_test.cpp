// MultiString: split and merge.
#include "zek/util/multi_string.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace zek {
namespace {

// Checks that MultiString keeps a joined text, a list of parts and a separator consistent. Setting
// the text splits it; setting the list or the separator joins the parts again. parts() copies the
// list into a vector to compare with the one v() builds, so order and empty parts count.
std::vector<String> parts(MultiString const& m) {
  return std::vector<String>(m.list().begin(), m.list().end());
}
std::vector<String> v(std::initializer_list<char const*> l) {
  return std::vector<String>(l.begin(), l.end());
}

TEST(MultiString, SplitRules) {
  struct Case {
    char const* full;
    char const* sep;
    std::vector<String> want;
  } const cases[] = {
      {"a,b,,c", ",", v({"a", "b", "", "c"})},
      {"abc", "", v({"a", "b", "c"})},
      {"a,", ",", v({"a", ""})},
      {",", ",", v({"", ""})},
      {"ab", "::::", v({"ab"})},
      {"a::b:::c", "::", v({"a", "b", ":c"})},
      {"", ",", v({})},
  };
  for (auto const& c : cases) {
    // Separators match whole, from the left: in "a::b:::c" the first two of three colons match,
    // leaving ":c". One separator alone gives two empty parts, but empty text gives none.
    MultiString m{istr(c.full), istr(c.sep)};
    EXPECT_EQ(c.want, parts(m)) << c.full;
    EXPECT_EQ(istr(c.full), m.full());
  }
}

TEST(MultiString, SeparatorListAddAndClear) {
  MultiString m(istr("a,b,,c"), istr(","));
  // The existing parts are joined anew; splitting the old text at ";" would have left one part.
  m.separator(istr(";"));
  EXPECT_EQ(istr("a;b;;c"), m.full());
  EXPECT_EQ(v({"a", "b", "", "c"}), parts(m));
  EXPECT_EQ(istr(";"), m.separator());

  MultiString e;
  e.separator(istr("--"));
  e.add(istr("x"));
  EXPECT_EQ(istr("x"), e.full());  // no separator before the first part
  e.add(istr("y"));
  EXPECT_EQ(istr("x--y"), e.full());
  EXPECT_EQ(v({"x", "y"}), parts(e));
  e.clear();
  EXPECT_TRUE(e.full().empty());
  EXPECT_TRUE(e.list().empty());
  EXPECT_EQ(istr("--"), e.separator());

  MultiString::List l{String("1"), String("2")};
  MultiString j(l, istr("+"));
  EXPECT_EQ(istr("1+2"), j.full());
  j.list(MultiString::List{String("z")});
  EXPECT_EQ(istr("z"), j.full());
  // The "+" given to the constructor outlives list(), and set() splits with it.
  j.set(istr("p+q"));
  EXPECT_EQ(v({"p", "q"}), parts(j));
  MultiString copy(j);
  EXPECT_EQ(v({"p", "q"}), parts(copy));
}

TEST(MultiString, CompactDump) {
  MultiString m(istr("a,b"), istr(","));
  std::ostringstream os;
  m.dump(os);
  EXPECT_EQ("{\"a,b\", {\"a\", \"b\"}, \",\"}", os.str());
}

}  // namespace
}  // namespace zek
