// str_nocase.h - the byte rule of the case-insensitive comparison behind
// StrCmp and StrCmpUnsafe (private to str_nocase.cpp).
//
// The rule (the library's own ordering): bytes are compared after the C
// locale's upper-case mapping (only 'a'-'z' change); a NUL on either side
// ends the comparison with the raw byte difference.  The kernels return that
// difference (any sign-carrying int), or 0.
//
// On x86_64, StrCmp and StrCmpUnsafe are chosen once, when the library is
// loaded (an indirect function resolved by the dynamic linker, so a call
// costs no more than any other call into the library): an AVX-512 build of
// the whole entry (BW and VL, on 32-byte registers) when the processor and
// the system have it, else an AVX2 build when the processor has that, else
// an SSE2 build.  All compare 128 bytes per loop step and fold both sides to
// upper case in registers; elsewhere eight bytes at a time.
#ifndef ZEK_SRC_STRING_STR_NOCASE_H
#define ZEK_SRC_STRING_STR_NOCASE_H

#include <cstdint>

#include "ctype_c.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// Builds with the address or thread checker measure C strings first and
// compare them as bounded texts: the text loop's loads after a NUL (inside
// the page) are sound, but the checkers would take them for the program's.
// The undefined-behaviour checker alone (ZEK_SANITIZE=undefined) runs the
// text loop itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEK_NOCASE_MEASURE_FIRST 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEK_NOCASE_MEASURE_FIRST 1
#endif
#endif

namespace zek {
namespace detail {
namespace nocase {

unsigned long const kPage = 4096;  // the smallest page of the platform

inline unsigned char upper(unsigned char c) { return ctype_c::kUpper256.map[c]; }

#if defined(__x86_64__)

// The byte constants of the steps, 32 of each.  The steps load them through
// consts(), whose pointer the compiler cannot see through, so they stay
// memory operands instead of being rebuilt from immediates on every entry.
struct alignas(32) Consts {
  signed char caseBit[32];     // 0x20
  signed char bias[32];        // 0x1F
  signed char limit[32];       // -102
  signed char letterBase[32];  // -0x61: 'a' to 0
  signed char lastLetter[32];  // 25: 'z' - 'a'
  signed char notCase[32];     // ~0x20
};

constexpr Consts makeConsts() {
  Consts c{};
  for (int i = 0; i < 32; ++i) {
    c.caseBit[i] = 0x20;
    c.bias[i] = 0x1F;
    c.limit[i] = -102;
    c.letterBase[i] = -0x61;
    c.lastLetter[i] = 25;
    c.notCase[i] = ~0x20;
  }
  return c;
}

constexpr Consts kConsts = makeConsts();

inline Consts const* consts() {
  Consts const* p = &kConsts;
  __asm__("" : "+r"(p));
  return p;
}

namespace sse2 {

inline __m128i load(unsigned char const* p) {
  return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
}

inline __m128i constant(signed char const* p) {
  return _mm_load_si128(reinterpret_cast<__m128i const*>(p));
}

// Two bytes x and y compare equal under upper-case folding when x ^ y is 0,
// or when it is 0x20 and x | 0x20 is a letter 'a'-'z'.  A byte v is such a
// letter when v + 0x1F, taken as a signed byte, is below -102 ('a' gives
// -128, 'z' gives -103, every other byte more).  So per byte: allowed =
// 0x20 where x | 0x20 is a letter, else 0; diff() = (x ^ y) & ~allowed is
// zero exactly where the two bytes are the same after folding.
inline __m128i diff(__m128i x, __m128i y, Consts const* k) {
  __m128i const caseBit = constant(k->caseBit);
  __m128i const letter =
      _mm_cmpgt_epi8(constant(k->limit), _mm_add_epi8(_mm_or_si128(x, caseBit), constant(k->bias)));
  return _mm_andnot_si128(_mm_and_si128(letter, caseBit), _mm_xor_si128(x, y));
}

// Zero at the bytes that end the comparison: min(same, x) is 0 where the
// bytes are not the same, or x is NUL (then y is NUL too, or they are not
// the same).
inline __m128i keep(__m128i x, __m128i y, Consts const* k) {
  return _mm_min_epu8(_mm_cmpeq_epi8(diff(x, y, k), _mm_setzero_si128()), x);
}

inline std::uint32_t zeros(__m128i m) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_setzero_si128())));
}

inline std::uint32_t stop16(unsigned char const* a, unsigned char const* b) {
  return zeros(keep(load(a), load(b), consts()));
}

inline std::uint32_t stop8(unsigned char const* a, unsigned char const* b) {
  __m128i const x = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(a));
  __m128i const y = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(b));
  return zeros(keep(x, y, consts())) & 0xFFu;
}

}  // namespace sse2
#endif

}  // namespace nocase
}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_STRING_STR_NOCASE_H
