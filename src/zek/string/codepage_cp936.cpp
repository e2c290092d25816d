// Code page 936 <-> UTF-16 and <-> UTF-8 from the generated tables, with
// ASCII fast paths.
//
// Where the output cannot run out, the text is taken in windows of 16 or
// 32 input units at fixed offsets: a bit mask of the window's non-ASCII
// units, made once, gives the length of each ASCII run, which is stored 16
// units at a time, and the pairs, ideographs and sequences between the runs
// are converted one or two per step; anything rarer takes the general step.
// The masks do not depend on the conversion, so only the steps inside a
// window wait for each other.  The last window's worth of text, and every
// output with a capacity limit, go through the loops that test the
// capacity and the end at each unit.
#include "zek/string/codepage_cp936.h"

#include <cstdint>
#include <cstring>

#include "zek/base/utf8_rules.h"
#include "zek/string/codepage_cp936_table.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zek {
namespace os {
namespace {

unsigned short const kReplacement = 0xFFFD;

inline bool isHigh(unsigned short u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLow(unsigned short u) { return u >= 0xDC00 && u <= 0xDFFF; }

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
  unsigned const ascii = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_packs_epi16(_mm_cmpeq_epi16(high, _mm_setzero_si128()), _mm_setzero_si128())));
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

// The unit of the pair at c (c[0] >= 0x80, c[1] readable), 0 when there is
// none: kPairs indexed by the two bytes read as one big-endian word (which
// the compilers read in one load).
inline unsigned short pairUnit(unsigned char const* c) {
  unsigned long const index = static_cast<unsigned long>(c[0]) << 8 | c[1];
  return (&cp936::kPairs[0][0])[index - 0x8000];
}

// The unit of a byte >= 0x80 taken on its own (no pair at it): its own
// unit, or U+FFFD for a lead byte or one that is invalid.
inline unsigned short singleUnit(unsigned char c) {
  unsigned short const k = cp936::kSingle[c - 0x80];
  return k == cp936::kLead || k == cp936::kInvalid ? kReplacement : k;
}

// Where a conversion stands: i units of input read, m of output written.
struct Progress {
  unsigned long i, m;
};

// The bytes at or above 0x80 among the 16 at s, bit k for s[k].
inline unsigned highBytes16(unsigned char const* s) {
#if defined(__x86_64__)
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(s))));
#else
  unsigned high = 0;
  for (unsigned k = 0; k < 16; ++k) high |= static_cast<unsigned>(s[k] >> 7) << k;
  return high;
#endif
}

// The length of the ASCII run from bit p of a 16-bit window mask (high
// bits set) up to the first other unit or the end of the window.  Taken
// from a mask made before, it keeps the load of the input off the chain
// from one run to the next.
inline unsigned asciiRun(unsigned high, unsigned p) {
  return static_cast<unsigned>(__builtin_ctz((high | 0x10000u) >> p));
}

// The bytes at or above 0x80 among the 32 at s, bit k for s[k].
inline std::uint64_t highBytes32(unsigned char const* s) {
  return highBytes16(s) | static_cast<std::uint64_t>(highBytes16(s + 16)) << 16;
}

// The ASCII bytes from bit p of a 32-byte window mask (high bits set) that
// one 16-byte step takes: the run up to the first other byte or the end of
// the window, at most 16.  See asciiRun().
inline unsigned asciiStep(std::uint64_t high, unsigned p) {
  unsigned k = static_cast<unsigned>(__builtin_ctzll((high | std::uint64_t(1) << 32) >> p));
  // Written as a test, which the compilers keep as a branch (predicted)
  // rather than a select on the chain from step to step (5 % faster on
  // mixed UTF-8).
  if (k > 16) k = 16;
  return k;
}

// Decodes 16-byte windows at fixed offsets while a whole window and 16
// bytes after it are there (the ASCII steps store 16 units, a pair may end
// past the window); no capacity test (the caller's cap >= n).  A window's
// mask does not wait for the one before, so only the steps inside the
// windows follow each other.
Progress decodeWindows(unsigned char const* s, unsigned long n, unsigned short* out) {
  unsigned long b = 0, w = 0;
  unsigned p = 0;  // in the window at b; past 16 when a pair crossed its end
  for (; b + 32 <= n; b += 16, p -= 16) {
    unsigned const high = highBytes16(s + b);
    while (p < 16) {
      unsigned char const* const c = s + b + p;
      if (!(high >> p & 1)) {
        asciiPrefix16(c, out + w);
        unsigned const k = asciiRun(high, p);
        p += k;
        w += k;
        continue;
      }
      unsigned short const u = pairUnit(c);
      if (!u) {
        out[w++] = singleUnit(c[0]);  // no pair at c[0] (a byte follows it)
        ++p;
        continue;
      }
      // Ideographs come in runs: take the next pair in the same step.
      if (c[2] >= 0x80) {
        unsigned short const v = pairUnit(c + 2);
        if (v) {
          out[w] = u;
          out[w + 1] = v;
          w += 2;
          p += 4;
          continue;
        }
      }
      out[w++] = u;
      p += 2;
    }
  }
  return Progress{b + p, w};
}

// The decoding loop; Room is false when the output cannot run out (cap >= n:
// each unit takes at least one byte), so no capacity test is made.
template <bool Room>
unsigned long decode(unsigned char const* s, unsigned long n, unsigned short* out,
                     unsigned long cap) {
  unsigned long i = 0, w = 0;
  if (!Room) {
    Progress const at = decodeWindows(s, n, out);
    i = at.i;
    w = at.m;
  }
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

// The units at or above 0x80 among the 16 at w, bit k for w[k].
inline unsigned highUnits16(unsigned short const* w) {
#if defined(__x86_64__)
  // Packing reads the units as signed: with unsigned saturation bit 7 is
  // right for the units below 0x8000, with signed saturation it is set for
  // those above.
  __m128i const lo = _mm_loadu_si128(reinterpret_cast<__m128i const*>(w));
  __m128i const hi = _mm_loadu_si128(reinterpret_cast<__m128i const*>(w + 8));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_packus_epi16(lo, hi), _mm_packs_epi16(lo, hi))));
#else
  unsigned high = 0;
  for (unsigned k = 0; k < 16; ++k) high |= static_cast<unsigned>(w[k] >= 0x80) << k;
  return high;
#endif
}

// Narrows the 16 units at w into 16 bytes at s; those of the ASCII units
// are right, the others are to be overwritten.
inline void narrow16(unsigned short const* w, char* s) {
#if defined(__x86_64__)
  __m128i const lo = _mm_loadu_si128(reinterpret_cast<__m128i const*>(w));
  __m128i const hi = _mm_loadu_si128(reinterpret_cast<__m128i const*>(w + 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s), _mm_packus_epi16(lo, hi));
#else
  for (unsigned k = 0; k < 16; ++k) s[k] = static_cast<char>(w[k]);
#endif
}

// The code page bytes of a unit 0x80-0xFFFF: trail << 8 | lead, the one
// byte, or 0 when it has none (surrogates included).
inline unsigned short unitBytes(unsigned u) { return cp936::kUnitBytes[u]; }

// Stores the code page pair e of kUnitBytes (trail << 8 | lead: the bytes
// in memory order, which the compilers store as one word) at out.
inline void putPair(unsigned short e, char* out) {
  out[0] = static_cast<char>(e & 0xFF);
  out[1] = static_cast<char>(e >> 8);
}

// Encodes 16-unit windows at fixed offsets while a whole window and 16
// units after it are there (the ASCII steps read 16 units, a surrogate
// pair may end past the window); no capacity test (the caller's cap >=
// 2 * n).  See decodeWindows().
Progress encodeWindows(unsigned short const* in, unsigned long n, char* out) {
  unsigned long b = 0, m = 0;
  unsigned p = 0;  // in the window at b; 16 when a surrogate pair crossed its end
  for (; b + 32 <= n; b += 16, p -= 16) {
    unsigned const high = highUnits16(in + b);
    while (p < 16) {
      unsigned short const* const c = in + b + p;
      if (!(high >> p & 1)) {
        narrow16(c, out + m);
        unsigned const k = asciiRun(high, p);
        p += k;
        m += k;
        continue;
      }
      unsigned short const e = unitBytes(c[0]);
      if (e >= 0x100) {
        putPair(e, out + m);
        // Ideographs come in runs: take the next unit in the same step.
        unsigned short const f = c[1] >= 0x80 ? unitBytes(c[1]) : 0;
        if (f >= 0x100) {
          putPair(f, out + m + 2);
          m += 4;
          p += 2;
        } else {
          m += 2;
          ++p;
        }
      } else if (e != 0) {
        out[m++] = static_cast<char>(e);
        ++p;
      } else {
        // No form (a unit follows): one '?', for a surrogate pair too.
        out[m++] = '?';
        p += isHigh(c[0]) && isLow(c[1]) ? 2 : 1;
      }
    }
  }
  return Progress{b + p, m};
}

// The encoding loop; Room is false when the output cannot run out (cap >=
// 2 * n: each unit gives at most two bytes).
template <bool Room>
unsigned long encode(unsigned short const* in, unsigned long n, char* out, unsigned long cap) {
  unsigned long i = 0, m = 0;
  if (!Room) {
    Progress const at = encodeWindows(in, n, out);
    i = at.i;
    m = at.m;
  }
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
    unsigned short const e = unitBytes(u);
    if (e >= 0x100) {
      if (Room && cap - m < 2) break;  // both bytes or none
      putPair(e, out + m);
      m += 2;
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

// One UTF-8 sequence read as the library's UTF-8 -> UTF-16 decoder reads
// it: the BMP unit, kBeyondBmp for a surrogate pair, U+FFFD for a byte
// refused (one read) or a sequence cut by the end (the rest read).
unsigned const kBeyondBmp = 0x10000;
struct Sequence {
  unsigned u;
  unsigned long len;
};

// The sequence at s, of which avail bytes (at least one) are there; s[0]
// is no ASCII.
inline Sequence readSequence(unsigned char const* s, unsigned long avail) {
  unsigned char const c = s[0];
  if (c >= 0xE1 && c <= 0xEF && c != 0xED && avail >= 3 && isContinuation(s[1]) &&
      isContinuation(s[2]))
    return Sequence{(c & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu), 3};
  if (c >= 0xC2 && c <= 0xDF && avail >= 2 && isContinuation(s[1]))
    return Sequence{(c & 0x1Fu) << 6 | (s[1] & 0x3Fu), 2};
  unsigned const extra = zek::detail::utf8TrailingBytes(c);
  if (extra >= avail) return Sequence{kReplacement, avail};
  if (!zek::detail::utf8LegalSequence(s, extra + 1)) return Sequence{kReplacement, 1};
  if (extra == 3) return Sequence{kBeyondBmp, 4};
  unsigned const len = extra + 1;
  return Sequence{len == 2 ? (c & 0x1Fu) << 6 | (s[1] & 0x3Fu)
                           : (c & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu),
                  len};
}

// The unit of the three-byte sequence at s when it is one whatever follows
// (lead E1-EC or EE-EF, two continuation bytes), else 0.  The caller has 3
// bytes to read.
inline unsigned threeByteUnit(unsigned char const* s) {
  unsigned const l = s[0];
  if (l - 0xE1u > 0x0Eu || l == 0xED || !isContinuation(s[1]) || !isContinuation(s[2])) return 0;
  return (l & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
}

// The code page pair of the sequence at s when it is a three-byte one
// (always legal but for E0 80-9F, an overlong form, and ED A0-BF, the
// surrogates, which have no form) whose unit has a pair, else 0.  The
// caller has 4 bytes to read.
inline unsigned short ideographBytes(unsigned char const* s) {
  // The compilers read the four bytes in one load.
  std::uint32_t const word = s[0] | s[1] << 8 | s[2] << 16 | static_cast<std::uint32_t>(s[3]) << 24;
  if ((word & 0xC0C0F0u) != 0x8080E0u) return 0;
  unsigned const v = (word & 0x0Fu) << 12 | (word >> 2 & 0xFC0u) | (word >> 16 & 0x3Fu);
  if (v < 0x800) return 0;
  unsigned short const e = unitBytes(v);
  return e >= 0x100 ? e : 0;
}

// Any sequence but ASCII to code page 936 (2 bytes of room at out), when
// there are avail bytes at s: answers the bytes read and written.  Kept out
// of line, for the rarer sequences, so that the window loop keeps its
// registers.
__attribute__((noinline)) Progress encodeSequence(unsigned char const* s, unsigned long avail,
                                                  char* out) {
  Sequence const q = readSequence(s, avail);
  unsigned short const e = q.u == kBeyondBmp ? 0 : unitBytes(q.u);
  if (e >= 0x100) {
    putPair(e, out);
    return Progress{q.len, 2};
  }
  out[0] = e != 0 ? static_cast<char>(e) : '?';
  return Progress{q.len, 1};
}

// UTF-8 to code page 936 in 32-byte windows at fixed offsets while a whole
// window and 16 bytes after it are there; no capacity test (the caller's
// cap >= 2 * n: m <= i, so each step has 16 bytes of room).  See
// decodeWindows(); the windows are twice as wide here, since a window's
// end, where the steps do not repeat, costs more than the longer ASCII
// steps (measured: 15 % faster on mixed text, the other directions slower).
Progress utf8EncodeWindows(unsigned char const* s, unsigned long n, char* out) {
  unsigned long b = 0, m = 0;
  unsigned p = 0;  // in the window at b; past 32 when a sequence crossed its end
  for (; b + 48 <= n; b += 32, p -= 32) {
    std::uint64_t const high = highBytes32(s + b);
    while (p < 32) {
      unsigned char const* const c = s + b + p;
      if (!(high >> p & 1)) {
        asciiCopy16(c, out + m);
        unsigned const k = asciiStep(high, p);
        p += k;
        m += k;
        continue;
      }
      if (unsigned short const e = ideographBytes(c)) {
        putPair(e, out + m);
        // Ideographs come in runs: take the next one in the same step.
        if (unsigned short const f = ideographBytes(c + 3)) {
          putPair(f, out + m + 2);
          m += 4;
          p += 6;
        } else {
          m += 2;
          p += 3;
        }
        continue;
      }
      Progress const q = encodeSequence(c, n - b - p, out + m);
      p += static_cast<unsigned>(q.i);
      m += q.m;
    }
  }
  return Progress{b + p, m};
}

// UTF-8 straight to code page 936, one sequence at a time: the same bytes
// as the library's UTF-8 -> UTF-16 decoder followed by encode(), without the
// units between them.  Room is false when the output cannot run out (cap >=
// 2 * n: a sequence, or a refused byte, gives at most two bytes per byte).
template <bool Room>
unsigned long utf8Encode(unsigned char const* s, unsigned long n, char* out, unsigned long cap) {
  unsigned long i = 0, m = 0;
  if (!Room) {
    Progress const at = utf8EncodeWindows(s, n, out);
    i = at.i;
    m = at.m;
  }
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
      unsigned const v = threeByteUnit(s + i);
      if (v == 0) break;
      unsigned short const e = unitBytes(v);
      if (e < 0x100) break;
      putPair(e, out + m);
      m += 2;
      i += 3;
    }
    if (i >= n || s[i] < 0x80 || (Room && m >= cap)) continue;
    Sequence const q = readSequence(s + i, n - i);
    if (q.u == kBeyondBmp) {
      out[m++] = '?';  // a surrogate pair, one '?'
      i += 4;
      continue;
    }
    unsigned short const e = unitBytes(q.u);
    if (e >= 0x100) {
      if (Room && cap - m < 2) break;  // both bytes or none
      putPair(e, out + m);
      m += 2;
    } else {
      out[m++] = e != 0 ? static_cast<char>(e) : '?';
    }
    i += q.len;
  }
  return m;
}

// Stores the UTF-8 form of a unit 0x800-0xFFFF as one 4-byte word at out,
// of which the first 3 bytes count (the caller has 4 bytes of room).
inline void putThreeBytes(unsigned v, char* out) {
  std::uint32_t const word =
      (0xE0u | v >> 12) | (0x80u | (v >> 6 & 0x3F)) << 8 | (0x80u | (v & 0x3F)) << 16;
  std::memcpy(out, &word, 4);
}

// Stores the UTF-8 form of a BMP unit that is no surrogate at out (room
// for 3 bytes) and answers its length.
inline unsigned putUnit(unsigned u, char* out) {
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | u >> 6);
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | u >> 12);
  out[1] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

// The UTF-8 form of the pair at c (c[0] >= 0x80, c[1] readable) as in
// kPairsUtf8, 0 when there is none.  See pairUnit().
inline std::uint32_t pairUtf8(unsigned char const* c) {
  unsigned long const index = static_cast<unsigned long>(c[0]) << 8 | c[1];
  return (&cp936::kPairsUtf8[0][0])[index - 0x8000];
}

// Stores the bytes of a kPairsUtf8 form at out as one word (4 bytes of
// room; the one past a three-byte form, and those past a shorter one, are
// to be overwritten) and answers their count.
inline unsigned putForm(std::uint32_t form, char* out) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, &form, 4);
#else
  for (unsigned k = 0; k < 3; ++k) out[k] = static_cast<char>(form >> 8 * k);
#endif
  return form >> 24;
}

// Code page 936 to UTF-8 in 16-byte windows at fixed offsets while a whole
// window and 16 bytes after it are there; no capacity test (the caller's
// cap >= 3 * n: m <= 3 * i, so each step has 16 bytes of room).  The window
// walk is decodeWindows()'s; one template with the two steps as callbacks
// measured 5 % slower on code page 936 -> UTF-16, so the walk is written
// in each.
Progress utf8DecodeWindows(unsigned char const* s, unsigned long n, char* out) {
  unsigned long b = 0, m = 0;
  unsigned p = 0;  // in the window at b; past 16 when a pair crossed its end
  for (; b + 32 <= n; b += 16, p -= 16) {
    unsigned const high = highBytes16(s + b);
    while (p < 16) {
      unsigned char const* const c = s + b + p;
      if (!(high >> p & 1)) {
        asciiCopy16(c, out + m);
        unsigned const k = asciiRun(high, p);
        p += k;
        m += k;
        continue;
      }
      std::uint32_t const form = pairUtf8(c);
      if (form >> 24 == 3) {
        // A constant step, so that m does not wait for the table.
        putForm(form, out + m);
        // Ideographs come in runs: take the next pair in the same step.
        std::uint32_t const next = c[2] >= 0x80 ? pairUtf8(c + 2) : 0;
        if (next >> 24 == 3) {
          putForm(next, out + m + 3);
          m += 6;
          p += 4;
        } else {
          m += 3;
          p += 2;
        }
      } else if (form != 0) {
        m += putForm(form, out + m);
        p += 2;
      } else {
        m += putUnit(singleUnit(c[0]), out + m);  // no pair at c[0] (a byte follows it)
        ++p;
      }
    }
  }
  return Progress{b + p, m};
}

// Code page 936 straight to UTF-8: the same bytes as decode() followed by
// the library's UTF-16 -> UTF-8 encoder, without the units between them
// (the tables give no surrogates).  Room is false when the output cannot
// run out (cap >= 3 * n: a byte gives at most one unit of three bytes).
template <bool Room>
unsigned long utf8Decode(unsigned char const* s, unsigned long n, char* out, unsigned long cap) {
  unsigned long i = 0, m = 0;
  if (!Room) {
    Progress const at = utf8DecodeWindows(s, n, out);
    i = at.i;
    m = at.m;
  }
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
      unsigned const v = pairUnit(s + i);
      if (v < 0x800) break;  // refused, a byte of its own or a shorter form
      putThreeBytes(v, out + m);
      m += 3;
      i += 2;
    }
    if (i >= n || s[i] < 0x80 || (Room && m >= cap)) continue;
    unsigned u = i + 1 < n ? cp936::kPairs[s[i] - 0x80][s[i + 1]] : 0;
    unsigned long len = 2;
    if (u == 0) {
      // A byte of its own, or refused at this byte (a pair cut by the end
      // included: nothing follows it).
      u = singleUnit(s[i]);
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
