// istr: the read-only 8-bit view.
#include "zek/string/istr.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace zek {
namespace {

// Checks the read-only view through its size, its data pointer and its bytes. The helper s copies
// a view into a std::string, so that comparisons go by length and include embedded NULs. A null
// view and an empty view with a pointer are told apart by is_null, yet they compare equal.
std::string s(istr v) { return std::string(v); }

TEST(Istr, ConstructionNullAndEmpty) {
  istr abc("abc");
  EXPECT_EQ(3u, abc.size());
  EXPECT_FALSE(abc.empty());
  istr null(static_cast<char const*>(nullptr));
  EXPECT_EQ(0u, null.size());
  EXPECT_TRUE(null.is_null());
  EXPECT_TRUE(null.empty());
  istr empty("", 0);
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(empty.is_null());
  EXPECT_TRUE(istr().is_null());

  std::string str("x\0y", 3);
  istr v(str);
  EXPECT_EQ(3u, v.size());
  EXPECT_EQ(str.data(), v.data());
  EXPECT_EQ(2u, istr(abc, 2).size());
  // A length beyond the source view is cut to what it holds, so 10 becomes 3.
  EXPECT_EQ(3u, istr(abc, 10).size());
  unsigned char const u[] = {'h', 'i', 0};
  EXPECT_EQ(2u, istr(u).size());
  EXPECT_EQ(str, s(v));
  EXPECT_EQ(abc.data() + 3, abc.end());
}

TEST(Istr, Ordering) {
  struct Case {
    char const* a;
    char const* b;
    int want;
  } const cases[] = {
      {"abc", "abcd", -1}, {"abd", "abcd", 1}, {"abc", "abc", 0},
      {"\x80", "z", 1},    {"", "a", -1},      {"b", "a", 1},
  };
  for (auto const& c : cases) {
    istr a(c.a), b(c.b);
    // The wanted value is matched exactly, so compare must answer -1, 0 or 1 and not just a sign.
    // Bytes rank as unsigned: 0x80 is 128 and sorts after z, which is 122.
    EXPECT_EQ(c.want, a.compare(b)) << c.a << " " << c.b;
    EXPECT_EQ(c.want == 0, a == b);
    EXPECT_EQ(c.want != 0, a != b);
    EXPECT_EQ(c.want < 0, a < b);
    EXPECT_EQ(c.want <= 0, a <= b);
    EXPECT_EQ(c.want > 0, a > b);
    EXPECT_EQ(c.want >= 0, a >= b);
  }
  EXPECT_EQ(0, istr().compare(istr("", 0)));
  EXPECT_TRUE(istr("abc") == "abc");
}

TEST(Istr, WindowsAreClamped) {
  istr v("abcdef");
  struct Case {
    istr got;
    char const* want;
  } const cases[] = {
      {v.substr(2, 3), "cde"},
      {v.substr(4), "ef"},
      {v.substr(9, 2), ""},
      {v.leftstr(2), "ab"},
      {v.leftstr(99), "abcdef"},
      {v.rightstr(2), "ef"},
      {v.rightstr(10), "abcdef"},
      {v.rightstr(npos), "abcdef"},
      {v.rightstr(0), ""},
      {v.removeLeft(2), "cdef"},
      {v.removeRight(2), "abcd"},
      {v.removeLeft(istr("zz")), "cdef"},
      {v.removeRight(istr("zzz")), "abc"},
      {v.removeLeft(6), ""},
  };
  // Removing by a view uses only its length: "zz" does not occur in the text, yet two characters
  // go.
  for (auto const& c : cases) EXPECT_EQ(std::string(c.want), s(c.got));
  // A start past the end is clamped to the end, so 9 becomes 6 and the empty result still points
  // into the text.
  EXPECT_EQ(v.data() + 6, v.substr(9, 2).data());
  EXPECT_TRUE(istr().substr(3, 2).is_null());
  EXPECT_TRUE(istr().rightstr(2).empty());
}

TEST(Istr, PrefixSuffixAndTrim) {
  istr v("abcdef");
  EXPECT_TRUE(v.beginWith(istr("abc")));
  EXPECT_FALSE(v.beginWith(istr("abd")));
  EXPECT_FALSE(istr("ab").beginWith(istr("abc")));
  // A null or empty prefix or suffix matches any text here.
  EXPECT_TRUE(v.beginWith(istr()));
  EXPECT_TRUE(v.endWith(istr("def")));
  EXPECT_FALSE(v.endWith(istr("deF")));
  EXPECT_FALSE(istr("ef").endWith(istr("def")));
  EXPECT_TRUE(v.endWith(istr("")));

  EXPECT_EQ("x", s(istr("   x").trimLeft()));
  EXPECT_EQ("x ", s(istr("\t\r\n\v\fx ").trimLeft()));
  // The y lies just outside the view. Trimming must stop at the view's end without reading it, and
  // leaves an empty view at that position rather than a null one.
  char const blanks[4] = {' ', ' ', ' ', 'y'};  // a view of the first three only
  istr t = istr(blanks, 3).trimLeft();
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(blanks + 3, t.data());
  EXPECT_TRUE(istr().trimLeft().is_null());
}

TEST(Istr, StreamOutput) {
  std::ostringstream os;
  // dump writes the length before the text, while the stream operator below writes the text alone
  // and nothing for null or empty views.
  istr("abcdef", 4).dump(os);
  EXPECT_EQ("4, abcd", os.str());
  std::ostringstream e;
  istr().dump(e);
  EXPECT_EQ("0, ", e.str());
  std::ostringstream o;
  o << istr("xyz", 2) << istr() << istr("", 0);
  EXPECT_EQ("xy", o.str());
}

}  // namespace
}  // namespace zek
