// Code page 936 <-> UTF-16 and <-> UTF-8 from the generated tables, with
// ASCII fast paths.
//
// Each direction is a class of steps (below), and one walk drives them all.
// Where the output cannot run out, windows() takes the text in windows of 16
// or 32 input units at fixed offsets: a bit mask of the window's non-ASCII
// units, made once, gives the length of each ASCII run, which is stored 16
// units at a time, and the pairs, ideographs and sequences between the runs
// are converted one or two per step; anything rarer takes the general step.
// The masks do not depend on the conversion, so only the steps inside a
// window wait for each other.  The last window's worth of text, and every
// output with a capacity limit, go through convert()'s loop, which tests the
// capacity and the end at each unit.  The steps are always inlined into the
// walk, so each direction compiles to the loops it would have if written out.
#include "zek/string/codepage_cp936.h"

#include <cstdint>
#include <cstring>

#include "../base/utf8_rules.h"
#include "codepage_cp936_table.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// A step of a direction: compiled into the walk that calls it.
#define ZEK_CP936_STEP __attribute__((always_inline)) static inline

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

// ---------------------------------------------------------------- the walk
//
// A direction D gives
//   In, Out                   its input and output units;
//   kWindow                   the input units of a window (16 or 32);
//   kAscii                    the units of the careful loop's ASCII step;
//   high(s)                   the mask of the units >= 0x80 of the window at s;
//   ascii(c, out, high, p)    stores the ASCII run at c, bit p of the
//                             window's mask (16 units stored, the others
//                             to be overwritten), and answers its length;
//   other(c, avail, o, p, m)  converts the unit(s) at c, >= 0x80 (avail
//                             units are there, the window's end and 16
//                             more at least) to o, and moves p and m past
//                             what it read and wrote (each branch by its
//                             own constants: a step that answered them
//                             would have them added at a join, on the chain
//                             from step to step, 4 % slower);
//   asciiPrefix(s, out)       stores kAscii units and answers how many of
//                             them, from the first, are ASCII;
//   rest<Room>(s, n, out, cap, i, m)  the careful loop's step at s[i] >=
//                             0x80, moving i and m; false ends the text.

// Walks windows at fixed offsets while a whole window and 16 units after it
// are there (an ASCII step reads or stores 16 units, a pair or sequence may
// end past the window); no capacity test (the caller has room for the
// whole text).  A window's mask does not wait for the one before, so only
// the steps inside the windows follow each other.
template <class D>
Progress windows(typename D::In const* s, unsigned long n, typename D::Out* out) {
  unsigned long b = 0, m = 0;
  unsigned p = 0;  // in the window at b; past its end when a step crossed it
  for (; b + D::kWindow + 16 <= n; b += D::kWindow, p -= D::kWindow) {
    auto const high = D::high(s + b);
    while (p < D::kWindow) {
      typename D::In const* const c = s + b + p;
      if (!(high >> p & 1)) {
        unsigned const k = D::ascii(c, out + m, high, p);
        p += k;
        m += k;
        continue;
      }
      D::other(c, n - b - p, out + m, p, m);
    }
  }
  return Progress{b + p, m};
}

// The conversion of n units into at most cap; Room is false when the output
// cannot run out (cap is at least the most the text can give), so that the
// windows take it first and no capacity test is made.
template <class D, bool Room>
unsigned long convert(typename D::In const* s, unsigned long n, typename D::Out* out,
                      unsigned long cap) {
  unsigned long i = 0, m = 0;
  if (!Room) {
    Progress const at = windows<D>(s, n, out);
    i = at.i;
    m = at.m;
  }
  while (i < n && (!Room || m < cap)) {
    if (s[i] < 0x80) {
      if (n - i >= D::kAscii && (!Room || cap - m >= D::kAscii)) {
        unsigned const k = D::asciiPrefix(s + i, out + m);
        i += k;
        m += k;
      } else {
        out[m++] = static_cast<typename D::Out>(s[i]);
        ++i;
      }
      continue;
    }
    if (!D::template rest<Room>(s, n, out, cap, i, m)) break;
  }
  return m;
}

// ---------------------------------------------------------------- the directions

// The input side of both directions from code page 936: bytes in windows
// of 16.
struct FromCp936 {
  using In = unsigned char;
  static unsigned const kWindow = 16, kAscii = 16;

  ZEK_CP936_STEP unsigned high(In const* s) { return highBytes16(s); }
};

// Code page 936 to UTF-16.  Without Room, cap >= n: each unit takes at
// least one byte, and a window's 16-unit store has room (w <= i).
struct Cp936ToUtf16 : FromCp936 {
  using Out = unsigned short;

  ZEK_CP936_STEP unsigned ascii(In const* c, Out* out, unsigned high, unsigned p) {
    asciiPrefix16(c, out);
    return asciiRun(high, p);
  }
  ZEK_CP936_STEP void other(In const* c, unsigned long, Out* o, unsigned& p, unsigned long& m) {
    unsigned short const u = pairUnit(c);
    if (!u) {
      o[0] = singleUnit(c[0]);  // no pair at c[0] (a byte follows it)
      p += 1;
      m += 1;
      return;
    }
    // Ideographs come in runs: take the next pair in the same step.
    if (c[2] >= 0x80) {
      unsigned short const v = pairUnit(c + 2);
      if (v) {
        o[0] = u;
        o[1] = v;
        p += 4;
        m += 2;
        return;
      }
    }
    o[0] = u;
    p += 2;
    m += 1;
  }
  ZEK_CP936_STEP unsigned asciiPrefix(In const* s, Out* out) { return asciiPrefix16(s, out); }
  template <bool Room>
  ZEK_CP936_STEP bool rest(In const* s, unsigned long n, Out* out, unsigned long cap,
                           unsigned long& i, unsigned long& w) {
    unsigned char const c = s[i];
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
            return true;
          }
        }
        out[w++] = u;
        i += 2;
        return true;
      }
    }
    unsigned short const k = cp936::kSingle[c - 0x80];
    if (k == cp936::kLead) {
      out[w++] = kReplacement;
      if (i + 1 == n) return false;  // a pair cut by the end
      ++i;                           // refused at the lead byte: go on after it
    } else {
      out[w++] = k == cp936::kInvalid ? kReplacement : k;
      ++i;
    }
    return true;
  }
};

// UTF-16 to code page 936.  Without Room, cap >= 2 * n: each unit gives at
// most two bytes (m <= 2 * i).
struct Utf16ToCp936 {
  using In = unsigned short;
  using Out = char;
  static unsigned const kWindow = 16, kAscii = 8;

  ZEK_CP936_STEP unsigned high(In const* s) { return highUnits16(s); }
  ZEK_CP936_STEP unsigned ascii(In const* c, Out* out, unsigned high, unsigned p) {
    narrow16(c, out);
    return asciiRun(high, p);
  }
  ZEK_CP936_STEP void other(In const* c, unsigned long, Out* o, unsigned& p, unsigned long& m) {
    unsigned short const e = unitBytes(c[0]);
    if (e >= 0x100) {
      putPair(e, o);
      // Ideographs come in runs: take the next unit in the same step.
      unsigned short const f = c[1] >= 0x80 ? unitBytes(c[1]) : 0;
      if (f >= 0x100) {
        putPair(f, o + 2);
        p += 2;
        m += 4;
      } else {
        p += 1;
        m += 2;
      }
    } else if (e != 0) {
      o[0] = static_cast<char>(e);
      p += 1;
      m += 1;
    } else {
      // No form (a unit follows): one '?', for a surrogate pair too.
      o[0] = '?';
      p += isHigh(c[0]) && isLow(c[1]) ? 2 : 1;
      m += 1;
    }
  }
  ZEK_CP936_STEP unsigned asciiPrefix(In const* s, Out* out) { return asciiPrefix8(s, out); }
  template <bool Room>
  ZEK_CP936_STEP bool rest(In const* in, unsigned long n, Out* out, unsigned long cap,
                           unsigned long& i, unsigned long& m) {
    unsigned short const u = in[i];
    unsigned short const e = unitBytes(u);
    if (e >= 0x100) {
      if (Room && cap - m < 2) return false;  // both bytes or none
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
        if (i + 1 == n) return false;
        i += isLow(in[i + 1]) ? 2 : 1;
      } else {
        ++i;
      }
    }
    return true;
  }
};

// UTF-8 straight to code page 936, one sequence at a time: the same bytes
// as the library's UTF-8 -> UTF-16 decoder followed by Utf16ToCp936, without
// the units between them.  The windows are twice as wide here, since a
// window's end, where the steps do not repeat, costs more than the longer
// ASCII steps (measured: 15 % faster on mixed text, the other directions
// slower).  Without Room, cap >= 2 * n: a sequence, or a refused byte, gives
// at most two bytes per byte (m <= i).
struct Utf8ToCp936 {
  using In = unsigned char;
  using Out = char;
  static unsigned const kWindow = 32, kAscii = 16;

  ZEK_CP936_STEP std::uint64_t high(In const* s) { return highBytes32(s); }
  ZEK_CP936_STEP unsigned ascii(In const* c, Out* out, std::uint64_t high, unsigned p) {
    asciiCopy16(c, out);
    return asciiStep(high, p);
  }
  ZEK_CP936_STEP void other(In const* c, unsigned long avail, Out* o, unsigned& p,
                            unsigned long& m) {
    if (unsigned short const e = ideographBytes(c)) {
      putPair(e, o);
      // Ideographs come in runs: take the next one in the same step.
      if (unsigned short const f = ideographBytes(c + 3)) {
        putPair(f, o + 2);
        p += 6;
        m += 4;
      } else {
        p += 3;
        m += 2;
      }
      return;
    }
    Progress const q = encodeSequence(c, avail, o);
    p += static_cast<unsigned>(q.i);
    m += q.m;
  }
  ZEK_CP936_STEP unsigned asciiPrefix(In const* s, Out* out) { return asciiCopy16(s, out); }
  template <bool Room>
  ZEK_CP936_STEP bool rest(In const* s, unsigned long n, Out* out, unsigned long cap,
                           unsigned long& i, unsigned long& m) {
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
    if (i >= n || s[i] < 0x80 || (Room && m >= cap)) return true;
    Sequence const q = readSequence(s + i, n - i);
    if (q.u == kBeyondBmp) {
      out[m++] = '?';  // a surrogate pair, one '?'
      i += 4;
      return true;
    }
    unsigned short const e = unitBytes(q.u);
    if (e >= 0x100) {
      if (Room && cap - m < 2) return false;  // both bytes or none
      putPair(e, out + m);
      m += 2;
    } else {
      out[m++] = e != 0 ? static_cast<char>(e) : '?';
    }
    i += q.len;
    return true;
  }
};

// Code page 936 straight to UTF-8: the same bytes as Cp936ToUtf16 followed
// by the library's UTF-16 -> UTF-8 encoder, without the units between them
// (the tables give no surrogates).  Without Room, cap >= 3 * n: a byte gives
// at most one unit of three bytes (m <= 3 * i, so a window's 16-byte store
// and a form's 4-byte word have room).
struct Cp936ToUtf8 : FromCp936 {
  using Out = char;

  ZEK_CP936_STEP unsigned ascii(In const* c, Out* out, unsigned high, unsigned p) {
    asciiCopy16(c, out);
    return asciiRun(high, p);
  }
  ZEK_CP936_STEP void other(In const* c, unsigned long, Out* o, unsigned& p, unsigned long& m) {
    std::uint32_t const form = pairUtf8(c);
    if (form >> 24 == 3) {
      // A constant step, so that m does not wait for the table.
      putForm(form, o);
      // Ideographs come in runs: take the next pair in the same step.
      std::uint32_t const next = c[2] >= 0x80 ? pairUtf8(c + 2) : 0;
      if (next >> 24 == 3) {
        putForm(next, o + 3);
        p += 4;
        m += 6;
      } else {
        p += 2;
        m += 3;
      }
    } else if (form != 0) {
      m += putForm(form, o);
      p += 2;
    } else {
      m += putUnit(singleUnit(c[0]), o);  // no pair at c[0] (a byte follows it)
      p += 1;
    }
  }
  ZEK_CP936_STEP unsigned asciiPrefix(In const* s, Out* out) { return asciiCopy16(s, out); }
  template <bool Room>
  ZEK_CP936_STEP bool rest(In const* s, unsigned long n, Out* out, unsigned long cap,
                           unsigned long& i, unsigned long& m) {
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
    if (i >= n || s[i] < 0x80 || (Room && m >= cap)) return true;
    unsigned u = i + 1 < n ? cp936::kPairs[s[i] - 0x80][s[i + 1]] : 0;
    unsigned long len = 2;
    if (u == 0) {
      // A byte of its own, or refused at this byte (a pair cut by the end
      // included: nothing follows it).
      u = singleUnit(s[i]);
      len = 1;
    }
    // Whole characters only: all of the form's bytes or none.
    if (Room && cap - m < (u < 0x80 ? 1u : u < 0x800 ? 2u : 3u)) return false;
    m += putUnit(u, out + m);
    i += len;
    return true;
  }
};

}  // namespace

unsigned long cp936ToUtf16(char const* in, unsigned long n, unsigned short* out,
                           unsigned long cap) {
  if (!in || !out || n == 0 || cap == 0) return 0;
  unsigned char const* const s = reinterpret_cast<unsigned char const*>(in);
  return cap >= n ? convert<Cp936ToUtf16, false>(s, n, out, cap)
                  : convert<Cp936ToUtf16, true>(s, n, out, cap);
}

unsigned long utf16ToCp936(unsigned short const* in, unsigned long n, char* out,
                           unsigned long cap) {
  if (!in || !out || n == 0 || cap == 0) return 0;
  return cap / 2 >= n ? convert<Utf16ToCp936, false>(in, n, out, cap)
                      : convert<Utf16ToCp936, true>(in, n, out, cap);
}

unsigned long utf8ToCp936(char const* in, unsigned long n, char* out, unsigned long cap) {
  if (!in || !out || n == 0 || cap == 0) return 0;
  unsigned char const* const s = reinterpret_cast<unsigned char const*>(in);
  return cap / 2 >= n ? convert<Utf8ToCp936, false>(s, n, out, cap)
                      : convert<Utf8ToCp936, true>(s, n, out, cap);
}

unsigned long cp936ToUtf8(char const* in, unsigned long n, char* out, unsigned long cap) {
  if (!in || !out || n == 0 || cap == 0) return 0;
  unsigned char const* const s = reinterpret_cast<unsigned char const*>(in);
  return cap / 3 >= n ? convert<Cp936ToUtf8, false>(s, n, out, cap)
                      : convert<Cp936ToUtf8, true>(s, n, out, cap);
}

}  // namespace os
}  // namespace zek

#undef ZEK_CP936_STEP
