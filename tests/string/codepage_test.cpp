// Conversions between code page 936, UTF-16 and UTF-8.
#include "zek/string/codepage.h"

#include <gtest/gtest.h>

#include "zek/string/string.h"

namespace zek {
namespace {

wstring units(std::initializer_list<unsigned short> u) { return wstring(u.begin(), u.end()); }

TEST(CodePage, AnIdeographBothWays) {
  wstring w;
  ansiToWstring(istr("\xD6\xD0"), w);
  EXPECT_EQ(units({0x4E2D}), w);
  String s;
  wstringToAnsi(iwstr(w), s);
  EXPECT_EQ(String("\xD6\xD0"), s);

  ansiToWstring(istr("a\x80" "b"), w);  // the euro sign of code page 936
  EXPECT_EQ(units({'a', 0x20AC, 'b'}), w);
}

TEST(CodePage, EmptyInputEmptiesTheOutput) {
  wstring w = units({1, 2});
  ansiToWstring(istr(), w);
  EXPECT_TRUE(w.empty());
  w = units({1});
  utf8ToWstring(istr("", 0), w);
  EXPECT_TRUE(w.empty());
  String s("old");
  wstringToAnsi(iwstr(), s);
  EXPECT_TRUE(s.empty());
  s = "old";
  utf8ToAnsi(istr(), s);
  EXPECT_TRUE(s.empty());
  s = "old";
  ansiToUtf8(istr("", 0), s);
  EXPECT_TRUE(s.empty());
}

TEST(CodePage, PathsThroughUtf16) {
  struct Case {
    char const* utf8;
    char const* ansi;
  } const cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
      {"a\xE2\x82\xAC", "a\x80"},
  };
  for (auto const& c : cases) {
    String a;
    utf8ToAnsi(istr(c.utf8), a);
    EXPECT_EQ(String(c.ansi), a) << c.utf8;
    String u;
    ansiToUtf8(istr(c.ansi), u);
    EXPECT_EQ(String(c.utf8), u);
    wstring w1, w2;
    utf8ToWstring(istr(c.utf8), w1);
    ansiToWstring(istr(c.ansi), w2);
    EXPECT_EQ(w1, w2);
    String back;
    wstringToUtf8(iwstr(w1), back);
    EXPECT_EQ(String(c.utf8), back);
  }
}

TEST(CodePage, UnconvertibleTextIsReplacedNeverFails) {
  wstring w;
  ansiToWstring(istr("a\xFF" "b"), w);  // 0xFF is no code page 936 byte
  EXPECT_EQ(units({'a', 0xFFFD, 'b'}), w);
  ansiToWstring(istr("a\xD6"), w);  // a lead byte cut by the end
  EXPECT_EQ(units({'a', 0xFFFD}), w);
  String s;
  wstringToAnsi(iwstr(units({'x', 0xD83D, 0xDE00, 'y'})), s);  // no GBK form
  EXPECT_EQ(String("x?y"), s);
  wstringToAnsi(iwstr(units({0xDC00, 'z', 0xD800})), s);  // lone surrogates
  EXPECT_EQ(String("?z?"), s);
  utf8ToWstring(istr("a\x80\xC3"), w);  // a stray continuation, a cut sequence
  EXPECT_EQ(units({'a', 0xFFFD, 0xFFFD}), w);
  utf8ToWstring(istr("\xF0\x9F\x98\x80"), w);
  EXPECT_EQ(units({0xD83D, 0xDE00}), w);
  wstringToUtf8(iwstr(units({'a', 0xDC00})), s);
  EXPECT_EQ(String("a\xEF\xBF\xBD"), s);
}

TEST(CodePage, TrailingNulIsDropped) {
  String s;
  wstringToAnsi(iwstr(units({'a', 0})), s);
  EXPECT_EQ(String("a"), s);
  utf8ToAnsi(istr("ab\0", 3), s);
  EXPECT_EQ(String("ab"), s);
  wstring w;
  ansiToWstring(istr("a\0", 2), w);  // the 16-bit output keeps its units
  EXPECT_EQ(units({'a', 0}), w);
}

TEST(CodePage, LongTextsUseTheHeap) {
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "\xE4\xB8\xAD" "a";
  String a;
  utf8ToAnsi(istr(big), a);
  ASSERT_EQ(15000u, a.size());
  EXPECT_EQ(String("\xD6\xD0" "a"), String(a.substr(0, 3)));
  String back;
  ansiToUtf8(istr(a), back);
  EXPECT_EQ(big, back);
}

TEST(CodePage, OwnedCopies) {
  EXPECT_EQ(nullptr, to_str(static_cast<char const*>(nullptr)).get());
  EXPECT_EQ(nullptr, to_str(static_cast<unsigned short const*>(nullptr)).get());
  EXPECT_EQ(nullptr, to_wstr(static_cast<char const*>(nullptr)).get());
  EXPECT_EQ(nullptr, to_wstr(static_cast<unsigned short const*>(nullptr)).get());
  char const* src = "copy";
  AutoPtr<char> c = to_str(src);
  EXPECT_STREQ("copy", c.get());
  EXPECT_NE(src, c.get());
  unsigned short const w[] = {0x4E2D, 'x', 0};
  EXPECT_STREQ("\xD6\xD0x", to_str(w).get());
  AutoPtr<unsigned short> ws = to_wstr("\xD6\xD0x");
  EXPECT_EQ(0x4E2D, ws[0]);
  EXPECT_EQ('x', ws[1]);
  EXPECT_EQ(0, ws[2]);
  AutoPtr<unsigned short> wc = to_wstr(w);
  EXPECT_EQ(iwstr(w), iwstr(wc.get()));
  EXPECT_STREQ("", to_str("").get());
}

}  // namespace
}  // namespace zek
