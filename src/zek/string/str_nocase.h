// str_nocase.h - the case-insensitive comparison kernels behind StrCmp and
// StrCmpUnsafe (private to the library's sources).
//
// The rule (the library's own ordering): bytes are compared after the C
// locale's upper-case mapping (only 'a'-'z' change); a NUL on either side
// ends the comparison with the raw byte difference.  Both kernels return
// that difference (any sign-carrying int), or 0.
//
// On x86_64 the kernels compare 64 bytes per step with AVX2 when the
// processor has it (chosen once, at load) and with SSE2 otherwise,
// folding both sides to upper case in registers; elsewhere eight bytes at a
// time.  Texts of up to 32 bytes stay in SSE2 code, and StrCmp takes them
// through the inline entries at the end of this header, so that a short
// comparison costs no call past StrCmp's own.
#ifndef ZEK_SRC_STRING_STR_NOCASE_H
#define ZEK_SRC_STRING_STR_NOCASE_H

#include <cstdint>

#include "zek/string/ctype_c.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// Builds with the address or thread checker measure C strings first and
// compare them as bounded texts: the text loop's loads after a NUL (inside
// the page) are sound, but the checkers would take them for the program's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEK_NOCASE_MEASURE_FIRST 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEK_NOCASE_MEASURE_FIRST 1
#endif
#endif

namespace zek {
namespace detail {

// C strings: at most n bytes (npos: no bound), stopping at the first NUL.
// Never touches a page that the texts do not reach: wide loads run only
// while neither text is near the end of its page, and a load never goes
// past the end of the page holding the text's next byte.  Bytes after a
// text's NUL inside that page may be loaded but never decide the result
// (builds with the address or thread checker measure the texts first and
// read nothing after a NUL).
__attribute__((visibility("hidden"))) int noCaseCompareText(char const* a, char const* b,
                                                         unsigned long n);

// n bytes readable on both sides (the common length of two views): never
// reads outside [a, a + n) and [b, b + n).  A NUL inside still ends it.
__attribute__((visibility("hidden"))) int noCaseCompareBounded(char const* a, char const* b,
                                                            unsigned long n);

namespace nocase {

unsigned long const kPage = 4096;  // the smallest page of the platform

inline unsigned char upper(unsigned char c) { return ctype_c::kUpper256.map[c]; }

// Bytes from p to the end of its page.
inline unsigned long pageRoom(unsigned char const* p) {
  return kPage - (reinterpret_cast<std::uintptr_t>(p) & (kPage - 1));
}

// The result at the first byte that ends the comparison.
inline int decide(unsigned char ca, unsigned char cb) {
  if (ca == 0 || cb == 0) return int(ca) - int(cb);
  return int(upper(ca)) - int(upper(cb));
}

#if defined(__x86_64__)
namespace sse2 {

// Two bytes x and y compare equal under upper-case folding when x ^ y is 0,
// or when it is 0x20 and x | 0x20 is a letter 'a'-'z'.  A byte v is such a
// letter when v + 0x1F, taken as a signed byte, is below -102 ('a' gives
// -128, 'z' gives -103, every other byte more).  So per byte: allowed =
// 0x20 where x | 0x20 is a letter, else 0; same = ((x ^ y) & ~allowed) == 0.
// keep() is zero at the bytes where min(same, x) is 0: not the same, or x
// is NUL (then y is NUL too, or they are not the same).  The first such
// byte decides by the byte rule.
inline __m128i keep(__m128i x, __m128i y) {
  __m128i const letter = _mm_cmpgt_epi8(
      _mm_set1_epi8(-102), _mm_add_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x1F)));
  __m128i const allowed = _mm_and_si128(letter, _mm_set1_epi8(0x20));
  __m128i const same = _mm_cmpeq_epi8(_mm_andnot_si128(allowed, _mm_xor_si128(x, y)), _mm_setzero_si128());
  return _mm_min_epu8(same, x);
}

inline std::uint32_t zeros(__m128i m) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_setzero_si128())));
}

inline __m128i load(unsigned char const* p) { return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p)); }

inline std::uint32_t stop16(unsigned char const* a, unsigned char const* b) {
  return zeros(keep(load(a), load(b)));
}

}  // namespace sse2
#endif

}  // namespace nocase

// noCaseCompareText with the first 32 bytes inline: a text that ends there
// (neither side within 32 bytes of its page's end) is decided without a
// further call.
inline int noCaseCompareTextShort(char const* a, char const* b, unsigned long n) {
#if defined(__x86_64__) && !defined(ZEK_NOCASE_MEASURE_FIRST)
  using namespace nocase;
  unsigned char const* const pa = reinterpret_cast<unsigned char const*>(a);
  unsigned char const* const pb = reinterpret_cast<unsigned char const*>(b);
  if (n >= 32 && pageRoom(pa) >= 32 && pageRoom(pb) >= 32) {
    __m128i const k0 = sse2::keep(sse2::load(pa), sse2::load(pb));
    __m128i const k1 = sse2::keep(sse2::load(pa + 16), sse2::load(pb + 16));
    if (sse2::zeros(_mm_min_epu8(k0, k1)) == 0) return n == 32 ? 0 : noCaseCompareText(a + 32, b + 32, n - 32);
    unsigned const j = static_cast<unsigned>(__builtin_ctz(sse2::zeros(k0) | sse2::zeros(k1) << 16));
    return decide(pa[j], pb[j]);
  }
#endif
  return noCaseCompareText(a, b, n);
}

// noCaseCompareBounded with texts of 16 to 32 bytes inline: two 16-byte
// steps, the second ending exactly at n (its bytes before 16 are already
// found equal), so nothing outside the two ranges is loaded.
inline int noCaseCompareBoundedShort(char const* a, char const* b, unsigned long n) {
#if defined(__x86_64__)
  using namespace nocase;
  if (n - 16 <= 16) {
    unsigned char const* const pa = reinterpret_cast<unsigned char const*>(a);
    unsigned char const* const pb = reinterpret_cast<unsigned char const*>(b);
    std::uint32_t m = sse2::stop16(pa, pb);
    if (m == 0) {
      if (n == 16) return 0;
      m = sse2::stop16(pa + (n - 16), pb + (n - 16)) << (n - 16);
      if (m == 0) return 0;
    }
    unsigned const j = static_cast<unsigned>(__builtin_ctz(m));
    return decide(pa[j], pb[j]);
  }
#endif
  return noCaseCompareBounded(a, b, n);
}

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_STRING_STR_NOCASE_H
