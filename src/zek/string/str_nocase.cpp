// The case-insensitive comparison kernels (see str_nocase.h).
//
// The byte rule of a step is nocase::sse2::keep() in str_nocase.h; the AVX2
// steps here apply the same rule to 32 bytes.
#include "zek/string/str_nocase.h"

#include <cstdint>
#include <cstring>

#include "zek/string/ctype_c.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zek {
namespace detail {
namespace {

using nocase::decide;
using nocase::kPage;
using nocase::pageRoom;
using nocase::upper;

#if defined(__x86_64__)

// ---------------------------------------------------------------- SSE2

namespace sse2 {

using nocase::sse2::keep;
using nocase::sse2::load;
using nocase::sse2::stop16;
using nocase::sse2::zeros;

inline std::uint32_t stop8(unsigned char const* a, unsigned char const* b) {
  __m128i const x = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(a));
  __m128i const y = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(b));
  return zeros(keep(x, y)) & 0xFFu;
}

inline std::uint32_t stop32(unsigned char const* a, unsigned char const* b) {
  __m128i const k0 = keep(load(a), load(b));
  __m128i const k1 = keep(load(a + 16), load(b + 16));
  if (zeros(_mm_min_epu8(k0, k1)) == 0) return 0;
  return zeros(k0) | zeros(k1) << 16;
}

inline std::uint64_t stop64(unsigned char const* a, unsigned char const* b) {
  __m128i const k0 = keep(load(a), load(b));
  __m128i const k1 = keep(load(a + 16), load(b + 16));
  __m128i const k2 = keep(load(a + 32), load(b + 32));
  __m128i const k3 = keep(load(a + 48), load(b + 48));
  __m128i const all = _mm_min_epu8(_mm_min_epu8(k0, k1), _mm_min_epu8(k2, k3));
  if (zeros(all) == 0) return 0;
  return std::uint64_t(zeros(k0)) | std::uint64_t(zeros(k1)) << 16 | std::uint64_t(zeros(k2)) << 32 |
         std::uint64_t(zeros(k3)) << 48;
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

inline __m256i keep(__m256i x, __m256i y) {
  __m256i const letter = _mm256_cmpgt_epi8(
      _mm256_set1_epi8(-102),
      _mm256_add_epi8(_mm256_or_si256(x, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(0x1F)));
  __m256i const allowed = _mm256_and_si256(letter, _mm256_set1_epi8(0x20));
  __m256i const same =
      _mm256_cmpeq_epi8(_mm256_andnot_si256(allowed, _mm256_xor_si256(x, y)), _mm256_setzero_si256());
  return _mm256_min_epu8(same, x);
}

inline std::uint32_t zeros(__m256i m) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m, _mm256_setzero_si256())));
}

inline __m256i load(unsigned char const* p) {
  return _mm256_loadu_si256(reinterpret_cast<__m256i const*>(p));
}

inline std::uint64_t stop64(unsigned char const* a, unsigned char const* b) {
  __m256i const k0 = keep(load(a), load(b));
  __m256i const k1 = keep(load(a + 32), load(b + 32));
  if (zeros(_mm256_min_epu8(k0, k1)) == 0) return 0;
  return std::uint64_t(zeros(k0)) | std::uint64_t(zeros(k1)) << 32;
}

// The narrow steps near a page end are SSE2's (AVX2 encodes them as well).
inline std::uint32_t stop16(unsigned char const* a, unsigned char const* b) {
  __m128i const x = _mm_loadu_si128(reinterpret_cast<__m128i const*>(a));
  __m128i const y = _mm_loadu_si128(reinterpret_cast<__m128i const*>(b));
  return sse2::zeros(sse2::keep(x, y));
}

inline std::uint32_t stop8(unsigned char const* a, unsigned char const* b) {
  __m128i const x = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(a));
  __m128i const y = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(b));
  return sse2::zeros(sse2::keep(x, y)) & 0xFFu;
}

#include "str_nocase_loop.inc"

// The callers' code is SSE: leave the upper halves clean for it (the
// compiler does not do this for code built under a target pragma).
int text(unsigned char const* a, unsigned char const* b, unsigned long n) {
  int const r = compareText(a, b, n);
  _mm256_zeroupper();
  return r;
}

int bounded(unsigned char const* a, unsigned char const* b, unsigned long n) {
  int const r = compareBounded(a, b, n);
  _mm256_zeroupper();
  return r;
}

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The widest set the processor has, chosen once when the library is loaded.
enum class Isa { Sse2, Avx2 };

Isa pickIsa() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return Isa::Avx2;
  return Isa::Sse2;
}
Isa const kIsa = pickIsa();

int wideText(unsigned char const* a, unsigned char const* b, unsigned long n) {
  switch (kIsa) {
    case Isa::Avx2:
      return avx2::text(a, b, n);
    default:
      return sse2::compareText(a, b, n);
  }
}

int wideBounded(unsigned char const* a, unsigned char const* b, unsigned long n) {
  switch (kIsa) {
    case Isa::Avx2:
      return avx2::bounded(a, b, n);
    default:
      return sse2::compareBounded(a, b, n);
  }
}

#else  // not x86_64: eight bytes at a time

namespace portable {

inline bool hasZeroByte(std::uint64_t x) {
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// The C-locale upper case of eight bytes at once (only 'a'-'z' change).
inline std::uint64_t upper8(std::uint64_t x) {
  std::uint64_t const low7 = x & 0x7F7F7F7F7F7F7F7Full;
  std::uint64_t const atLeastA = low7 + 0x1F1F1F1F1F1F1F1Full;  // high bit: >= 'a'
  std::uint64_t const aboveZ = low7 + 0x0505050505050505ull;    // high bit: > 'z'
  std::uint64_t const lower = atLeastA & ~aboveZ & ~x & 0x8080808080808080ull;
  return x - (lower >> 2);  // 0x80 >> 2 is the case bit 0x20
}

int bytes(unsigned char const* a, unsigned char const* b, unsigned long n) {
  for (unsigned long i = 0; i < n; ++i)
    if (upper(a[i]) != upper(b[i]) || a[i] == 0) return decide(a[i], b[i]);
  return 0;
}

int compareBounded(unsigned char const* a, unsigned char const* b, unsigned long n) {
  unsigned long i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (upper8(x) != upper8(y) || hasZeroByte(x)) break;
  }
  return bytes(a + i, b + i, n - i);
}

// Words only where neither side is within eight bytes of its page's end.
int compareText(unsigned char const* a, unsigned char const* b, unsigned long n) {
  while (n != 0) {
    unsigned long const ra = kPage - (reinterpret_cast<std::uintptr_t>(a) & (kPage - 1));
    unsigned long const rb = kPage - (reinterpret_cast<std::uintptr_t>(b) & (kPage - 1));
    unsigned long const w = (ra < rb ? ra : rb) >= 8 && n >= 8 ? 8 : 1;
    if (w == 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (upper8(x) != upper8(y) || hasZeroByte(x)) return bytes(a, b, 8);
    } else if (upper(*a) != upper(*b) || *a == 0) {
      return decide(*a, *b);
    }
    a += w;
    b += w;
    n -= w;
  }
  return 0;
}

}  // namespace portable

#endif

}  // namespace

int noCaseCompareText(char const* a, char const* b, unsigned long n) {
#if defined(ZEK_NOCASE_MEASURE_FIRST)
  unsigned long const la = ::strnlen(a, n), lb = ::strnlen(b, n);
  unsigned long m = la < lb ? la : lb;
  if (m < n) ++m;  // the shorter text's NUL
  return noCaseCompareBounded(a, b, m);
#endif
  unsigned char const* pa = reinterpret_cast<unsigned char const*>(a);
  unsigned char const* pb = reinterpret_cast<unsigned char const*>(b);
#if defined(__x86_64__)
  // Short texts end within the first 32 bytes: take them with SSE2 here,
  // so that they pay for no switch into and out of AVX state.
  if (n >= 32 && pageRoom(pa) >= 32 && pageRoom(pb) >= 32) {
    std::uint32_t const m = sse2::stop32(pa, pb);
    if (m) {
      unsigned const j = static_cast<unsigned>(__builtin_ctz(m));
      return decide(pa[j], pb[j]);
    }
    if (n == 32) return 0;
    pa += 32;
    pb += 32;
    n -= 32;
  }
  return wideText(pa, pb, n);
#else
  return portable::compareText(pa, pb, n);
#endif
}

int noCaseCompareBounded(char const* a, char const* b, unsigned long n) {
  unsigned char const* const pa = reinterpret_cast<unsigned char const*>(a);
  unsigned char const* const pb = reinterpret_cast<unsigned char const*>(b);
#if defined(__x86_64__)
  return n > 64 ? wideBounded(pa, pb, n) : sse2::compareBounded(pa, pb, n);
#else
  return portable::compareBounded(pa, pb, n);
#endif
}

}  // namespace detail
}  // namespace zek
