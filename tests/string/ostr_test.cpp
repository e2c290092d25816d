// ostr, Str and Mem: writable views over a caller's buffer.
#include "zek/string/ostr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "zek/string/mem.h"
#include "zek/string/str.h"

namespace zek {
namespace {

// An 8-byte buffer inside guard bytes, so writes past the view show.
struct Guarded {
  // Bytes 0 to 3 and 12 to 15 are guards; buf() hands out the eight bytes between them.
  char raw[16];
  Guarded() { std::memset(raw, '#', sizeof raw); }
  char* buf() { return raw + 4; }
  bool guardsIntact() const {
    for (int i = 0; i < 4; ++i)
      if (raw[i] != '#' || raw[12 + i] != '#') return false;
    return true;
  }
};

TEST(Ostr, AssignFillsTheCapacityWithoutTerminator) {
  Guarded g;
  ostr o(g.buf(), 8);
  o.assign("abcdefghij");
  // Ten characters meet eight bytes, so the view is filled to the last one and no terminator is
  // written. The check must therefore use memcmp, and sizeN stops at the capacity.
  EXPECT_EQ(0, std::memcmp(g.buf(), "abcdefgh", 8));
  EXPECT_EQ(8u, o.sizeN());
  std::ostringstream os;
  o.dump(os);
  EXPECT_EQ("8/8, abcdefgh", os.str());
  EXPECT_TRUE(g.guardsIntact());
}

TEST(Ostr, AssignForms) {
  Guarded g;
  ostr o(g.buf(), 8);
  struct Case {
    istr src;
    char const* want;
  } const cases[] = {
      {istr("abc"), "abc"},       // terminated when room is left
      {istr("ab\0cd", 5), "ab"},  // stops at a NUL, pads
      {istr("xyz", 0), ""},      {istr(), ""}, {istr("abcdefgh"), "abcdefgh"},
  };
  for (auto const& c : cases) {
    // The old q bytes make a missing terminator visible: after "abc", sizeN would count on to 8
    // instead of stopping at 3.
    std::memset(g.buf(), 'q', 8);
    o.assign(c.src);
    EXPECT_EQ(std::strlen(c.want), o.sizeN()) << c.want;
    EXPECT_EQ(0, std::memcmp(g.buf(), c.want, std::strlen(c.want)));
  }
  o = "hi";
  EXPECT_STREQ("hi", g.buf());
  // A null source acts as an empty text and still terminates the buffer.
  o = static_cast<char const*>(nullptr);
  EXPECT_STREQ("", g.buf());
  ostr none;
  none.assign("abc");  // null view: nothing
  EXPECT_TRUE(none.empty());
  // With no capacity there is no room even for a terminator, so the k must survive both assign and
  // reset.
  ostr zero(g.buf(), 0);
  g.buf()[0] = 'k';
  zero.assign("abc");
  zero.reset();
  EXPECT_EQ('k', g.buf()[0]);
  EXPECT_TRUE(g.guardsIntact());
}

TEST(Ostr, ResetClearAndSizes) {
  Guarded g;
  std::memset(g.buf(), 'a', 8);
  ostr o(g.buf(), 8);
  // reset writes only the first and the last byte, which is why index 6 still holds its a.
  o.reset();
  EXPECT_EQ('\0', g.buf()[0]);
  EXPECT_EQ('\0', g.buf()[7]);
  EXPECT_EQ('a', g.buf()[6]);
  // With byte 0 filled again, the text runs through index 6 to the NUL that reset left at index 7,
  // hence the length 7.
  g.buf()[0] = 'b';
  EXPECT_EQ(7u, o.size());
  EXPECT_EQ(7u, o.sizeN());
  EXPECT_EQ(3u, o.sizeN(3));
  o.clear();
  EXPECT_EQ(0u, o.size());
  // end() on a non-const view marks the end of the capacity, on a const one the end of the text.
  // The text is empty here, so the second equals the start of the buffer.
  EXPECT_EQ(g.buf() + 8, o.end());
  EXPECT_EQ(g.buf(), static_cast<ostr const&>(o).end());
  EXPECT_EQ(0u, ostr().size());
  EXPECT_TRUE(ostr().empty());
  EXPECT_TRUE(g.guardsIntact());
}

TEST(Ostr, WindowsOfTheCapacity) {
  char buf[8] = "ab";
  ostr o(buf, 8);
  EXPECT_EQ(buf + 2, o.substr(2, 3).buffer());
  EXPECT_EQ(3u, o.substr(2, 3).max_size());
  EXPECT_EQ(0u, o.substr(20).max_size());
  EXPECT_EQ(buf + 6, o.rightstr(2).buffer());
  EXPECT_EQ(8u, o.rightstr(npos).max_size());
  EXPECT_EQ(4u, o.leftstr(4).max_size());
  istr whole = o;
  EXPECT_EQ(8u, whole.size());  // the whole capacity, not the text
  char text[] = "measured";
  // A capacity of npos means unknown, so the conversion measures the text up to its terminator.
  EXPECT_EQ(8u, istr(ostr(text, npos)).size());
  ostr copy(o);
  // Assigning one ostr to another redirects the view to the other buffer and capacity; it does not
  // copy characters.
  copy.assign(ostr(text, 3));
  EXPECT_EQ(text, copy.buffer());
  EXPECT_EQ(3u, copy.max_size());
}

TEST(Str, CopyCatFillStayInside) {
  Guarded g;
  Str s(g.buf(), 8);
  // Str, unlike ostr, holds back one byte for the terminator, so a capacity of 8 keeps seven
  // characters.
  s.copy(istr("abcdefghijklmnopqrst"));
  EXPECT_STREQ("abcdefg", g.buf());
  s = istr("ab");
  // Two characters are already there, so only five of the eight new ones fit before the
  // terminator.
  s.cat(istr("cdefghij"));
  EXPECT_STREQ("abcdefg", g.buf());
  s.cat(istr("x"));  // no byte fits
  EXPECT_STREQ("abcdefg", g.buf());
  s = istr("a");
  s += istr("b\0c", 3);
  EXPECT_STREQ("ab", g.buf());
  s.fill('x', 100);
  EXPECT_STREQ("xxxxxxx", g.buf());
  s.fill('y', 0);
  EXPECT_STREQ("", g.buf());
  EXPECT_TRUE(s.empty());
  s.fill('z', 3);
  // left counts the terminator's byte as free: 8 minus 3 characters is 5. isEnd accepts exactly
  // the index of the terminator.
  EXPECT_EQ(5u, s.left());
  EXPECT_TRUE(s.isEnd(3));
  EXPECT_FALSE(s.isEnd(2));
  EXPECT_TRUE(g.guardsIntact());

  Str zero(g.buf(), 0);
  zero.copy(istr("abc"));
  zero.fill('q', 3);
  zero.cat(istr("abc"));
  EXPECT_TRUE(zero.empty());
  // The zzz from the earlier fill is still in place, which shows that a Str of capacity 0 writes
  // nothing.
  EXPECT_STREQ("zzz", g.buf());
  // An unbounded capacity stays npos; the length of the text is not subtracted from it.
  EXPECT_EQ(npos, Str(g.buf(), npos).left());
}

TEST(Str, CaseDigitsAndComparisons) {
  char buf[16] = "Hello";
  Str s(buf, sizeof buf);
  s.toUpper();
  EXPECT_STREQ("HELLO", buf);
  s.toLower(2);
  EXPECT_STREQ("heLLO", buf);
  EXPECT_FALSE(s.isAllDigits());
  s = istr("0042");
  EXPECT_TRUE(s.isAllDigits());

  s = istr("abcdef");
  EXPECT_EQ(0, s.cmp("abcdef"));
  EXPECT_GT(s.cmp("abc"), 0);
  EXPECT_EQ(0, s.cmp("abcxxx", 3));
  EXPECT_EQ(0, s.cmpNoCase("ABCDEF"));
  EXPECT_EQ(0, s.cmpNoCase(istr("ABCxx"), 3));
  // is and isNot ignore case, but the lengths must still agree: ABCDE is not abcdef.
  EXPECT_TRUE(s.is(istr("ABCDEF")));
  EXPECT_TRUE(s.isNot(istr("ABCDE")));
  EXPECT_TRUE(s == istr("abcdef"));
  EXPECT_TRUE(s != istr("abcdeg"));
  EXPECT_TRUE(s < istr("abd"));
  EXPECT_TRUE(s > istr("abc"));
  EXPECT_TRUE(s <= istr("abcdef"));
  EXPECT_TRUE(s >= istr("abcdef"));
  // A Str converts to a view of its text, where a plain ostr converts to its whole capacity.
  EXPECT_EQ(6u, istr(s).size());  // the content, not the capacity

  EXPECT_TRUE(s.beginWith(istr("abc"), 3));
  EXPECT_TRUE(s.beginWith(istr("ABC"), 3, true));
  EXPECT_FALSE(s.beginWith(istr("abd"), 3));
  EXPECT_TRUE(s.endWith(istr("def"), 3));
  EXPECT_TRUE(s.endWith(istr("DEF"), 3, true));
  EXPECT_FALSE(s.endWith(istr("cde"), 3));
  char other[8];
  Str shortText(other, sizeof other);
  shortText = istr("ab");
  // A text shorter than the compared length does not match, even though its two characters agree
  // with the prefix.
  EXPECT_FALSE(shortText.beginWith(istr("abc"), 3));

  std::ostringstream os;
  s.dump(os);
  EXPECT_EQ("6/16, abcdef", os.str());
}

TEST(Mem, WindowOperations) {
  char buf[4];
  Mem m(buf, 4);
  m.fill('-');
  EXPECT_EQ(0, std::memcmp(buf, "----", 4));
  m = istr("abcdef");
  EXPECT_EQ(0, std::memcmp(buf, "abcd", 4));  // cut, no terminator
  // When the common bytes agree, the result is the difference in size: 4 - 2 is 2, and further
  // down 2 - 4 is -2. Between equal sizes the first differing byte decides.
  EXPECT_EQ(2, m.cmp(istr("ab")));
  EXPECT_EQ(0, m.cmp(istr("abcd")));
  EXPECT_EQ(-1, m.cmp(istr("abce")));
  EXPECT_EQ(-2, Mem(buf, 2).cmp(istr("abcd")));
  // copyZ gives up the last byte of the window to a terminator, so three of the four characters
  // are kept.
  m.copyZ(istr("xyzw"));
  EXPECT_STREQ("xyz", buf);
  Mem(buf, 0).copyZ(istr("q"));
  EXPECT_STREQ("xyz", buf);
  // A Mem view spans the whole window, including the terminator that copyZ has just written.
  EXPECT_EQ(4u, istr(m).size());
  std::ostringstream os;
  Mem(buf, 3).dump(os);
  EXPECT_EQ("3, xyz", os.str());
  Mem none;
  // The calls chain, and on a null window both do nothing.
  none.fill('x').copy(istr("abc"));
  EXPECT_EQ(nullptr, none.data());
  EXPECT_EQ(0u, none.size());
}

}  // namespace
}  // namespace zek
