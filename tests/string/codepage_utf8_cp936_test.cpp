// UTF-8 <-> code page 936 in one pass against the two-pass paths they
// replaced: the library's UTF-8 -> UTF-16 decoder (utf8ToWstring) followed
// by os::utf16ToCp936, and os::cp936ToUtf16 followed by the library's
// UTF-16 -> UTF-8 encoder.  Every sequence class (every byte, every byte pair,
// every lead with every second byte and a spread of later bytes, every BMP
// code point, code points beyond it), cut sequences, random texts with
// refused bytes, every output capacity, and utf8ToAnsi / ansiToUtf8
// themselves (trailing NUL, the input a view of the output).
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "zek/string/codepage.h"
#include "zek/string/codepage_cp936.h"
#include "zek/string/string.h"

namespace {

// The two-pass path with the output bounded by cap.
std::string twoPass(std::string const& in, unsigned long cap) {
  zek::wstring units;
  zek::utf8ToWstring(zek::istr(in.data(), in.size()), units);
  std::string out(cap + 1, '\x5A');
  unsigned long const m =
      units.empty() ? 0 : zek::os::utf16ToCp936(units.data(), units.size(), &out[0], cap);
  out.resize(m);
  return out;
}

std::string onePass(std::string const& in, unsigned long cap) {
  std::string out(cap + 1, '\x5A');
  unsigned long const m = zek::os::utf8ToCp936(in.data(), in.size(), &out[0], cap);
  EXPECT_EQ('\x5A', out[cap]) << "wrote past the capacity";
  out.resize(m);
  return out;
}

std::string hex(std::string const& s) {
  static char const digits[] = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) {
    h += digits[c >> 4];
    h += digits[c & 15];
    h += ' ';
  }
  return h;
}

// Compares both paths with room to spare; failures are counted, the first
// few shown.
class Utf8Cp936 : public ::testing::Test {
 protected:
  void same(std::string const& in, unsigned long cap) {
    std::string const want = twoPass(in, cap);
    std::string const got = onePass(in, cap);
    if (want != got && ++failures_ <= 10)
      ADD_FAILURE() << "input " << hex(in) << "cap " << cap << ": want " << hex(want) << "got "
                    << hex(got);
  }
  void same(std::string const& in) { same(in, 2 * in.size()); }
  // Alone, between ASCII, and before a 16-byte ASCII run (the wide step).
  void inContexts(std::string const& seq) {
    same(seq);
    same("a" + seq + "b");
    same(seq + "0123456789abcdefXYZ");
  }
  int failures_ = 0;
};

std::string utf8(unsigned cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST_F(Utf8Cp936, EveryByteAndEveryPair) {
  for (unsigned a = 0; a < 256; ++a) {
    inContexts(std::string(1, static_cast<char>(a)));
    for (unsigned b = 0; b < 256; ++b) {
      std::string const s{static_cast<char>(a), static_cast<char>(b)};
      same(s);
      same(s + "x");
    }
  }
  EXPECT_EQ(0, failures_);
}

TEST_F(Utf8Cp936, EveryLeadWithEverySecondByteAndLaterBytes) {
  // Later bytes at the edges of the continuation range and outside it.
  unsigned char const later[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                 0xA0, 0xBF, 0xC0, 0xE4, 0xF0, 0xFF};
  for (unsigned a = 0xC0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      for (unsigned char c : later) {
        std::string const three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        same(three);
        same(three + "q");
        if (a >= 0xF0)  // four bytes and more announced
          for (unsigned char d : later) same(three + static_cast<char>(d));
      }
    }
  }
  EXPECT_EQ(0, failures_);
}

TEST_F(Utf8Cp936, EveryCodePointAndItsCutForms) {
  for (unsigned cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string const s = utf8(cp);
    inContexts(s);
    same(s + s);
    same(s.substr(0, s.size() - 1));        // cut by the end
    same(s.substr(0, s.size() - 1) + "z");  // cut by another byte
  }
  unsigned const beyond[] = {0x10000, 0x1F600, 0x20000, 0x2A6D6, 0xFFFFF, 0x10FFFF};
  for (unsigned cp : beyond) {
    std::string const s = utf8(cp);
    inContexts(s);
    for (std::size_t k = 1; k < s.size(); ++k) {
      same(s.substr(0, k));
      same(s.substr(0, k) + "z");
    }
  }
  // Overlong forms, encoded surrogates, above U+10FFFF, 5- and 6-byte forms.
  char const* const refused[] = {"\xC0\x80",
                                 "\xC1\xBF",
                                 "\xE0\x80\x80",
                                 "\xE0\x9F\xBF",
                                 "\xED\xA0\x80",
                                 "\xED\xBF\xBF",
                                 "\xF0\x80\x80\x80",
                                 "\xF0\x8F\xBF\xBF",
                                 "\xF4\x90\x80\x80",
                                 "\xF5\x80\x80\x80",
                                 "\xF8\x88\x80\x80\x80",
                                 "\xFC\x84\x80\x80\x80\x80",
                                 "\xFE",
                                 "\xFF\xFF",
                                 "\x80\x80\x80",
                                 "\xED\x24\x80"};
  for (char const* r : refused) inContexts(r);
  EXPECT_EQ(0, failures_);
}

// The same inside long texts, which the conversion takes in 16-byte
// windows: every BMP code point, then every lead with every second byte and
// the later bytes above, each after 0 to 3 spaces (which end any sequence),
// so that each starts at every offset of a window and some end past one.
TEST_F(Utf8Cp936, EverySequenceInLongTexts) {
  std::string s;
  for (unsigned cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    s += utf8(cp);
    s.append(cp % 4, ' ');
    if (s.size() >= 4096) {
      same(s);
      s.clear();
    }
  }
  same(s);
  unsigned char const later[] = {0x00, 0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xE4, 0xFF};
  for (unsigned a = 0xC0; a < 256; ++a) {
    s.clear();
    for (unsigned b = 0; b < 256; ++b) {
      for (unsigned char c : later) {
        s += {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        s.append(1 + (b + c) % 3, ' ');
      }
    }
    same(s);
  }
  EXPECT_EQ(0, failures_);
}

// Random texts from pieces: ASCII runs long and short, legal sequences of
// every length, random bytes, cut sequences and NULs; each at full room
// and, for the short ones, at every smaller capacity.
TEST_F(Utf8Cp936, RandomTextsAndEveryCapacity) {
  std::mt19937 rng(936);
  std::uniform_int_distribution<unsigned> pick(0, 7);
  std::uniform_int_distribution<unsigned> byte(0, 255);
  std::uniform_int_distribution<unsigned> bmp(0x80, 0xFFFF);
  std::uniform_int_distribution<unsigned> astral(0x10000, 0x10FFFF);
  std::uniform_int_distribution<unsigned> runLength(1, 40);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    unsigned const pieces = 1 + byte(rng) % 12;
    for (unsigned p = 0; p < pieces; ++p) {
      switch (pick(rng)) {
        case 0: {
          unsigned const k = runLength(rng);
          for (unsigned i = 0; i < k; ++i) s += static_cast<char>(0x20 + byte(rng) % 0x5F);
          break;
        }
        case 1:
        case 2: {
          unsigned cp = bmp(rng);
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0x4E2D;
          s += utf8(cp);
          break;
        }
        case 3:
          s += utf8(0x4E00 + byte(rng) * 80);  // ideographs, mostly with a form
          break;
        case 4:
          s += utf8(astral(rng));
          break;
        case 5:
          s += static_cast<char>(byte(rng));
          break;
        case 6: {
          std::string const t = utf8(bmp(rng) | 0x800);
          s += t.substr(0, 1 + byte(rng) % (t.size() - 1));
          break;
        }
        default:
          s += '\0';
          break;
      }
    }
    same(s);
    if (s.size() <= 24)
      for (unsigned long cap = 0; cap < 2 * s.size(); ++cap) same(s, cap);
  }
  EXPECT_EQ(0, failures_);
}

// The one-pass conversion convert against the two-pass one (toUnits, then
// fromUnits) on every text, also when its output string is its own input,
// whole and in part.
template <class ToUnits, class FromUnits, class Convert>
void sameAsTwoPassOnItsOwnOutput(std::initializer_list<std::string> texts, ToUnits toUnits,
                                 FromUnits fromUnits, Convert convert) {
  for (std::string const& t : texts) {
    zek::wstring units;
    toUnits(zek::istr(t.data(), t.size()), units);
    zek::String want;
    fromUnits(zek::iwstr(units.data(), units.size()), want);
    zek::String got("left over");
    convert(zek::istr(t.data(), t.size()), got);
    EXPECT_EQ(hex(want), hex(got)) << hex(t);

    zek::String self(t);
    convert(zek::istr(self.c_str(), self.size()), self);
    EXPECT_EQ(hex(want), hex(self)) << hex(t);
    if (t.size() > 2) {
      zek::String part(t);
      convert(zek::istr(part.c_str() + 1, part.size() - 1), part);
      zek::String partWant;
      convert(zek::istr(t.data() + 1, t.size() - 1), partWant);
      EXPECT_EQ(hex(partWant), hex(part)) << hex(t);
    }
  }
}

TEST(Utf8ToAnsi, SameAsTheTwoPassPathAndSafeOnItsOwnOutput) {
  std::initializer_list<std::string> const texts = {
      "",
      std::string("abc\0", 4),
      std::string("\xE4\xB8\xAD\0", 4),
      "\xE4\xB8\xAD\xE6\x96\x87 plain text of more than sixteen bytes \xF0\x9F\x98\x80",
      "\xC3\xA9\xE2\x82\xAC\xFF\xE4\xB8",
      std::string(5000, 'x') + "\xE4\xB8\xAD"};
  sameAsTwoPassOnItsOwnOutput(
      texts, [](zek::istr in, zek::wstring& out) { zek::utf8ToWstring(in, out); },
      [](zek::iwstr in, zek::String& out) { zek::wstringToAnsi(in, out); },
      [](zek::istr in, zek::String& out) { zek::utf8ToAnsi(in, out); });
}

// Code page 936 -> UTF-8, whole characters up to cap, by the two-pass path:
// the units of ansiToWstring, each one's UTF-8 from wstringToUtf8.
std::string cp936TwoPass(std::string const& in, unsigned long cap) {
  zek::wstring units;
  zek::ansiToWstring(zek::istr(in.data(), in.size()), units);
  std::string out;
  for (unsigned short u : units) {
    zek::String one;
    zek::wstringToUtf8(zek::iwstr(&u, 1), one);
    std::string const piece = u == 0 ? std::string(1, '\0') : std::string(one);
    if (out.size() + piece.size() > cap) break;
    out += piece;
  }
  return out;
}

std::string cp936OnePass(std::string const& in, unsigned long cap) {
  std::string out(cap + 1, '\x5A');
  unsigned long const m = zek::os::cp936ToUtf8(in.data(), in.size(), &out[0], cap);
  EXPECT_EQ('\x5A', out[cap]) << "wrote past the capacity";
  out.resize(m);
  return out;
}

class Cp936Utf8 : public ::testing::Test {
 protected:
  void same(std::string const& in, unsigned long cap) {
    std::string const want = cp936TwoPass(in, cap);
    std::string const got = cp936OnePass(in, cap);
    if (want != got && ++failures_ <= 10)
      ADD_FAILURE() << "input " << hex(in) << "cap " << cap << ": want " << hex(want) << "got "
                    << hex(got);
  }
  void same(std::string const& in) { same(in, 3 * in.size()); }
  int failures_ = 0;
};

TEST_F(Cp936Utf8, EveryByteAndEveryPairInContext) {
  for (unsigned a = 0; a < 256; ++a) {
    std::string const one(1, static_cast<char>(a));
    same(one);
    same(one + "0123456789abcdefXYZ");
    for (unsigned b = 0; b < 256; ++b) {
      std::string const s{static_cast<char>(a), static_cast<char>(b)};
      same(s);
      same("a" + s + "\xD6\xD0");
      same(s + "\x81");  // then a pair cut by the end
    }
  }
  EXPECT_EQ(0, failures_);
}

// Every pair inside a long text, which the conversion takes in 16-byte
// windows: after 1 to 3 spaces (no second byte of a pair), so that each
// starts at every offset of a window and some end past one.
TEST_F(Cp936Utf8, EveryPairInLongTexts) {
  for (unsigned lead = 0x80; lead < 256; ++lead) {
    std::string s;
    for (unsigned trail = 0; trail < 256; ++trail) {
      s += {static_cast<char>(lead), static_cast<char>(trail)};
      s.append(1 + trail % 3, ' ');
    }
    same(s);
  }
  EXPECT_EQ(0, failures_);
}

TEST_F(Cp936Utf8, RandomTextsAndEveryCapacity) {
  std::mt19937 rng(9360);
  std::uniform_int_distribution<unsigned> pick(0, 4);
  std::uniform_int_distribution<unsigned> byte(0, 255);
  std::uniform_int_distribution<unsigned> runLength(1, 40);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    unsigned const pieces = 1 + byte(rng) % 12;
    for (unsigned p = 0; p < pieces; ++p) {
      switch (pick(rng)) {
        case 0: {
          unsigned const k = runLength(rng);
          for (unsigned i = 0; i < k; ++i) s += static_cast<char>(0x20 + byte(rng) % 0x5F);
          break;
        }
        case 1:
        case 2:
          s += static_cast<char>(0x81 + byte(rng) % 0x7E);
          s += static_cast<char>(0x40 + byte(rng) % 0xBF);
          break;
        case 3:
          s += static_cast<char>(byte(rng));
          break;
        default:
          s += '\0';
          break;
      }
    }
    same(s);
    if (s.size() <= 24)
      for (unsigned long cap = 0; cap < 3 * s.size(); ++cap) same(s, cap);
  }
  EXPECT_EQ(0, failures_);
}

TEST(AnsiToUtf8, SameAsTheTwoPassPathAndSafeOnItsOwnOutput) {
  std::initializer_list<std::string> const texts = {
      "",
      std::string("abc\0", 4),
      std::string("\xD6\xD0\0", 4),
      "\xD6\xD0\xCE\xC4 plain text of more than sixteen bytes \x80\xFF",
      "\x81\x30\xA1",
      std::string(5000, 'x') + "\xD6\xD0\xD6"};
  sameAsTwoPassOnItsOwnOutput(
      texts, [](zek::istr in, zek::wstring& out) { zek::ansiToWstring(in, out); },
      [](zek::iwstr in, zek::String& out) { zek::wstringToUtf8(in, out); },
      [](zek::istr in, zek::String& out) { zek::ansiToUtf8(in, out); });
}

}  // namespace
