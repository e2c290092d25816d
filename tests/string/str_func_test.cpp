// The bounded text and memory primitives.
#include "zek/string/str_func.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "zek/base/exception.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {
namespace {

// Folds a result to -1, 0 or 1, so a table row can expect a direction whatever magnitude the
// comparison returns: -3 gives 0 - 1 = -1.
int sgn(int v) { return (v > 0) - (v < 0); }

TEST(StrFunc, LengthsToleratesNullAndBounds) {
  // The casts choose between the char and the 16-bit overload, which a bare nullptr could not.
  // Null yields 0 even with an explicit length of 5, so the null rule wins over the rule that a
  // given length is returned unchanged.
  EXPECT_EQ(0u, StrLen(static_cast<char const*>(nullptr), npos));
  EXPECT_EQ(0u, StrLen(static_cast<char const*>(nullptr), 5));
  EXPECT_EQ(3u, StrLen("abc", npos));
  EXPECT_EQ(7u, StrLen("abc", 7));  // a given length is taken as it is
  // Lengths count 16-bit units, not bytes: these two units before the zero give 2.
  unsigned short const w[] = {'a', 0x4E2D, 0};
  EXPECT_EQ(2u, StrLen(w, npos));
  EXPECT_EQ(0u, StrLen(static_cast<unsigned short const*>(nullptr), npos));

  char const unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(4u, StrLenN(unterminated, 4));  // never reads past max
  EXPECT_EQ(2u, StrLenN("ab", 10));
  EXPECT_EQ(0u, StrLenN("", 10));
  EXPECT_EQ(0u, StrLenN(nullptr, 10));
}

TEST(StrFunc, MemoryPrimitives) {
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(nullptr, MemSet(nullptr, 'a', 3));
  EXPECT_EQ(buf, MemSet(buf, 'a', 3));
  EXPECT_STREQ("aaaxxxx", buf);

  // A null source leaves the buffer alone and still returns the destination. The text check after
  // the zero-count call below covers both calls.
  EXPECT_EQ(buf, MemCopy(buf, nullptr, 3));
  EXPECT_EQ(nullptr, MemCopy(nullptr, "abc", 3));
  MemCopy(buf, "bcd", 0);
  EXPECT_STREQ("aaaxxxx", buf);
  MemCopy(buf, "bcd", 3);
  EXPECT_STREQ("bcdxxxx", buf);

  char z[8] = "zzzzzzz";
  MemCopyZ(z, "ab", 2);
  EXPECT_STREQ("ab", z);
  MemCopyZ(z, nullptr, 5);  // a null source copies nothing and terminates at 0
  EXPECT_STREQ("", z);
  // Only index 0 was written. Index 2 still holds the NUL from the "ab" copy, and index 3 shows
  // that the count of 5 caused no padding.
  EXPECT_EQ('z', z[3]);
}

// The results are compared exactly, so MemCmp must answer -1, 0 or 1: "zzzz" against "aaaa" is 1,
// not the byte difference 25. Bytes count as unsigned (0x80 is 128, above 'a' at 97), and null
// sorts before a non-null pointer unless the count or both pointers make the sides equal.
TEST(StrFunc, MemCmpRules) {
  char const* p = "abc";
  struct Case {
    void const* a;
    void const* b;
    unsigned long n;
    int want;
  } const cases[] = {
      {p, p, 3, 0},           {"abc", "abd", 0, 0},  {nullptr, "a", 1, -1},
      {"a", nullptr, 1, 1},   {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1},
      {"abc", "abd", 2, 0},   {"\x80", "a", 1, 1},   {nullptr, nullptr, 4, 0},
      {"zzzz", "aaaa", 4, 1},
  };
  for (auto const& c : cases) EXPECT_EQ(c.want, MemCmp(c.a, c.b, c.n)) << c.n;
}

TEST(StrFunc, StrCopyAndCat) {
  char buf[16];
  // The 'x' fill makes a missing terminator or padding byte visible.
  std::memset(buf, 'x', sizeof buf);
  StrCopy(buf, "hello", npos);
  EXPECT_STREQ("hello", buf);
  StrCopy(buf, "ab", 4);  // stops at the NUL, pads, NUL at dst[4]
  // Five bytes are compared because a string check would stop at index 2. Indices 2 to 4 held
  // "llo" from the previous copy, so the zeros prove the padding. A bound of n therefore needs n +
  // 1 bytes of room.
  EXPECT_EQ(0, std::memcmp(buf, "ab\0\0\0", 5));
  StrCopy(buf, nullptr, npos);
  EXPECT_STREQ("", buf);
  EXPECT_EQ(buf, StrCopy(buf, buf, npos));
  EXPECT_EQ(nullptr, StrCopy(nullptr, "a", npos));

  StrCopy(buf, "ab", npos);
  // The bound limits the bytes taken from the source, not the total length: "ab" plus two bytes of
  // "cdef" is "abcd".
  StrCat(buf, "cdef", 2);
  EXPECT_STREQ("abcd", buf);
  StrCat(buf, "zz", 0);
  StrCat(buf, nullptr, 3);
  EXPECT_STREQ("abcd", buf);
  StrCat(buf, "e", npos);
  EXPECT_STREQ("abcde", buf);
}

TEST(StrFunc, StrCmpOnCStrings) {
  // One pointer used for both sides gives the row that compares a text with itself. In the other
  // rows null behaves as an empty text: equal to "" and below "a".
  char const* same = "q";
  struct Case {
    char const* a;
    char const* b;
    unsigned long n;
    bool noCase;
    int want;  // sign
  } const cases[] = {
      {"", nullptr, npos, false, 0},   {nullptr, "", npos, false, 0},
      {"", "a", npos, false, -1},      {"a", nullptr, npos, false, 1},
      {nullptr, "a", npos, true, -1},  {same, same, npos, false, 0},
      {"abc", "xyz", 0, false, 0},     {"abc", "abcd", npos, false, -1},
      {"abd", "abcd", npos, false, 1}, {"\xC0", "z", npos, false, 1},
      {"abc", "ABC", npos, false, 1},  {"abc", "ABC", npos, true, 0},
      {"abc", "ABD", npos, true, -1},  {"abcx", "ABCY", 3, true, 0},
      {"abcx", "abcy", 3, false, 0},   {"abcx", "abcy", 4, false, -1},
      {"ab", "ABC", npos, true, -1},   {"[", "a", npos, true, 1},  // mapped up: '[' after 'A'
  };
  for (auto const& c : cases)
    EXPECT_EQ(c.want, sgn(StrCmp(c.a, c.b, c.n, c.noCase)))
        << SafeStr(c.a) << " vs " << SafeStr(c.b) << " n=" << c.n << " nc=" << c.noCase;
}

TEST(StrFunc, StrCmpOnViews) {
  char const text[] = "abcdef";
  struct Case {
    istr a;
    istr b;
    unsigned long n;
    bool noCase;
    int want;  // exact where the length difference decides
  } const cases[] = {
      {istr("abc"), istr("ABD"), npos, true, -1},
      {istr("abc"), istr("ABCD"), 3, true, 0},
      {istr("abc"), istr("abcd"), npos, false, -1},
      {istr("abcd"), istr("ab"), npos, false, 2},
      {istr(text, 3), istr(text, 6), npos, false, 0},  // same address: sizes not looked at
      {istr(), istr("", 0), npos, false, 0},
      {istr("x", 0), istr("a"), npos, false, -1},
      {istr("a"), istr(), npos, false, 1},
      {istr("abc"), istr("xyz"), 0, false, 0},
      {istr("abc"), istr("abd"), 2, false, 0},
  };
  for (auto const& c : cases) {
    int r = StrCmp(c.a, c.b, c.n, c.noCase);
    // Zero and 2 are checked exactly; 2 is the length difference of "abcd" and "ab" (4 - 2), which
    // a sign could never equal. The other rows fix only the direction.
    if (c.want == 2 || c.want == 0)
      EXPECT_EQ(c.want, r);
    else
      EXPECT_EQ(c.want, sgn(r));
  }
  // Bounded: a comparison of views without terminators reads only the views.
  char const left[3] = {'a', 'b', 'c'};
  char const right[3] = {'a', 'b', 'C'};
  EXPECT_EQ(0, StrCmp(istr(left, 3), istr(right, 3), npos, true));
  EXPECT_EQ(1, sgn(StrCmp(istr(left, 3), istr(right, 3), npos, false)));
}

// The comparison rule written out plainly, for the randomized check below.
int referenceViewCmp(std::string const& a, std::string const& b, bool noCase) {
  if (a.empty() || b.empty()) return int(!a.empty()) - int(!b.empty());
  std::size_t const n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = a[i], cb = b[i];
    // This test comes before folding and ends the walk even inside a longer view. For "a\0x"
    // against "a\0yy" the loop breaks at index 1, 'x' and 'y' are never compared, and the sizes 3
    // and 4 give -1.
    if (ca == 0 || cb == 0) {
      if (ca != cb) return sgn(int(ca) - int(cb));
      break;  // both end here: equal so far, the lengths decide
    }
    // Folding upwards decides the order of the bytes between 'Z' and 'a': '[' (91) is above 'A'
    // (65), but would be below 'a' (97).
    if (noCase) {
      ca = static_cast<unsigned char>(ca >= 'a' && ca <= 'z' ? ca - 32 : ca);
      cb = static_cast<unsigned char>(cb >= 'a' && cb <= 'z' ? cb - 32 : cb);
    }
    if (ca != cb) return sgn(int(ca) - int(cb));
  }
  // The sizes are converted to int first, since an unsigned 3 - 4 would wrap to a huge value
  // instead of going negative.
  return sgn(int(a.size()) - int(b.size()));
}

TEST(StrFunc, ViewComparisonMatchesTheRuleOnRandomText) {
  // Letters around the case boundaries, high bytes and NULs, so the
  // eight-bytes-at-a-time paths meet every kind of byte.
  char const alphabet[] = {'a', 'A', 'z',    'Z',    '@',    '[',    '`', '{',
                           'm', 'M', '\x80', '\xE1', '\xC1', '\xFA', '\0'};
  // The fixed seed makes a reported round reproduce the same texts on the next run.
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::size_t const la = rng() % 40, lb = rng() % 40;
    std::string a, b;
    for (std::size_t i = 0; i < la; ++i) a += alphabet[rng() % sizeof alphabet];
    b = a.substr(0, std::min(la, lb));  // mostly equal prefixes
    while (b.size() < lb) b += alphabet[rng() % sizeof alphabet];
    // The emptiness test also guards the modulo by b.size(). The new byte may be a NUL or equal
    // the old one, so a changed text can still compare equal.
    if (!b.empty() && rng() % 2) b[rng() % b.size()] = alphabet[rng() % sizeof alphabet];
    for (bool noCase : {false, true}) {
      // Exact-size heap copies: a read past a view would be caught.
      std::unique_ptr<char[]> pa(new char[la + 1]), pb(new char[lb + 1]);
      std::memcpy(pa.get(), a.data(), la);
      std::memcpy(pb.get(), b.data(), lb);
      int const got = sgn(StrCmp(istr(pa.get(), la), istr(pb.get(), lb), npos, noCase));
      ASSERT_EQ(referenceViewCmp(a, b, noCase), got) << round << " noCase=" << noCase;
    }
  }
}

TEST(StrFunc, CaseAndDigitsIgnoreTheGlobalLocale) {
  std::setlocale(LC_ALL, "C.UTF-8");
  char s[] = "abC\xE4z";
  StrToUpper(s, npos);
  EXPECT_STREQ("ABC\xE4Z", s);  // bytes above 127 are not letters
  // Works on the upper-cased result and lowers just its first two bytes, so 'C' and 'Z' stay.
  StrToLower(s, 2);
  EXPECT_STREQ("abC\xE4Z", s);
  EXPECT_EQ(nullptr, StrToUpper(nullptr, 3));
  // The locale belongs to the whole process, so it is put back for the tests that run later.
  std::setlocale(LC_ALL, "C");

  EXPECT_TRUE(StrIsAllDigits("0123456789"));
  EXPECT_FALSE(StrIsAllDigits("12a"));
  // Empty and null texts do not count as all digits, although they contain no other byte.
  EXPECT_FALSE(StrIsAllDigits(""));
  EXPECT_FALSE(StrIsAllDigits(nullptr));

  EXPECT_TRUE(StrBeginWith("abcdef", istr("abc")));
  EXPECT_FALSE(StrBeginWith("abcdef", istr("abd")));
  // An empty prefix matches every text here, even a null one.
  EXPECT_TRUE(StrBeginWith("abc", istr()));
  EXPECT_TRUE(StrBeginWith(nullptr, istr("")));

  String t(" a b \t\r\n ");
  StrTrimRight(t);
  EXPECT_EQ(String(" a b"), t);
  // With nothing but blanks, trimming has to stop at the start of the text and leave it empty.
  String blank("   ");
  StrTrimRight(blank);
  EXPECT_TRUE(blank.empty());
}

TEST(StrFunc, SafeStrAndCharAt) {
  EXPECT_STREQ("<null>", SafeStr(static_cast<char const*>(nullptr)));
  EXPECT_STREQ("x", SafeStr("x"));
  EXPECT_STREQ("<null>",
               reinterpret_cast<char const*>(SafeStr(static_cast<unsigned char const*>(nullptr))));

  char const* ro = "abc";
  EXPECT_EQ('b', CharAt(ro, 3, 1));
  // For read-only text an index equal to the size is still read from the text itself, here its
  // terminator, so the array must hold size + 1 bytes.
  EXPECT_EQ('\0', CharAt(ro, 3, 3));  // i <= size
  // Bound as references so that the addresses can be compared: an index past the size and a null
  // text both yield the same byte.
  char const& nul1 = CharAt(ro, 3, 4);
  char const& nul2 = CharAt(static_cast<char const*>(nullptr), 3, 0);
  EXPECT_EQ('\0', nul1);
  EXPECT_EQ(&nul1, &nul2);  // the shared NUL byte
  unsigned char const uro[] = {1, 2};
  EXPECT_EQ(0, CharAt(uro, 1, 9));

  char rw[4] = "abc";
  CharAt(rw, 3, 0) = 'z';
  EXPECT_EQ('z', rw[0]);
  try {
    // Writable text has no such fallback: index 4 is past size 3 and throws.
    CharAt(rw, 3, 4);
    FAIL() << "no throw";
  } catch (OutOfRangeException const& e) {
    EXPECT_STREQ("zek::OutOfRangeException: zek::OutOfRangeException", e.what());
    EXPECT_STREQ("zek::CharAt", e.func());
  }
  unsigned char urw[2] = {1, 2};
  // Null throws even though index 0 lies within the stated size.
  EXPECT_THROW(CharAt(static_cast<unsigned char*>(nullptr), 2, 0), OutOfRangeException);
  EXPECT_EQ(2, CharAt(urw, 2, 1));
}

}  // namespace
}  // namespace zek
