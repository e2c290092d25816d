// StrCmp and StrCmpUnsafe: the comparison entries, with the case-insensitive
// kernels (see str_nocase.h).
//
// The byte rule of a step is nocase::sse2::diff() in str_nocase.h; the AVX2
// steps here apply the same rule to 32 bytes, the AVX-512 steps fold both
// sides and compare them.  The entries are built once
// per instruction set from str_nocase_loop.inc; on x86_64 the dynamic linker
// binds the exported names to one of them when the library is loaded.
// This file defines the library's view entry itself: the callers' inline
// short path (zek/string/istr.h) is left out here.
#define ZEK_STRCMP_VIEW_EXTERN 1

#include "str_nocase.h"

#include <cstdint>
#include <cstring>

#include "ctype_c.h"
#include "length_diff.h"
#include "zek/string/istr.h"
#include "zek/string/str_func.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zek {
namespace detail {
namespace {

using nocase::kPage;
using nocase::upper;

inline int sign(int r) { return (r > 0) - (r < 0); }

// The forms off the case-insensitive path stay out of line, so that the
// entries reach them by a jump and need no stack frame of their own.

// At least one side null (and the two not the same): the blank rule.
__attribute__((noinline)) int blankOrder(char const* a, char const* b) {
  return int(a && *a) - int(b && *b);
}

// The case-sensitive forms, shared by every build of the entries.
__attribute__((noinline)) int caseCompareText(char const* a, char const* b, unsigned long n) {
  if (n == npos) return sign(std::strcmp(a, b));
  return sign(std::strncmp(a, b, n));
}

// Views of la and lb bytes (both at least 1, n at least 1): over the common
// length, then by length.
__attribute__((noinline)) int caseCompareViews(char const* a, char const* b, unsigned long la,
                                               unsigned long lb, unsigned long n) {
  if (la > n) la = n;
  if (lb > n) lb = n;
  int const r = sign(std::strncmp(a, b, la < lb ? la : lb));
  if (r != 0) return r;
  return lengthDiff(la, lb);
}

using Text = int(char const*, char const*, unsigned long, bool);
using View = int(istr const&, istr const&, unsigned long, bool);

#if defined(__x86_64__)

// ---------------------------------------------------------------- SSE2

// The block test of both builds (clean128): 128 bytes hold nothing that
// ends the comparison when
//   - every d = x ^ y has no bit but the case bit: the OR of all d and'ed
//     with ~0x20 is 0;
//   - where d is the case bit, x | 0x20 is a letter: with u = (x | 0x20) -
//     'a' (0 to 25 for the letters, above for every other byte), min(d, u)
//     is 0 where d is 0 and u where d is 0x20, so the largest min(d, u) is
//     at most 25;
//   - no byte of x is NUL: the smallest x is not 0.
// Seven operations per register against the eight of the exact step, and
// one test per block; the exact steps then find the byte of a block that
// fails.

namespace sse2 {

using nocase::consts;
using nocase::Consts;
using nocase::sse2::load;
using nocase::sse2::stop16;
using nocase::sse2::stop8;
using nocase::sse2::zeros;

struct K {
  __m128i caseBit, bias, limit, letterBase, lastLetter, notCase;
};

inline __m128i constant(signed char const* p) {
  return _mm_load_si128(reinterpret_cast<__m128i const*>(p));
}

inline K loadK() {
  Consts const* const c = consts();
  return {constant(c->caseBit),    constant(c->bias),       constant(c->limit),
          constant(c->letterBase), constant(c->lastLetter), constant(c->notCase)};
}

// nocase::sse2::keep() with the constants in registers.
inline __m128i keep(__m128i x, __m128i y, K const& k) {
  __m128i const letter = _mm_cmpgt_epi8(k.limit, _mm_add_epi8(_mm_or_si128(x, k.caseBit), k.bias));
  __m128i const d = _mm_andnot_si128(_mm_and_si128(letter, k.caseBit), _mm_xor_si128(x, y));
  return _mm_min_epu8(_mm_cmpeq_epi8(d, _mm_setzero_si128()), x);
}

inline std::uint32_t stop32(unsigned char const* a, unsigned char const* b, K const& k) {
  return zeros(keep(load(a), load(b), k)) | zeros(keep(load(a + 16), load(b + 16), k)) << 16;
}

// 64 bytes: one test for the four steps, the masks only on a hit.
inline std::uint64_t stop64(unsigned char const* a, unsigned char const* b, K const& k) {
  __m128i const s0 = keep(load(a), load(b), k), s1 = keep(load(a + 16), load(b + 16), k);
  __m128i const s2 = keep(load(a + 32), load(b + 32), k), s3 = keep(load(a + 48), load(b + 48), k);
  if (zeros(_mm_min_epu8(_mm_min_epu8(s0, s1), _mm_min_epu8(s2, s3))) == 0) return 0;
  return std::uint64_t(zeros(s0)) | std::uint64_t(zeros(s1)) << 16 |
         std::uint64_t(zeros(s2)) << 32 | std::uint64_t(zeros(s3)) << 48;
}

inline bool clean128(unsigned char const* a, unsigned char const* b, K const& k) {
  __m128i x = load(a);
  __m128i d = _mm_xor_si128(x, load(b));
  __m128i all = d;
  __m128i most = _mm_min_epu8(d, _mm_add_epi8(_mm_or_si128(x, k.caseBit), k.letterBase));
  __m128i low = x;
  for (int i = 16; i < 128; i += 16) {
    x = load(a + i);
    d = _mm_xor_si128(x, load(b + i));
    all = _mm_or_si128(all, d);
    most =
        _mm_max_epu8(most, _mm_min_epu8(d, _mm_add_epi8(_mm_or_si128(x, k.caseBit), k.letterBase)));
    low = _mm_min_epu8(low, x);
  }
  __m128i const bad = _mm_or_si128(
      _mm_and_si128(all, k.notCase),
      _mm_or_si128(_mm_subs_epu8(most, k.lastLetter), _mm_cmpeq_epi8(low, _mm_setzero_si128())));
  return zeros(bad) == 0xFFFFu;
}

#include "str_nocase_loop.inc"

}  // namespace sse2

// ---------------------------------------------------------------- AVX2
// Everything in this region is compiled for AVX2; it runs only when the
// processor has it.

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2 {

using nocase::consts;
using nocase::Consts;

struct K {
  __m256i caseBit, bias, limit, letterBase, lastLetter, notCase;
};

inline __m256i load(unsigned char const* p) {
  return _mm256_loadu_si256(reinterpret_cast<__m256i const*>(p));
}

inline __m256i constant(signed char const* p) {
  return _mm256_load_si256(reinterpret_cast<__m256i const*>(p));
}

inline K loadK() {
  Consts const* const c = consts();
  return {constant(c->caseBit),    constant(c->bias),       constant(c->limit),
          constant(c->letterBase), constant(c->lastLetter), constant(c->notCase)};
}

// nocase::sse2::keep() on 32 bytes.
inline __m256i keep(__m256i x, __m256i y, K const& k) {
  __m256i const letter =
      _mm256_cmpgt_epi8(k.limit, _mm256_add_epi8(_mm256_or_si256(x, k.caseBit), k.bias));
  __m256i const d =
      _mm256_andnot_si256(_mm256_and_si256(letter, k.caseBit), _mm256_xor_si256(x, y));
  return _mm256_min_epu8(_mm256_cmpeq_epi8(d, _mm256_setzero_si256()), x);
}

inline std::uint32_t zeros(__m256i m) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(m, _mm256_setzero_si256())));
}

inline std::uint32_t stop32(unsigned char const* a, unsigned char const* b, K const& k) {
  return zeros(keep(load(a), load(b), k));
}

// 64 bytes: one test for the two steps, the masks only on a hit.
inline std::uint64_t stop64(unsigned char const* a, unsigned char const* b, K const& k) {
  __m256i const s0 = keep(load(a), load(b), k), s1 = keep(load(a + 32), load(b + 32), k);
  if (zeros(_mm256_min_epu8(s0, s1)) == 0) return 0;
  return std::uint64_t(zeros(s0)) | std::uint64_t(zeros(s1)) << 32;
}

inline bool clean128(unsigned char const* a, unsigned char const* b, K const& k) {
  __m256i x = load(a);
  __m256i d = _mm256_xor_si256(x, load(b));
  __m256i all = d;
  __m256i most = _mm256_min_epu8(d, _mm256_add_epi8(_mm256_or_si256(x, k.caseBit), k.letterBase));
  __m256i low = x;
  for (int i = 32; i < 128; i += 32) {
    x = load(a + i);
    d = _mm256_xor_si256(x, load(b + i));
    all = _mm256_or_si256(all, d);
    most = _mm256_max_epu8(
        most, _mm256_min_epu8(d, _mm256_add_epi8(_mm256_or_si256(x, k.caseBit), k.letterBase)));
    low = _mm256_min_epu8(low, x);
  }
  __m256i const bad =
      _mm256_or_si256(_mm256_and_si256(all, k.notCase),
                      _mm256_or_si256(_mm256_subs_epu8(most, k.lastLetter),
                                      _mm256_cmpeq_epi8(low, _mm256_setzero_si256())));
  return _mm256_testz_si256(bad, bad) != 0;
}

// The narrow steps are SSE2's (VEX-encoded here).
using nocase::sse2::stop16;
using nocase::sse2::stop8;

#include "str_nocase_loop.inc"

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// ---------------------------------------------------------------- AVX-512
// AVX-512BW with VL, on 32-byte registers (no 512-bit ones: no clock drop on
// the processors that slow down for them), compiled for it in this region
// alone.  The compares go into mask registers, and a step of up to 32 bytes
// loads under a mask whose masked-off bytes are neither read nor able to
// fault: a view of up to 32 bytes, and the last bytes of a text before a page
// end, take one step with no narrower ones and no page test.

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,avx512f,avx512bw,avx512vl"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,avx512f,avx512bw,avx512vl")
#endif

namespace avx512 {

using nocase::consts;
using nocase::Consts;

// The AVX2 build's constants (its block test runs here too), in a type of
// this namespace.
struct K {
  avx2::K v;
};

inline K loadK() { return {avx2::loadK()}; }

// Upper case: the case bit taken off the bytes 'a'-'z' under a mask.
inline __m256i fold(__m256i x, K const& k) {
  __mmask32 const lower =
      _mm256_cmple_epu8_mask(_mm256_add_epi8(x, k.v.letterBase), k.v.lastLetter);
  return _mm256_mask_sub_epi8(x, lower, x, k.v.caseBit);
}

// The bytes that go on: the same after folding and no NUL.  Unlike the
// other builds' rule (on x ^ y), both sides are folded, side by side: the
// steps are as many, and the result is ready two operations sooner, which
// counts where most texts end within a step.
inline __mmask32 keep(__m256i x, __m256i y, K const& k) {
  return _mm256_mask_cmpeq_epi8_mask(_mm256_test_epi8_mask(x, x), fold(x, k), fold(y, k));
}

inline std::uint32_t stop32(unsigned char const* a, unsigned char const* b, K const& k) {
  return ~_cvtmask32_u32(keep(avx2::load(a), avx2::load(b), k));
}

#if !defined(ZEK_NOCASE_MEASURE_FIRST)

// The first steps of the entries (stopEnds32, stopFirst): keep() written
// out in ymm16-ymm20, which vzeroupper does not cover, so that an entry that
// ends in its first step returns without one (with the compiler's choice of
// registers it needs one: 0.15 of 1.6 ns on texts of 16 bytes).  The loads
// of x and y into ymm16 and ymm17 come before; the result is written last
// (its register may be one of the inputs').  Under the address checker
// these steps are the intrinsics below, whose masked loads it checks.
#define ZEK_NOCASE_KEEP_ASM                     \
  "vpaddb %[base], %%ymm16, %%ymm18\n\t"        \
  "vpaddb %[base], %%ymm17, %%ymm19\n\t"        \
  "vpcmpub $2, %[last], %%ymm18, %%k1\n\t"      \
  "vpcmpub $2, %[last], %%ymm19, %%k2\n\t"      \
  "vptestmb %%ymm16, %%ymm16, %%k3\n\t"         \
  "vpsubb %[bit], %%ymm16, %%ymm16%{%%k1%}\n\t" \
  "vpsubb %[bit], %%ymm17, %%ymm17%{%%k2%}\n\t" \
  "vpcmpeqb %%ymm17, %%ymm16, %%k3%{%%k3%}\n\t" \
  "kmovd %%k3, %[keep]\n\t"
// (The constants as memory operands, from kConsts.)
#define ZEK_NOCASE_KEEP_IN(c)                                             \
  [base] "m"(bytes32(c->letterBase)), [last] "m"(bytes32(c->lastLetter)), \
      [bit] "m"(bytes32(c->caseBit))

// 32 bytes at p as a memory operand (of no alignment).
template <class T>
inline __m256i_u const& bytes32(T const* p) {
  return *reinterpret_cast<__m256i_u const*>(p);
}

[[maybe_unused]] inline std::uint32_t stopEnds32(unsigned char const* a, unsigned char const* b,
                                                 K const&, std::uint32_t& ends) {
  Consts const* const c = consts();
  std::uint32_t keep;
  __asm__(
      "vmovdqu64 %[a], %%ymm16\n\t"
      "vmovdqu64 %[b], %%ymm17\n\t"
      "vpord %%ymm16, %%ymm17, %%ymm20\n\t"
      "vptestnmb %%ymm20, %%ymm20, %%k4\n\t" ZEK_NOCASE_KEEP_ASM "kmovd %%k4, %[ends]"
      : [keep] "=&r"(keep), [ends] "=&r"(ends)
      : [a] "m"(bytes32(a)), [b] "m"(bytes32(b)), ZEK_NOCASE_KEEP_IN(c)
      : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "k1", "k2", "k3", "k4");
  return ~keep;
}

inline std::uint32_t stopFirst(unsigned char const* a, unsigned char const* b, unsigned long w,
                               K const&) {
  Consts const* const c = consts();
  std::uint32_t const in = _bzhi_u32(~0u, static_cast<unsigned>(w));
  std::uint32_t keep;
  __asm__(
      "kmovd %[in], %%k4\n\t"
      "vmovdqu8 %[a], %%ymm16%{%%k4%}%{z%}\n\t"
      "vmovdqu8 %[b], %%ymm17%{%%k4%}%{z%}\n\t" ZEK_NOCASE_KEEP_ASM
      : [keep] "=r"(keep)
      : [in] "r"(in), [a] "m"(bytes32(a)), [b] "m"(bytes32(b)), ZEK_NOCASE_KEEP_IN(c)
      : "xmm16", "xmm17", "xmm18", "xmm19", "k1", "k2", "k3", "k4");
  return _andn_u32(keep, in);
}

#undef ZEK_NOCASE_KEEP_ASM
#undef ZEK_NOCASE_KEEP_IN

#else

[[maybe_unused]] inline std::uint32_t stopEnds32(unsigned char const* a, unsigned char const* b,
                                                 K const& k, std::uint32_t& ends) {
  __m256i const x = avx2::load(a), y = avx2::load(b);
  __m256i const either = _mm256_or_si256(x, y);
  ends = _cvtmask32_u32(_mm256_testn_epi8_mask(either, either));
  return ~_cvtmask32_u32(keep(x, y, k));
}

// The first w bytes (w at most 32): the bytes past w are not loaded.
inline std::uint32_t stopFirst(unsigned char const* a, unsigned char const* b, unsigned long w,
                               K const& k) {
  __mmask32 const in = _cvtu32_mask32(_bzhi_u32(~0u, static_cast<unsigned>(w)));
  __m256i const x = _mm256_maskz_loadu_epi8(in, a), y = _mm256_maskz_loadu_epi8(in, b);
  return _andn_u32(_cvtmask32_u32(keep(x, y, k)), _cvtmask32_u32(in));
}

#endif

// 64 bytes: one test for the two steps.
inline std::uint64_t stop64(unsigned char const* a, unsigned char const* b, K const& k) {
  __mmask32 const k0 = keep(avx2::load(a), avx2::load(b), k);
  __mmask32 const k1 = keep(avx2::load(a + 32), avx2::load(b + 32), k);
  std::uint64_t const both = std::uint64_t(_cvtmask32_u32(k0)) | std::uint64_t(_cvtmask32_u32(k1))
                                                                     << 32;
  return ~both;
}

// The block test and the narrow steps are those of the AVX2 build: they
// have no shorter mask form.
inline bool clean128(unsigned char const* a, unsigned char const* b, K const& k) {
  return avx2::clean128(a, b, k.v);
}
using nocase::sse2::stop16;
using nocase::sse2::stop8;

#define ZEK_NOCASE_MASKED 1
#include "str_nocase_loop.inc"
#undef ZEK_NOCASE_MASKED

}  // namespace avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The best build usable: the processor has its instructions and the system
// saves the registers they use.  Runs from the resolvers below, before the library's own
// initialisation and that of any checker: registers only, no calls (and so
// no checker's or coverage hooks either).
// (no_sanitize("thread") still leaves ThreadSanitizer's function entry and
// exit hooks, which crash before its runtime is up: a program that takes
// the address of an entry has it resolved while it is being loaded.)
#if defined(__clang__) && defined(__has_attribute) && \
    __has_attribute(disable_sanitizer_instrumentation)
#define ZEK_NOCASE_RESOLVER                         \
  __attribute__((disable_sanitizer_instrumentation, \
                 no_sanitize("address", "undefined", "thread", "coverage")))
#elif defined(__clang__)
#define ZEK_NOCASE_RESOLVER \
  __attribute__((no_sanitize("address", "undefined", "thread", "coverage")))
#else
#define ZEK_NOCASE_RESOLVER __attribute__((no_sanitize("address", "undefined", "thread")))
#endif

// The builds, in the order of the one to prefer.
enum class Isa { kSse2, kAvx2, kAvx512 };

ZEK_NOCASE_RESOLVER inline Isa bestIsa() {
  unsigned a, b, c, d;
  __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0u), "c"(0u));
  if (a < 7) return Isa::kSse2;
  __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1u), "c"(0u));
  if (!(c & (1u << 27)) || !(c & (1u << 28))) return Isa::kSse2;  // OSXSAVE, AVX
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
  if ((lo & 6u) != 6u) return Isa::kSse2;  // SSE and AVX state enabled
  __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7u), "c"(0u));
  if (!(b & (1u << 5))) return Isa::kSse2;  // AVX2
  // AVX-512 F, BW and VL with BMI1 and BMI2, and the system saves the mask
  // registers and the upper halves and upper sixteen of the vector registers.
  unsigned const avx512 = 1u << 16 | 1u << 30 | 1u << 31 | 1u << 3 | 1u << 8;
  if ((b & avx512) == avx512 && (lo & 0xE0u) == 0xE0u) return Isa::kAvx512;
  return Isa::kAvx2;
}

#endif  // __x86_64__

}  // namespace
}  // namespace detail

#if defined(__x86_64__)

#if defined(ZEK_NOCASE_KERNELS_ONLY)

// Included by a test that calls each build itself: no entries.

#elif defined(ZEK_NOCASE_SSE2_ONLY) || defined(ZEK_NOCASE_AVX2_ONLY) || \
    defined(ZEK_NOCASE_AVX512_ONLY) ||                                  \
    (defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__BMI2__))

// The library is asked for one build alone (ZEK_NOCASE_BUILD in CMake, to
// measure it on a processor that would bind another), or targets AVX-512
// (every processor it runs on has the best build): no choice at load time.
#if defined(ZEK_NOCASE_SSE2_ONLY)
namespace isa = detail::sse2;
#elif defined(ZEK_NOCASE_AVX2_ONLY)
namespace isa = detail::avx2;
#else
namespace isa = detail::avx512;
#endif

int StrCmp(char const* a, char const* b, unsigned long n, bool noCase) {
  return isa::strCmpText(a, b, n, noCase);
}
int StrCmp(istr const& a, istr const& b, unsigned long n, bool noCase) {
  return isa::strCmpView(a, b, n, noCase);
}
int StrCmpUnsafe(char const* a, char const* b, unsigned long n, bool noCase) {
  return isa::strCmpUnsafe(a, b, n, noCase);
}

#else

// The resolvers: called once by the dynamic linker.
extern "C" {
__attribute__((visibility("hidden"))) ZEK_NOCASE_RESOLVER detail::Text* zekResolveStrCmpText() {
  switch (detail::bestIsa()) {
    case detail::Isa::kAvx512:
      return &detail::avx512::strCmpText;
    case detail::Isa::kAvx2:
      return &detail::avx2::strCmpText;
    default:
      return &detail::sse2::strCmpText;
  }
}
__attribute__((visibility("hidden"))) ZEK_NOCASE_RESOLVER detail::View* zekResolveStrCmpView() {
  switch (detail::bestIsa()) {
    case detail::Isa::kAvx512:
      return &detail::avx512::strCmpView;
    case detail::Isa::kAvx2:
      return &detail::avx2::strCmpView;
    default:
      return &detail::sse2::strCmpView;
  }
}
__attribute__((visibility("hidden"))) ZEK_NOCASE_RESOLVER detail::Text* zekResolveStrCmpUnsafe() {
  switch (detail::bestIsa()) {
    case detail::Isa::kAvx512:
      return &detail::avx512::strCmpUnsafe;
    case detail::Isa::kAvx2:
      return &detail::avx2::strCmpUnsafe;
    default:
      return &detail::sse2::strCmpUnsafe;
  }
}
}

int StrCmp(char const* a, char const* b, unsigned long n, bool noCase)
    __attribute__((ifunc("zekResolveStrCmpText")));
int StrCmp(istr const& a, istr const& b, unsigned long n, bool noCase)
    __attribute__((ifunc("zekResolveStrCmpView")));
int StrCmpUnsafe(char const* a, char const* b, unsigned long n, bool noCase)
    __attribute__((ifunc("zekResolveStrCmpUnsafe")));

#endif

#else  // not x86_64: eight bytes at a time

namespace detail {
namespace {
namespace portable {

std::uint64_t const kLow7 = 0x7F7F7F7F7F7F7F7Full;
std::uint64_t const kHigh = 0x8080808080808080ull;

// The C-locale upper case of eight bytes at once (only 'a'-'z' change).
inline std::uint64_t upper8(std::uint64_t x) {
  std::uint64_t const low7 = x & kLow7;
  std::uint64_t const atLeastA = low7 + 0x1F1F1F1F1F1F1F1Full;  // high bit: >= 'a'
  std::uint64_t const aboveZ = low7 + 0x0505050505050505ull;    // high bit: > 'z'
  std::uint64_t const lower = atLeastA & ~aboveZ & ~x & kHigh;
  return x - (lower >> 2);  // 0x80 >> 2 is the case bit 0x20
}

// The high bit of every non-zero byte (exact per byte: no carry between).
inline std::uint64_t nonZero(std::uint64_t v) { return (((v & kLow7) + kLow7) | v) & kHigh; }

inline std::uint64_t word(unsigned char const* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);  // byte i of the text in bits 8i..8i+7
#endif
  return v;
}

inline std::uint32_t stop8(unsigned char const* a, unsigned char const* b) {
  std::uint64_t const x = word(a), y = word(b);
  std::uint64_t const s = (nonZero(upper8(x) ^ upper8(y)) | (~nonZero(x) & kHigh)) >> 7;
  return static_cast<std::uint32_t>((s * 0x0102040810204080ull) >> 56);
}

inline std::uint32_t stop16(unsigned char const* a, unsigned char const* b) {
  return stop8(a, b) | stop8(a + 8, b + 8) << 8;
}

struct K {};
inline K loadK() { return {}; }

inline std::uint32_t stop32(unsigned char const* a, unsigned char const* b, K const&) {
  return stop16(a, b) | stop16(a + 16, b + 16) << 16;
}

inline std::uint64_t stop64(unsigned char const* a, unsigned char const* b, K const& k) {
  return std::uint64_t(stop32(a, b, k)) | std::uint64_t(stop32(a + 32, b + 32, k)) << 32;
}

inline bool clean128(unsigned char const* a, unsigned char const* b, K const&) {
  std::uint32_t m = 0;
  for (unsigned i = 0; i < 128; i += 8) m |= stop8(a + i, b + i);
  return m == 0;
}

#include "str_nocase_loop.inc"

}  // namespace portable
}  // namespace
}  // namespace detail

int StrCmp(char const* a, char const* b, unsigned long n, bool noCase) {
  return detail::portable::strCmpText(a, b, n, noCase);
}
int StrCmp(istr const& a, istr const& b, unsigned long n, bool noCase) {
  return detail::portable::strCmpView(a, b, n, noCase);
}
int StrCmpUnsafe(char const* a, char const* b, unsigned long n, bool noCase) {
  return detail::portable::strCmpUnsafe(a, b, n, noCase);
}

#endif

}  // namespace zek
