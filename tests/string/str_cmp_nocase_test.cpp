// The case-insensitive comparison of C strings compares in blocks of eight
// bytes; these checks hold it to the byte-by-byte rule on texts that cross
// its block boundaries, with every kind of byte, bounds n of every size, and
// exact-size heap copies so that a read past a terminator would be caught.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "zek/string/str_func.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// The rule written out plainly: upper case of the C locale, a NUL on either
// side ends the comparison with the raw byte difference.
int referenceNoCase(char const* a, char const* b, unsigned long n) {
  for (unsigned long i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca == 0 || cb == 0) return sign(int(ca) - int(cb));
    ca = static_cast<unsigned char>(ca >= 'a' && ca <= 'z' ? ca - 32 : ca);
    cb = static_cast<unsigned char>(cb >= 'a' && cb <= 'z' ? cb - 32 : cb);
    if (ca != cb) return sign(int(ca) - int(cb));
  }
  return 0;
}

std::unique_ptr<char[]> exactCopy(std::string const& s) {
  std::unique_ptr<char[]> p(new char[s.size() + 1]);
  std::memcpy(p.get(), s.c_str(), s.size() + 1);
  return p;
}

TEST(StrCmpNoCase, CStringsFollowTheByteRuleAcrossBlocks) {
  char const alphabet[] = {'a', 'A', 'z', 'Z', '@', '[', '_', '`', '{', 'm', 'M', '\x80', '\xE1', '\xC1'};
  std::mt19937 rng(11);
  unsigned long const bounds[] = {1, 7, 8, 9, 63, 64, 65, 130, zek::npos};
  for (int round = 0; round < 20000; ++round) {
    std::size_t const la = rng() % 200, lb = rng() % 200;
    std::string a, b;
    for (std::size_t i = 0; i < la; ++i) a += alphabet[rng() % sizeof alphabet];
    // Mostly the same text in another case, so the comparison runs long.
    for (std::size_t i = 0; i < lb; ++i) {
      char const c = i < la ? a[i] : alphabet[rng() % sizeof alphabet];
      b += (c >= 'a' && c <= 'z' && rng() % 2) ? static_cast<char>(c - 32) : c;
    }
    if (!b.empty() && rng() % 3 == 0) b[rng() % b.size()] = alphabet[rng() % sizeof alphabet];
    auto const pa = exactCopy(a), pb = exactCopy(b);
    for (unsigned long n : bounds) {
      int const want = referenceNoCase(pa.get(), pb.get(), n == zek::npos ? 1000 : n);
      ASSERT_EQ(want, sign(zek::StrCmp(pa.get(), pb.get(), n, true)))
          << "round " << round << " n=" << n << ": " << a << " vs " << b;
    }
  }
}

TEST(StrCmpNoCase, EndsAndBoundsOfCStrings) {
  struct Case {
    char const* a;
    char const* b;
    unsigned long n;
    int want;
  } const cases[] = {
      // a difference past the bound does not count, one inside it does
      {"0123456789abcdefX", "0123456789ABCDEFY", 16, 0},
      {"0123456789abcdefX", "0123456789ABCDEFY", 17, -1},
      // the shorter text ends: its NUL is smaller than any byte
      {"0123456789abcdef", "0123456789ABCDEFg", zek::npos, -1},
      {"0123456789abcdefg", "0123456789ABCDEF", zek::npos, 1},
      // equal texts longer than one block
      {"The quick brown fox jumps over the lazy dog, again and again and again!",
       "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG, AGAIN AND AGAIN AND AGAIN!", zek::npos, 0},
      // upper-case mapping decides: '_' (0x5F) is after 'A' (0x41)
      {"abc_", "ABCa", zek::npos, 1},
  };
  for (auto const& c : cases)
    EXPECT_EQ(c.want, sign(zek::StrCmp(c.a, c.b, c.n, true))) << c.a << " vs " << c.b << " n=" << c.n;
}

}  // namespace
