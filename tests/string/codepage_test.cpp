// Conversions between code page 936, UTF-16 and UTF-8.
#include "zek/string/codepage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zek/string/string.h"
#include "zek/util/unicode.h"

namespace zek {
namespace {

// Checks the conversions by comparing their output with bytes and code units written out as
// numbers. The units helper builds the expected UTF-16 text, so that surrogates, replacement units
// and NULs can be spelled exactly. The fixed cases come first: single characters, empty input,
// replacements, trailing NULs, long texts and owned copies. The last test sets random UTF-8
// against a reference loop around convertUTF8ToUTFWstring. Output strings are often passed on from
// one call to the next, so those expectations also depend on each conversion replacing the old
// content.
wstring units(std::initializer_list<unsigned short> u) { return wstring(u.begin(), u.end()); }

TEST(CodePage, AnIdeographBothWays) {
  wstring w;
  ansiToWstring(istr("\xD6\xD0"), w);
  EXPECT_EQ(units({0x4E2D}), w);
  String s;
  wstringToAnsi(iwstr(w), s);
  EXPECT_EQ(String("\xD6\xD0"), s);

  // The literal is split because b is a hex digit: written together, the escape would take it in
  // as part of the number.
  ansiToWstring(istr("a\x80"
                     "b"),
                w);  // the euro sign of code page 936
  EXPECT_EQ(units({'a', 0x20AC, 'b'}), w);
}

TEST(CodePage, EmptyInputEmptiesTheOutput) {
  // Each output starts with old text, so a conversion that returned early on empty input without
  // clearing it would fail here. Both the null view istr() and the non-null empty view istr("", 0)
  // are tried.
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

// An output that holds a longer text already (a buffer reused from call to
// call) ends up as a fresh one would: the conversions write every unit they
// answer, NULs and replacements included, over what was there.
TEST(CodePage, AReusedOutputAnswersAsAFreshOne) {
  std::mt19937 rng(17);
  for (int round = 0; round < 300; ++round) {
    std::string in;
    // n is drawn once, from 0 to 63. A two-byte piece added at length n - 1 overshoots by one, so
    // an input has at most 64 bytes.
    for (std::size_t n = rng() % 64; in.size() < n;) {
      unsigned const kind = rng() % 4;
      if (kind == 0) in += '\0';
      if (kind == 1) in += "\xD6\xD0";
      if (kind == 2) in += static_cast<char>(rng() % 256);
      if (kind == 3) in += "ab";
    }
    istr const text(in.data(), in.size());
    // 200 units are more than 64 input bytes can produce, so leftover 0xFFFF units would show as a
    // wrong length or a wrong value.
    wstring fresh, reused(200, 0xFFFF);
    ansiToWstring(text, fresh);
    ansiToWstring(text, reused);
    ASSERT_EQ(fresh, reused) << "round " << round;
    // The assignment yields fresh itself, so it is emptied and handed over as the output in one
    // expression.
    utf8ToWstring(text, fresh = wstring());
    reused.assign(200, 0xFFFF);
    utf8ToWstring(text, reused);
    ASSERT_EQ(fresh, reused) << "round " << round;
  }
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
    // Both encodings of a text must meet in the same units. The euro case brings three UTF-8 bytes
    // and the single byte 0x80 to one 0x20AC.
    EXPECT_EQ(w1, w2);
    String back;
    wstringToUtf8(iwstr(w1), back);
    EXPECT_EQ(String(c.utf8), back);
  }
}

TEST(CodePage, UnconvertibleTextIsReplacedNeverFails) {
  wstring w;
  ansiToWstring(istr("a\xFF"
                     "b"),
                w);  // 0xFF is no code page 936 byte
  EXPECT_EQ(units({'a', 0xFFFD, 'b'}), w);
  ansiToWstring(istr("a\xD6"), w);  // a lead byte cut by the end
  EXPECT_EQ(units({'a', 0xFFFD}), w);
  String s;
  // A valid surrogate pair is one character and gives one question mark, while each lone surrogate
  // in the next case gives its own.
  wstringToAnsi(iwstr(units({'x', 0xD83D, 0xDE00, 'y'})), s);  // no GBK form
  EXPECT_EQ(String("x?y"), s);
  wstringToAnsi(iwstr(units({0xDC00, 'z', 0xD800})), s);  // lone surrogates
  EXPECT_EQ(String("?z?"), s);
  utf8ToWstring(istr("a\x80\xC3"), w);  // a stray continuation, a cut sequence
  EXPECT_EQ(units({'a', 0xFFFD, 0xFFFD}), w);
  // These four bytes encode U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits 0x3D and
  // lower ten bits 0x200 give the pair D83D DE00.
  utf8ToWstring(istr("\xF0\x9F\x98\x80"), w);
  EXPECT_EQ(units({0xD83D, 0xDE00}), w);
  wstringToUtf8(iwstr(units({'a', 0xDC00})), s);
  EXPECT_EQ(String("a\xEF\xBF\xBD"), s);
}

TEST(CodePage, TrailingNulIsDropped) {
  String s;
  wstringToAnsi(iwstr(units({'a', 0})), s);
  EXPECT_EQ(String("a"), s);
  // The explicit length 3 puts the NUL inside the view; a view built from the pointer alone would
  // end before it.
  utf8ToAnsi(istr("ab\0", 3), s);
  EXPECT_EQ(String("ab"), s);
  wstring w;
  ansiToWstring(istr("a\0", 2), w);  // the 16-bit output keeps its units
  EXPECT_EQ(units({'a', 0}), w);
}

TEST(CodePage, LongTextsUseTheHeap) {
  std::string big;
  for (int i = 0; i < 5000; ++i)
    big +=
        "\xE4\xB8\xAD"
        "a";
  String a;
  utf8ToAnsi(istr(big), a);
  // Each repetition is four bytes of UTF-8 but three in code page 936, two for the ideograph and
  // one for the letter, so 5000 of them give 15000. The assertion stops the test before substr
  // looks at a result of the wrong size.
  ASSERT_EQ(15000u, a.size());
  EXPECT_EQ(String("\xD6\xD0"
                   "a"),
            String(a.substr(0, 3)));
  String back;
  ansiToUtf8(istr(a), back);
  EXPECT_EQ(big, back);
}

TEST(CodePage, OwnedCopies) {
  // The casts choose between the 8-bit and 16-bit overloads, which a bare nullptr would leave
  // ambiguous. A null source gives a null owner, unlike the empty string at the end of this test,
  // which gives an owned empty text.
  EXPECT_EQ(nullptr, to_str(static_cast<char const*>(nullptr)).get());
  EXPECT_EQ(nullptr, to_str(static_cast<unsigned short const*>(nullptr)).get());
  EXPECT_EQ(nullptr, to_wstr(static_cast<char const*>(nullptr)).get());
  EXPECT_EQ(nullptr, to_wstr(static_cast<unsigned short const*>(nullptr)).get());
  char const* src = "copy";
  AutoPtr<char> c = to_str(src);
  EXPECT_STREQ("copy", c.get());
  EXPECT_NE(src, c.get());
  // Only a pointer reaches to_str and to_wstr, so the array needs its closing zero to mark the
  // length.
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

// UTF-8 input to UTF-16 is the shared converter's result, read with its
// replacement rule (U+FFFD per illegal byte, one for a cut sequence), for
// any bytes: legal sequences of every length, overlong and surrogate forms,
// stray continuation bytes and cut ends.
TEST(CodePage, Utf8InputGivesTheSharedConvertersUnits) {
  // The loop resumes from src and dst after every stop, so it relies on the converter advancing
  // both in place.
  auto reference = [](std::string const& in) {
    // No sequence yields more units than it has bytes: four bytes give two units, and a
    // replacement uses up at least one byte. The extra element keeps the vector non-empty for an
    // empty input.
    std::vector<unsigned short> out(in.size() + 1);
    unsigned char const* src = reinterpret_cast<unsigned char const*>(in.data());
    unsigned char const* const end = src + in.size();
    unsigned short* dst = out.data();
    while (src < end) {
      ConversionResult const r =
          convertUTF8ToUTFWstring(src, end, dst, out.data() + in.size(), lenientConversion);
      if (r == conversionOK || r == targetExhausted) break;
      *dst++ = 0xFFFD;
      // A sequence cut by the end takes one replacement for all its remaining bytes, so a final E4
      // B8 gives a single U+FFFD.
      if (r == sourceExhausted) break;
      // An illegal sequence costs one byte only and decoding restarts at the next. C0 80 therefore
      // gives two replacements, one for the refused lead and one for the stray 80.
      ++src;
    }
    return wstring(out.data(), dst);
  };
  static unsigned char const pieces[][4] = {{'a'},
                                            {0xC2, 0xA9},
                                            {0xDF, 0xBF},
                                            {0xC0, 0x80},
                                            {0xC1, 0xBF},
                                            {0xE1, 0x80, 0x80},
                                            {0xEF, 0xBF, 0xBD},
                                            {0xE0, 0xA0, 0x80},
                                            {0xE0, 0x80, 0x80},
                                            {0xED, 0x9F, 0xBF},
                                            {0xED, 0xA0, 0x80},
                                            {0xE4, 0xB8, 0xAD},
                                            {0xF0, 0x9F, 0x98, 0x80},
                                            {0xF4, 0x90, 0x80, 0x80},
                                            {0x80},
                                            {0xBF},
                                            {0xFE},
                                            {0xFF},
                                            {0xE4, 0xB8},
                                            {0xC3}};
  std::mt19937 rng(8);
  for (int round = 0; round < 20000; ++round) {
    std::string in;
    for (int k = rng() % 12; k > 0; --k) {
      unsigned char const* p = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
      // The rows are zero-padded to four bytes and store no length, so it is worked out from the
      // lead byte. Stray continuation bytes, FE and FF count as one.
      std::size_t len = p[0] < 0x80                   ? 1
                        : p[0] >= 0xF0 && p[0] < 0xF8 ? 4
                        : p[0] >= 0xE0 && p[0] < 0xF0 ? 3
                        : p[0] >= 0xC0 && p[0] < 0xE0 ? 2
                                                      : 1;
      // The lead alone would announce three bytes here. The padding zero in p[2] tells the cut row
      // E4 B8 from the full E4 B8 AD; C3 has one row only and needs no such check.
      if (p[0] == 0xE4 && p[2] == 0) len = 2;  // a cut sequence
      if (p[0] == 0xC3) len = 1;
      in.append(reinterpret_cast<char const*>(p), len);
    }
    // About one text in four gets a random byte overwritten, which breaks sequences in places the
    // table does not cover. The emptiness test also keeps the modulo from dividing by zero.
    if (rng() % 4 == 0 && !in.empty()) in[rng() % in.size()] = static_cast<char>(rng() % 256);
    wstring w;
    utf8ToWstring(istr(in), w);
    ASSERT_EQ(reference(in), w) << "round " << round;
  }
}

}  // namespace
}  // namespace zek
