// The case-insensitive comparison compares many bytes per step (whole
// registers; narrower steps near a page end and at a view's end); these
// checks hold it to the byte-by-byte rule on texts that cross its step
// boundaries, with every kind of byte, bounds n of every size, exact-size
// heap copies (a read past a view is caught by the address checker) and
// texts that end right before an unreadable page (a read past the page
// that holds a text's end faults).
//
// Each check runs on the entries the library binds and, on x86_64, on each
// build of them that the processor can run (SSE2, AVX2, AVX-512): the
// library's source is compiled into this program for that, without its
// exported entries.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zek/string/istr.h"
#include "zek/string/str_func.h"

#if defined(__x86_64__)
#define ZEK_NOCASE_KERNELS_ONLY 1
#include "zek/string/str_nocase.cpp"
#endif

namespace {

// One build of the three entries.
struct Build {
  char const* name;
  int (*text)(char const*, char const*, unsigned long, bool);
  int (*view)(zek::istr const&, zek::istr const&, unsigned long, bool);
  int (*unsafe)(char const*, char const*, unsigned long, bool);
  bool usable;
};

std::vector<Build> builds() {
  std::vector<Build> v;
  // The exported entries (their overloads named through lambdas).
  v.push_back({"bound",
               [](char const* a, char const* b, unsigned long n, bool c) {
                 return zek::StrCmp(a, b, n, c);
               },
               [](zek::istr const& a, zek::istr const& b, unsigned long n, bool c) {
                 return zek::StrCmp(a, b, n, c);
               },
               &zek::StrCmpUnsafe, true});
  // The view entry through its address: the library's own path for every
  // view, where a call by name may take the inline short path.
  using View = int (*)(zek::istr const&, zek::istr const&, unsigned long, bool);
  v.push_back({"entry", v.front().text, static_cast<View>(&zek::StrCmp), &zek::StrCmpUnsafe, true});
#if defined(__x86_64__)
  namespace d = zek::detail;
  d::Isa const best = d::bestIsa();
  v.push_back({"sse2", &d::sse2::strCmpText, &d::sse2::strCmpView, &d::sse2::strCmpUnsafe, true});
  v.push_back({"avx2", &d::avx2::strCmpText, &d::avx2::strCmpView, &d::avx2::strCmpUnsafe,
               best >= d::Isa::kAvx2});
  v.push_back({"avx512", &d::avx512::strCmpText, &d::avx512::strCmpView, &d::avx512::strCmpUnsafe,
               best >= d::Isa::kAvx512});
#endif
  return v;
}

void PrintTo(Build const& b, std::ostream* os) { *os << b.name; }

class StrCmpNoCase : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    if (!GetParam().usable)
      GTEST_SKIP() << "the processor cannot run the " << GetParam().name << " build";
  }
  // The case-insensitive C-string comparison of the build, checked against
  // its StrCmpUnsafe (the same comparison for texts that are not null).
  int nocase(char const* a, char const* b, unsigned long n, bool noCase) const {
    int const r = GetParam().text(a, b, n, noCase);
    int const unsafe = GetParam().unsafe(a, b, n, noCase);
    EXPECT_EQ((r > 0) - (r < 0), (unsafe > 0) - (unsafe < 0)) << "StrCmpUnsafe differs, n=" << n;
    return r;
  }
  int nocase(zek::istr const& a, zek::istr const& b, unsigned long n, bool noCase) const {
    return GetParam().view(a, b, n, noCase);
  }
};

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

TEST_P(StrCmpNoCase, CStringsFollowTheByteRuleAcrossBlocks) {
  char const alphabet[] = {'a', 'A', 'z', 'Z', '@',    '[',    '_',
                           '`', '{', 'm', 'M', '\x80', '\xE1', '\xC1'};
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
      ASSERT_EQ(want, sign(nocase(pa.get(), pb.get(), n, true)))
          << "round " << round << " n=" << n << ": " << a << " vs " << b;
    }
  }
}

TEST_P(StrCmpNoCase, EndsAndBoundsOfCStrings) {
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
    EXPECT_EQ(c.want, sign(nocase(c.a, c.b, c.n, true))) << c.a << " vs " << c.b << " n=" << c.n;
}

// The exact results, not only their signs: StrCmp answers -1, 0 or 1 when a
// side is blank (its first byte NUL); StrCmpUnsafe answers the raw byte
// difference at a NUL and the difference of the upper cases elsewhere, and
// StrCmp answers the same for texts that are not blank.  Each also from a
// text near its page's end, which takes the careful path.
TEST_P(StrCmpNoCase, ExactResultsOfBlankAndOtherCStrings) {
  struct Case {
    char const* a;
    char const* b;
    unsigned long n;
    int strCmp;
    int unsafe;
  };
  Case const cases[] = {
      {"", "abc", zek::npos, -1, -'a'},
      {"abc", "", zek::npos, 1, 'a'},
      {"", "", zek::npos, 0, 0},
      {"", "x", 5, -1, -'x'},
      {"\xE1", "", 1, 1, 0xE1},
      {"abc", "ABD", zek::npos, 'C' - 'D', 'C' - 'D'},
      {"a{", "A[", zek::npos, '{' - '[', '{' - '['},
      {"ab", "abc", zek::npos, -'c', -'c'},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678", zek::npos,
       '9', '9'},
  };
  long const page = sysconf(_SC_PAGESIZE);
  char* const two = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(two, MAP_FAILED);
  for (auto const& c : cases) {
    auto const pa = exactCopy(c.a), pb = exactCopy(c.b);
    EXPECT_EQ(c.strCmp, GetParam().text(pa.get(), pb.get(), c.n, true)) << c.a << " vs " << c.b;
    EXPECT_EQ(c.unsafe, GetParam().unsafe(pa.get(), pb.get(), c.n, true)) << c.a << " vs " << c.b;
    // The first text (with its NUL) ends 3 bytes before its page's end.
    std::size_t const la = std::strlen(c.a) + 1;
    char* const nearEnd = two + page - 3 - la;
    std::memcpy(nearEnd, c.a, la);
    EXPECT_EQ(c.strCmp, GetParam().text(nearEnd, pb.get(), c.n, true)) << c.a << " near a page end";
    EXPECT_EQ(c.unsafe, GetParam().unsafe(nearEnd, pb.get(), c.n, true))
        << c.a << " near a page end";
  }
  munmap(two, 2 * page);
}

// Every byte value, weighted towards letters of both cases and the bytes
// next to them, so that long runs compare equal under folding.
std::string randomPair(std::mt19937& rng, std::size_t n, std::string& other) {
  static char const near[] = {'a', 'A', 'z', 'Z', '@',    '[',    '_',    '`',
                              '{', 'm', 'M', ' ', '\x80', '\xE1', '\xC1', '\xFA'};
  std::string s;
  other.clear();
  for (std::size_t i = 0; i < n; ++i) {
    char c = rng() % 4 == 0 ? static_cast<char>(1 + rng() % 255) : near[rng() % sizeof near];
    s += c;
    other += (c >= 'a' && c <= 'z' && rng() % 2)   ? static_cast<char>(c - 32)
             : (c >= 'A' && c <= 'Z' && rng() % 2) ? static_cast<char>(c + 32)
                                                   : c;
  }
  if (n && rng() % 2) other[rng() % n] = static_cast<char>(rng() % 256);  // one change (NUL too)
  return s;
}

TEST_P(StrCmpNoCase, ViewsFollowTheByteRuleAndStayInside) {
  std::mt19937 rng(23);
  for (int round = 0; round < 20000; ++round) {
    std::size_t const n = rng() % 300;
    std::string b;
    std::string const a = randomPair(rng, n, b);
    // Exact-size heap copies without terminator: a read past the view is
    // outside the allocation.
    std::unique_ptr<char[]> pa(new char[n ? n : 1]), pb(new char[n ? n : 1]);
    std::memcpy(pa.get(), a.data(), n);
    std::memcpy(pb.get(), b.data(), n);
    int want = referenceNoCase(pa.get(), pb.get(), n);
    if (n == 0) want = 0;
    ASSERT_EQ(want, sign(nocase(zek::istr(pa.get(), n), zek::istr(pb.get(), n), zek::npos, true)))
        << "round " << round << " n=" << n;
    // Against a shorter view: the common part, then the lengths.
    std::size_t const m = rng() % (n + 1);
    int shorter = m ? referenceNoCase(pa.get(), pb.get(), m) : 0;
    if (shorter == 0) shorter = n > m ? 1 : 0;
    ASSERT_EQ(shorter,
              sign(nocase(zek::istr(pa.get(), n), zek::istr(pb.get(), m), zek::npos, true)))
        << "round " << round << " n=" << n << " m=" << m;
    ASSERT_EQ(-shorter,
              sign(nocase(zek::istr(pb.get(), m), zek::istr(pa.get(), n), zek::npos, true)))
        << "round " << round << " n=" << n << " m=" << m;
  }
}

// One difference (or NUL) at every position of texts of up to 300 bytes, at
// several offsets of the two sides: the comparison must stop at exactly that
// byte whichever step or block of 128 it falls in.  The kinds include the
// bytes that differ only in the case bit but are not letters ('@' and '`',
// '[' and '{', '_' and DEL, 0xC1 and 0xE1), which a block test that looks
// at the case bit alone would let through.
TEST_P(StrCmpNoCase, OneDifferenceAtEveryPosition) {
  struct Kind {
    char a, b;
  } const kinds[] = {{'@', '`'}, {'[', '{'},  {'_', '\x7F'}, {'\xC1', '\xE1'}, {'m', 'n'},
                     {'z', '{'}, {'a', '\0'}, {'\0', '\0'},  {'Z', 'a'}};
  std::string const base = "the Quick brown FOX jumps over the lazy dog, 0123456789 [x]_{y}~`z@ ";
  std::unique_ptr<char[]> bufA(new char[400]), bufB(new char[400]);
  for (std::size_t const offA : {0, 13}) {
    for (std::size_t const offB : {0, 7, 32}) {
      for (std::size_t len = 1; len <= 300; len += len < 40 ? 1 : 7) {
        char* const a = bufA.get() + offA;
        char* const b = bufB.get() + offB;
        for (std::size_t i = 0; i < len; ++i) {
          char const c = base[i % base.size()];
          a[i] = c;
          b[i] = (c >= 'a' && c <= 'z')   ? static_cast<char>(c - 32)
                 : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32)
                                          : c;
        }
        a[len] = b[len] = '\0';
        for (std::size_t pos = 0; pos < len; ++pos) {
          for (Kind const& k : kinds) {
            char const keepA = a[pos], keepB = b[pos];
            a[pos] = k.a;
            b[pos] = k.b;
            int const want = referenceNoCase(a, b, len + 1);
            ASSERT_EQ(want, sign(nocase(a, b, zek::npos, true))) << "len " << len << " pos " << pos;
            ASSERT_EQ(-want, sign(nocase(b, a, zek::npos, true)))
                << "len " << len << " pos " << pos;
            int const wantView = referenceNoCase(a, b, len);
            ASSERT_EQ(wantView, sign(nocase(zek::istr(a, len), zek::istr(b, len), zek::npos, true)))
                << "view len " << len << " pos " << pos;
            a[pos] = keepA;
            b[pos] = keepB;
          }
        }
        ASSERT_EQ(0, nocase(a, b, zek::npos, true)) << "len " << len;
        ASSERT_EQ(0, nocase(zek::istr(a, len), zek::istr(b, len), zek::npos, true))
            << "len " << len;
      }
    }
  }
}

// Two readable pages followed by an unreadable one.
class GuardedPages {
 public:
  GuardedPages() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* p = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    if (base_) mprotect(base_ + 2 * page_, page_, PROT_NONE);
  }
  ~GuardedPages() {
    if (base_) munmap(base_, 3 * page_);
  }
  bool ok() const { return base_ != nullptr; }
  // Room for n bytes that end at the guard.
  char* endingAtGuard(std::size_t n) const { return base_ + 2 * page_ - n; }
  char* start() const { return base_; }

 private:
  std::size_t page_;
  char* base_;
};

TEST_P(StrCmpNoCase, TextsEndingAtAnUnreadablePage) {
  GuardedPages ga, gb;
  ASSERT_TRUE(ga.ok() && gb.ok());
  std::mt19937 rng(5);
  for (std::size_t len = 0; len < 300; ++len) {
    for (int variant = 0; variant < 4; ++variant) {
      std::string b;
      std::string const a = randomPair(rng, len, b);
      // C strings whose NUL is the last readable byte (one side, or both).
      char* pa = ga.endingAtGuard(len + 1);
      char* pb = variant % 2 ? gb.endingAtGuard(len + 1) : gb.start() + rng() % 64;
      std::memcpy(pa, a.c_str(), len + 1);
      std::memcpy(pb, b.c_str(), len + 1);
      for (unsigned long n :
           {zek::npos, static_cast<unsigned long>(len), static_cast<unsigned long>(len / 2)}) {
        int const want = referenceNoCase(pa, pb, n == zek::npos ? len + 1 : n);
        ASSERT_EQ(want, sign(nocase(pa, pb, n, true))) << "len " << len << " n " << n;
        ASSERT_EQ(-want, sign(nocase(pb, pa, n, true))) << "len " << len << " n " << n;
      }
      // Views whose last byte is the last readable one (no terminator).
      char* va = ga.endingAtGuard(len);
      char* vb = gb.endingAtGuard(len);
      std::memcpy(va, a.data(), len);
      std::memcpy(vb, b.data(), len);
      int const want = len ? referenceNoCase(va, vb, len) : 0;
      ASSERT_EQ(want, sign(nocase(zek::istr(va, len), zek::istr(vb, len), zek::npos, true)))
          << "view len " << len;
    }
  }
}

// Two C strings that agree until the shorter one ends, each ending right
// before its unreadable page, for every pair of lengths up to 200: the
// terminator is found at every position relative to the steps and to the
// page end on both sides, without a load past either page.
TEST_P(StrCmpNoCase, TerminatorsAtEveryPositionBeforeAnUnreadablePage) {
  GuardedPages ga, gb;
  ASSERT_TRUE(ga.ok() && gb.ok());
  std::string const text = "abcdefghijklmnopqrstuvwxyz@[`{0123456789";
  for (std::size_t la = 0; la <= 200; ++la) {
    char* const pa = ga.endingAtGuard(la + 1);
    for (std::size_t i = 0; i < la; ++i) pa[i] = text[i % text.size()];
    pa[la] = '\0';
    for (std::size_t lb = 0; lb <= 200; ++lb) {
      char* const pb = gb.endingAtGuard(lb + 1);
      for (std::size_t i = 0; i < lb; ++i) {
        char const c = text[i % text.size()];
        pb[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      }
      pb[lb] = '\0';
      int const want = la == lb ? 0 : (la < lb ? -1 : 1);
      ASSERT_EQ(want, sign(nocase(pa, pb, zek::npos, true))) << la << " " << lb;
      ASSERT_EQ(-want, sign(nocase(pb, pa, zek::npos, true))) << la << " " << lb;
    }
  }
}

// The short views a call by name compares inline (one length, 8 to 32
// bytes) give the very value of the library's entry, for every length
// around that range, every start up to 16 bytes before an unreadable page,
// and one difference (or NUL) of each kind at every position.
TEST(StrCmpNoCaseInline, SameValueAsTheEntryBeforeAnUnreadablePage) {
  using View = int (*)(zek::istr const&, zek::istr const&, unsigned long, bool);
  View const entry = &zek::StrCmp;
  GuardedPages ga, gb;
  ASSERT_TRUE(ga.ok() && gb.ok());
  struct Kind {
    char a, b;
  } const kinds[] = {{'q', 'Q'},       {'@', '`'}, {'m', 'n'},  {'a', 'B'},
                     {'\xC1', '\xE1'}, {'Z', 'a'}, {'a', '\0'}, {'\0', '\0'}};
  std::string const base = "Keys_And-Names.0123456789[x]{y}~`z@ the quick brown";
  for (std::size_t len = 1; len <= 34; ++len) {
    for (std::size_t gap = 0; gap < 16; ++gap) {
      char* const a = ga.endingAtGuard(len + gap);
      char* const b = gb.endingAtGuard(len + (15 - gap));
      for (std::size_t i = 0; i < len; ++i) {
        a[i] = base[i];
        b[i] = static_cast<char>(base[i] >= 'a' && base[i] <= 'z' ? base[i] - 32 : base[i]);
      }
      zek::istr const va(a, len), vb(b, len);
      ASSERT_EQ(0, zek::StrCmp(va, vb, zek::npos, true)) << "len " << len;
      for (std::size_t pos = 0; pos < len; ++pos) {
        for (Kind const& k : kinds) {
          char const keepA = a[pos], keepB = b[pos];
          a[pos] = k.a;
          b[pos] = k.b;
          int const want = entry(va, vb, zek::npos, true);
          ASSERT_EQ(referenceNoCase(a, b, len), sign(want)) << "len " << len << " pos " << pos;
          ASSERT_EQ(want, zek::StrCmp(va, vb, zek::npos, true)) << "len " << len << " pos " << pos;
          ASSERT_EQ(-want, zek::StrCmp(vb, va, len, true)) << "len " << len << " pos " << pos;
          a[pos] = keepA;
          b[pos] = keepB;
        }
      }
    }
  }
}

// C strings that run from one page into the next, starting at every offset
// of the last 130 bytes of the first page (the other side a little later),
// with no difference or one at every position around the page end: the
// step that ends at the page end and the steps after it must see each byte
// once and stop where the rule says.
TEST_P(StrCmpNoCase, TextsAcrossAPageEnd) {
  GuardedPages ga, gb;
  ASSERT_TRUE(ga.ok() && gb.ok());
  std::size_t const page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::string const text = "abcdefghijklmnopqrstuvwxyz@[`{0123456789 ";
  for (std::size_t k = 1; k <= 130; ++k) {
    std::size_t const len = k + 100;
    char* const pa = ga.start() + page - k;
    char* const pb = gb.start() + page - (k > 37 ? k - 37 : k);
    for (std::size_t i = 0; i < len; ++i) {
      char const c = text[i % text.size()];
      pa[i] = c;
      pb[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    pa[len] = pb[len] = '\0';
    ASSERT_EQ(0, nocase(pa, pb, zek::npos, true)) << k;
    for (std::size_t pos = 0; pos < len; ++pos) {
      char const keep = pb[pos];
      pb[pos] = '{';
      int const want = referenceNoCase(pa, pb, len + 1);
      ASSERT_EQ(want, sign(nocase(pa, pb, zek::npos, true))) << "k " << k << " pos " << pos;
      ASSERT_EQ(-want, sign(nocase(pb, pa, zek::npos, true))) << "k " << k << " pos " << pos;
      ASSERT_EQ(pos < len - 3 ? want : 0, sign(nocase(pa, pb, len - 3, true)))
          << "k " << k << " pos " << pos;
      pb[pos] = keep;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, StrCmpNoCase, ::testing::ValuesIn(builds()),
                         [](::testing::TestParamInfo<Build> const& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
