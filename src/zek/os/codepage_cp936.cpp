// Code page 936 <-> UTF-16 and <-> UTF-8 from the generated tables, with
// ASCII fast paths.
#include "zek/os/codepage_cp936.h"

#include <cstdint>
#include <cstring>

#include "zek/base/utf8_rules.h"
#include "zek/os/codepage_cp936_table.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zek {
namespace os {
namespace {

unsigned short const kReplacement = 0xFFFD;

inline bool isHigh(unsigned short u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLow(unsigned short u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline bool isSurrogate(unsigned short u) { return u >= 0xD800 && u <= 0xDFFF; }

// Widens the 16 bytes at s into 16 units at w and answers how many of them,
// from the first, are ASCII (those units are right; the others are to be
// overwritten).  The caller has 16 bytes to read and 16 units of room.
inline unsigned asciiPrefix16(unsigned char const* s, unsigned short* w) {
#if defined(__x86_64__)
  __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(s));
  __m128i const z = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(v, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(v, z));
  unsigned const high = static_cast<unsigned>(_mm_movemask_epi8(v));
  return high ? static_cast<unsigned>(__builtin_ctz(high)) : 16u;
#else
  unsigned k = 0;
  while (k < 16 && s[k] < 0x80) {
    w[k] = s[k];
    ++k;
  }
  return k;
#endif
}

// Narrows the 8 units at w into 8 bytes at s and answers how many of them,
// from the first, are ASCII.  The caller has 8 units to read and 8 bytes of
// room.
inline unsigned asciiPrefix8(unsigned short const* w, char* s) {
#if defined(__x86_64__)
  __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(w));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(s), _mm_packus_epi16(v, v));
  __m128i const high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
  // One bit per unit (the low byte of each 16-bit compare).
  unsigned const ascii = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(high, _mm_setzero_si128()), _mm_setzero_si128())));
  return static_cast<unsigned>(__builtin_ctz(~ascii));  // bit 8 and up are 0: at most 8
#else
  unsigned k = 0;
  while (k < 8 && w[k] < 0x80) {
    s[k] = static_cast<char>(w[k]);
    ++k;
  }
  return k;
#endif
}

// The decoding loop; Room is false when the output cannot run out (cap >= n:
// each unit takes at least one byte), so no capacity test is made.
template <bool Room>
unsigned long decode(unsigned char const* s, unsigned long n, unsigned short* out, unsigned long cap) {
  unsigned long i = 0, w = 0;
  while (i < n && (!Room || w < cap)) {
    unsigned char const c = s[i];
    if (c < 0x80) {
      if (n - i >= 16 && (!Room || cap - w >= 16)) {
        unsigned const k = asciiPrefix16(s + i, out + w);
        i += k;
        w += k;
      } else {
        out[w++] = c;
        ++i;
      }
      continue;
    }
    if (i + 1 < n) {
      unsigned short const u = cp936::kPairs[c - 0x80][s[i + 1]];
      if (u) {
        // Ideographs come in runs: take the next pair in the same step.
        if (i + 3 < n && s[i + 2] >= 0x80 && (!Room || cap - w >= 2)) {
          unsigned short const v = cp936::kPairs[s[i + 2] - 0x80][s[i + 3]];
          if (v) {
            out[w] = u;
            out[w + 1] = v;
            w += 2;
            i += 4;
            continue;
          }
        }
        out[w++] = u;
        i += 2;
        continue;
      }
    }
    unsigned short const k = cp936::kSingle[c - 0x80];
    if (k == cp936::kLead) {
      out[w++] = kReplacement;
      if (i + 1 == n) break;  // a pair cut by the end
      ++i;                    // refused at the lead byte: go on after it
    } else {
      out[w++] = k == cp936::kInvalid ? kReplacement : k;
      ++i;
    }
  }
  return w;
}

// The encoding loop; Room is false when the output cannot run out (cap >=
// 2 * n: each unit gives at most two bytes).
template <bool Room>
unsigned long encode(unsigned short const* in, unsigned long n, char* out, unsigned long cap) {
  unsigned long i = 0, m = 0;
  while (i < n && (!Room || m < cap)) {
    unsigned short const u = in[i];
    if (u < 0x80) {
      if (n - i >= 8 && (!Room || cap - m >= 8)) {
        unsigned const k = asciiPrefix8(in + i, out + m);
        i += k;
        m += k;
      } else {
        out[m++] = static_cast<char>(u);
        ++i;
      }
      continue;
    }
    unsigned short const e = isSurrogate(u) ? 0 : cp936::kUnitRows[cp936::kUnitRow[u >> 8]][u & 0xFF];
    if (e >= 0x100) {
      if (Room && cap - m < 2) break;  // both bytes or none
      out[m++] = static_cast<char>(e >> 8);
      out[m++] = static_cast<char>(e & 0xFF);
      ++i;
    } else if (e != 0) {
      out[m++] = static_cast<char>(e);
      ++i;
    } else {
      // No form: one '?'.  A high surrogate cut by the end ends the text; a
      // surrogate pair counts as one character.
      out[m++] = '?';
      if (isHigh(u)) {
        if (i + 1 == n) break;
        i += isLow(in[i + 1]) ? 2 : 1;
      } else {
        ++i;
      }
    }
  }
  return m;
}

// Copies the 16 bytes at s to t and answers how many of them, from the
// first, are ASCII.  The caller has 16 bytes to read and 16 bytes of room.
inline unsigned asciiCopy16(unsigned char const* s, char* t) {
#if defined(__x86_64__)
  __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(s));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t), v);
  unsigned const high = static_cast<unsigned>(_mm_movemask_epi8(v));
  return high ? static_cast<unsigned>(__builtin_ctz(high)) : 16u;
#else
  unsigned k = 0;
  while (k < 16 && s[k] < 0x80) {
    t[k] = static_cast<char>(s[k]);
    ++k;
  }
  return k;
#endif
}

inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// UTF-8 straight to code page 936, one sequence at a time: the same bytes
// as the library's UTF-8 -> UTF-16 decoder followed by encode(), without the
// units between them.  Room is false when the output cannot run out (cap >=
// 2 * n: a sequence, or a refused byte, gives at most two bytes per byte).
template <bool Room>
unsigned long utf8Encode(unsigned char const* s, unsigned long n, char* out, unsigned long cap) {
  unsigned long i = 0, m = 0;
  while (i < n && (!Room || m < cap)) {
    if (s[i] < 0x80) {
      if (n - i >= 16 && (!Room || cap - m >= 16)) {
        unsigned const k = asciiCopy16(s + i, out + m);
        i += k;
        m += k;
      } else {
        out[m++] = static_cast<char>(s[i]);
        ++i;
      }
      continue;
    }
    // Ideographs come in runs: three-byte sequences with a two-byte form
    // in a tight loop.
    while (n - i >= 3 && (!Room || cap - m >= 2)) {
      unsigned const l = s[i];
      if (l - 0xE1u > 0x0Eu || l == 0xED || !isContinuation(s[i + 1]) || !isContinuation(s[i + 2])) break;
      unsigned const v = (l & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
      unsigned short const e = cp936::kUnitRows[cp936::kUnitRow[v >> 8]][v & 0xFF];
      if (e < 0x100) break;
      out[m] = static_cast<char>(e >> 8);
      out[m + 1] = static_cast<char>(e & 0xFF);
      m += 2;
      i += 3;
    }
    if (i >= n || s[i] < 0x80 || (Room && m >= cap)) continue;
    unsigned char const c = s[i];
    unsigned u;  // the BMP unit to encode
    unsigned long len;
    if (c >= 0xE1 && c <= 0xEF && c != 0xED && n - i >= 3 && isContinuation(s[i + 1]) &&
        isContinuation(s[i + 2])) {
      u = (c & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
      len = 3;
    } else if (c >= 0xC2 && c <= 0xDF && n - i >= 2 && isContinuation(s[i + 1])) {
      u = (c & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
      len = 2;
    } else {
      unsigned const extra = zek::detail::utf8TrailingBytes(c);
      if (extra >= n - i) {
        u = kReplacement;  // a sequence cut by the end: one U+FFFD, and the end
        len = n - i;
      } else if (!zek::detail::utf8LegalSequence(s + i, extra + 1)) {
        u = kReplacement;  // refused at this byte: go on after it
        len = 1;
      } else if (extra == 3) {
        out[m++] = '?';  // beyond the BMP: a surrogate pair, one '?'
        i += 4;
        continue;
      } else {
        len = extra + 1;
        u = len == 2 ? (c & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu)
                     : (c & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
      }
    }
    unsigned short const e = cp936::kUnitRows[cp936::kUnitRow[u >> 8]][u & 0xFF];
    if (e >= 0x100) {
      if (Room && cap - m < 2) break;  // both bytes or none
      out[m] = static_cast<char>(e >> 8);
      out[m + 1] = static_cast<char>(e & 0xFF);
      m += 2;
    } else {
      out[m++] = e != 0 ? static_cast<char>(e) : '?';
    }
    i += len;
  }
  return m;
}

// Code page 936 straight to UTF-8: the same bytes as decode() followed by
// the library's UTF-16 -> UTF-8 encoder, without the units between them
// (the tables give no surrogates).  Room is false when the output cannot
// run out (cap >= 3 * n: a byte gives at most one unit of three bytes).
template <bool Room>
unsigned long utf8Decode(unsigned char const* s, unsigned long n, char* out, unsigned long cap) {
  unsigned long i = 0, m = 0;
  while (i < n && (!Room || m < cap)) {
    unsigned char const c = s[i];
    if (c < 0x80) {
      if (n - i >= 16 && (!Room || cap - m >= 16)) {
        unsigned const k = asciiCopy16(s + i, out + m);
        i += k;
        m += k;
      } else {
        out[m++] = static_cast<char>(c);
        ++i;
      }
      continue;
    }
    // Ideographs come in runs: pairs with a three-byte form in a tight
    // loop, each stored as one 4-byte word of which 3 bytes count (there is
    // room: without Room m <= 3 * i and i + 2 <= n, so m + 4 <= cap).
    while (i + 1 < n && s[i] >= 0x80 && (!Room || cap - m >= 4)) {
      unsigned const v = cp936::kPairs[s[i] - 0x80][s[i + 1]];
      if (v < 0x800) break;  // refused, a byte of its own or a shorter form
      std::uint32_t const word = (0xE0u | v >> 12) | (0x80u | (v >> 6 & 0x3F)) << 8 | (0x80u | (v & 0x3F)) << 16;
      std::memcpy(out + m, &word, 4);
      m += 3;
      i += 2;
    }
    if (i >= n || s[i] < 0x80 || (Room && m >= cap)) continue;
    unsigned u = i + 1 < n ? cp936::kPairs[s[i] - 0x80][s[i + 1]] : 0;
    unsigned long len = 2;
    if (u == 0) {
      // A byte of its own, or refused at this byte (a pair cut by the end
      // included: nothing follows it).
      unsigned short const k = cp936::kSingle[s[i] - 0x80];
      u = k == cp936::kLead || k == cp936::kInvalid ? kReplacement : k;
      len = 1;
    }
    if (u < 0x80) {
      out[m++] = static_cast<char>(u);
    } else if (u < 0x800) {
      if (Room && cap - m < 2) break;
      out[m] = static_cast<char>(0xC0 | u >> 6);
      out[m + 1] = static_cast<char>(0x80 | (u & 0x3F));
      m += 2;
    } else {
      if (Room && cap - m < 3) break;
      out[m] = static_cast<char>(0xE0 | u >> 12);
      out[m + 1] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
      out[m + 2] = static_cast<char>(0x80 | (u & 0x3F));
      m += 3;
    }
    i += len;
  }
  return m;
}

}  // namespace

unsigned long cp936ToUtf16(char const* in, unsigned long n, unsigned short* out,
                           unsigned long cap) {
  if (!in || !out || n == 0 || cap == 0) return 0;
  unsigned char const* const s = reinterpret_cast<unsigned char const*>(in);
  return cap >= n ? decode<false>(s, n, out, cap) : decode<true>(s, n, out, cap);
}

unsigned long utf16ToCp936(unsigned short const* in, unsigned long n, char* out,
                           unsigned long cap) {
  if (!in || !out || n == 0 || cap == 0) return 0;
  return cap / 2 >= n ? encode<false>(in, n, out, cap) : encode<true>(in, n, out, cap);
}

unsigned long utf8ToCp936(char const* in, unsigned long n, char* out, unsigned long cap) {
  if (!in || !out || n == 0 || cap == 0) return 0;
  unsigned char const* const s = reinterpret_cast<unsigned char const*>(in);
  return cap / 2 >= n ? utf8Encode<false>(s, n, out, cap) : utf8Encode<true>(s, n, out, cap);
}

unsigned long cp936ToUtf8(char const* in, unsigned long n, char* out, unsigned long cap) {
  if (!in || !out || n == 0 || cap == 0) return 0;
  unsigned char const* const s = reinterpret_cast<unsigned char const*>(in);
  return cap / 3 >= n ? utf8Decode<false>(s, n, out, cap) : utf8Decode<true>(s, n, out, cap);
}

}  // namespace os
}  // namespace zek
