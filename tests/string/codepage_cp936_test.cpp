// The code page 936 tables against the platform's converter: every byte,
// every byte pair and every UTF-16 unit, then random texts (refused bytes,
// cut pairs, lone and paired surrogates) and short outputs, each compared
// with glibc iconv read by the rules the library has always applied to it.
#include "zek/string/codepage_cp936.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// glibc iconv ("CP936" <-> "UTF-16LE") with the library's rules: an
// undecodable byte gives U+FFFD and conversion goes on after it, a cut
// sequence gives one U+FFFD / '?' and ends it, a unit without a form gives
// '?' (a surrogate pair one '?'), a full output ends it.
class Reference {
 public:
  Reference()
      : toWide_(iconv_open("UTF-16LE", "CP936")), toNarrow_(iconv_open("CP936", "UTF-16LE")) {}
  ~Reference() {
    if (ok()) {
      iconv_close(toWide_);
      iconv_close(toNarrow_);
    }
  }
  bool ok() const { return toWide_ != kNone && toNarrow_ != kNone; }

  std::vector<unsigned short> toUtf16(std::vector<unsigned char> const& in, std::size_t cap) {
    std::vector<unsigned short> out(cap ? cap : 1);
    iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
    char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in.data()));
    std::size_t srcLeft = in.size();
    char* dst = reinterpret_cast<char*>(out.data());
    std::size_t dstLeft = cap * 2;
    while (srcLeft > 0 && cap > 0) {
      if (iconv(toWide_, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
      int const e = errno;
      if (e == E2BIG || dstLeft < 2) break;
      unsigned short const repl = 0xFFFD;
      std::memcpy(dst, &repl, 2);
      dst += 2;
      dstLeft -= 2;
      if (e == EINVAL) break;
      ++src;
      --srcLeft;
      iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(cap - dstLeft / 2);
    return out;
  }

  std::vector<char> toCp936(std::vector<unsigned short> const& in, std::size_t cap) {
    std::vector<char> out(cap ? cap : 1);
    iconv(toNarrow_, nullptr, nullptr, nullptr, nullptr);
    char* src = reinterpret_cast<char*>(const_cast<unsigned short*>(in.data()));
    std::size_t srcLeft = in.size() * 2;
    char* dst = out.data();
    std::size_t dstLeft = cap;
    while (srcLeft > 0 && cap > 0) {
      if (iconv(toNarrow_, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
      int const e = errno;
      if (e == E2BIG || dstLeft < 1) break;
      *dst++ = '?';
      --dstLeft;
      if (e == EINVAL || srcLeft < 2) break;
      unsigned short u, v;
      std::memcpy(&u, src, 2);
      std::size_t skip = 2;
      if (u >= 0xD800 && u <= 0xDBFF && srcLeft >= 4) {
        std::memcpy(&v, src + 2, 2);
        if (v >= 0xDC00 && v <= 0xDFFF) skip = 4;
      }
      src += skip;
      srcLeft -= skip;
      iconv(toNarrow_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(cap - dstLeft);
    return out;
  }

 private:
  static iconv_t const kNone;
  iconv_t toWide_;
  iconv_t toNarrow_;
};

iconv_t const Reference::kNone = reinterpret_cast<iconv_t>(-1);

std::vector<unsigned short> tablesToUtf16(std::vector<unsigned char> const& in, std::size_t cap) {
  std::vector<unsigned short> out(cap + 1, 0xABCD);
  unsigned long const w =
      zek::os::cp936ToUtf16(reinterpret_cast<char const*>(in.data()), in.size(), out.data(), cap);
  EXPECT_EQ(0xABCD, out[cap]) << "wrote past the capacity";
  out.resize(w);
  return out;
}

std::vector<char> tablesToCp936(std::vector<unsigned short> const& in, std::size_t cap) {
  std::vector<char> out(cap + 1, '\x5A');
  unsigned long const m = zek::os::utf16ToCp936(in.data(), in.size(), out.data(), cap);
  EXPECT_EQ('\x5A', out[cap]) << "wrote past the capacity";
  out.resize(m);
  return out;
}

class Cp936 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ref_.ok()) GTEST_SKIP() << "iconv has no CP936 here";
  }
  Reference ref_;
};

TEST_F(Cp936, EveryByteAndEveryPairDecodesAsIconv) {
  for (unsigned b = 0; b < 256; ++b) {
    std::vector<unsigned char> const in{static_cast<unsigned char>(b)};
    ASSERT_EQ(ref_.toUtf16(in, 2), tablesToUtf16(in, 2)) << std::hex << b;
  }
  for (unsigned lead = 0x80; lead < 256; ++lead) {
    for (unsigned trail = 0; trail < 256; ++trail) {
      // The pair alone, and followed by a byte (a refused pair goes on at
      // its second byte).
      std::vector<unsigned char> in{static_cast<unsigned char>(lead),
                                    static_cast<unsigned char>(trail)};
      ASSERT_EQ(ref_.toUtf16(in, 3), tablesToUtf16(in, 3)) << std::hex << lead << " " << trail;
      in.push_back('x');
      ASSERT_EQ(ref_.toUtf16(in, 4), tablesToUtf16(in, 4)) << std::hex << lead << " " << trail;
    }
  }
}

TEST_F(Cp936, EveryUnitEncodesAsIconv) {
  for (unsigned u = 0; u < 0x10000; ++u) {
    std::vector<unsigned short> in{static_cast<unsigned short>(u)};
    ASSERT_EQ(ref_.toCp936(in, 3), tablesToCp936(in, 3)) << std::hex << u;
    in.push_back('x');  // and what follows it (a surrogate before a non-surrogate)
    ASSERT_EQ(ref_.toCp936(in, 5), tablesToCp936(in, 5)) << std::hex << u;
  }
  // Surrogates before every low surrogate and before a high one.
  for (unsigned hi : {0xD800u, 0xDBFFu, 0xDC00u}) {
    for (unsigned lo = 0xDC00; lo < 0xE000; ++lo) {
      std::vector<unsigned short> const in{static_cast<unsigned short>(hi),
                                           static_cast<unsigned short>(lo), 'y'};
      ASSERT_EQ(ref_.toCp936(in, 5), tablesToCp936(in, 5)) << std::hex << hi << " " << lo;
    }
    std::vector<unsigned short> const twoHigh{static_cast<unsigned short>(hi), 0xD801, 0xDC01};
    ASSERT_EQ(ref_.toCp936(twoHigh, 5), tablesToCp936(twoHigh, 5));
  }
}

// The same inside long texts, which the converters take in 16-byte
// windows: every pair and every unit after ASCII runs of 0 to 3 spaces (no
// second byte of a pair), so that each starts at every offset of a window
// and some end past one; then ASCII runs of every length up to 40 between
// ideographs, the runs starting at every offset.
TEST_F(Cp936, EveryPairAndUnitInLongTexts) {
  for (unsigned lead = 0x80; lead < 256; ++lead) {
    std::vector<unsigned char> in;
    for (unsigned trail = 0; trail < 256; ++trail) {
      in.push_back(static_cast<unsigned char>(lead));
      in.push_back(static_cast<unsigned char>(trail));
      in.insert(in.end(), 1 + trail % 3, ' ');
    }
    ASSERT_EQ(ref_.toUtf16(in, in.size()), tablesToUtf16(in, in.size())) << std::hex << lead;
  }
  std::vector<unsigned short> units;
  for (unsigned u = 0; u < 0x10000; ++u) {
    units.push_back(static_cast<unsigned short>(u));
    units.insert(units.end(), u % 4, ' ');  // none: units side by side, surrogate pairs among them
  }
  ASSERT_EQ(ref_.toCp936(units, 2 * units.size()), tablesToCp936(units, 2 * units.size()));

  for (unsigned offset = 0; offset < 16; ++offset) {
    std::vector<unsigned char> bytes(offset, 'a');
    std::vector<unsigned short> wide(offset, 'a');
    for (unsigned len = 0; len <= 40; ++len) {
      bytes.insert(bytes.end(), {0xD6, 0xD0, 0xCE, 0xC4});
      bytes.insert(bytes.end(), len, static_cast<unsigned char>('b' + len % 20));
      wide.insert(wide.end(), {0x4E2D, 0x6587});
      wide.insert(wide.end(), len, static_cast<unsigned short>('b' + len % 20));
    }
    ASSERT_EQ(ref_.toUtf16(bytes, bytes.size()), tablesToUtf16(bytes, bytes.size())) << offset;
    ASSERT_EQ(ref_.toCp936(wide, 2 * wide.size()), tablesToCp936(wide, 2 * wide.size())) << offset;
  }
}

TEST_F(Cp936, RandomTextsAndShortOutputs) {
  std::mt19937 rng(936);
  for (int round = 0; round < 4000; ++round) {
    // Bytes: ASCII runs, pairs, and any byte at all.
    std::vector<unsigned char> bytes;
    std::size_t const nb = rng() % 80;
    while (bytes.size() < nb) {
      unsigned const kind = rng() % 4;
      if (kind == 0) {
        for (int k = rng() % 20; k > 0; --k)
          bytes.push_back(static_cast<unsigned char>(rng() % 128));
      } else if (kind == 1) {
        bytes.push_back(static_cast<unsigned char>(0x81 + rng() % 126));
        bytes.push_back(static_cast<unsigned char>(0x40 + rng() % 191));
      } else {
        bytes.push_back(static_cast<unsigned char>(rng() % 256));
      }
    }
    for (std::size_t cap :
         {bytes.size() + 1, bytes.size(), std::size_t(rng() % (bytes.size() + 1))})
      ASSERT_EQ(ref_.toUtf16(bytes, cap), tablesToUtf16(bytes, cap))
          << "round " << round << " cap " << cap;

    // Units: ASCII runs, ideographs, surrogates and anything.
    std::vector<unsigned short> units;
    std::size_t const nu = rng() % 60;
    while (units.size() < nu) {
      unsigned const kind = rng() % 5;
      if (kind == 0) {
        for (int k = rng() % 20; k > 0; --k)
          units.push_back(static_cast<unsigned short>(rng() % 128));
      } else if (kind == 1) {
        units.push_back(static_cast<unsigned short>(0x4E00 + rng() % 0x5200));
      } else if (kind == 2) {
        units.push_back(static_cast<unsigned short>(0xD800 + rng() % 0x800));
      } else {
        units.push_back(static_cast<unsigned short>(rng() % 0x10000));
      }
    }
    for (std::size_t cap :
         {units.size() * 2, units.size(), std::size_t(rng() % (units.size() * 2 + 1))})
      ASSERT_EQ(ref_.toCp936(units, cap), tablesToCp936(units, cap))
          << "round " << round << " cap " << cap;
  }
}

}  // namespace
