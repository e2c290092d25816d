// UTF-8 <-> UTF-16 converters with the Unicode reference converter's rules,
// written for this library: an ASCII fast path, otherwise one code point at a
// time with explicit bounds checks on both ranges.
#include "zek/util/unicode.h"

#include <cstdint>
#include <cstring>

#include "../base/utf8_rules.h"
#include "zek/mlc/tracked.h"

namespace zek {
namespace {

// Converts text between UTF-8 and UTF-16 and checks UTF-8 for legality. The two pointer-based
// converters do the work: they advance the caller's source and target pointers and report why they
// stopped. The string wrappers size a buffer for the worst case, run a converter in lenient mode
// and throw if it does not finish. The replacing helpers in detail instead resume after each
// error, using the advanced pointers, and put U+FFFD in its place.
typedef std::uint32_t cp_t;

cp_t const kReplacement = 0xFFFD;
cp_t const kMaxBmp = 0xFFFF;
cp_t const kMaxUnicode = 0x10FFFF;
cp_t const kHighFirst = 0xD800, kHighLast = 0xDBFF;
cp_t const kLowFirst = 0xDC00, kLowLast = 0xDFFF;

inline bool isHigh(cp_t u) { return u >= kHighFirst && u <= kHighLast; }
inline bool isLow(cp_t u) { return u >= kLowFirst && u <= kLowLast; }

using detail::utf8LegalSequence;
using detail::utf8TrailingBytes;

inline cp_t decode(unsigned char const* s, unsigned len) {
  switch (len) {
    case 1:
      return s[0];
    case 2:
      return (cp_t(s[0] & 0x1F) << 6) | cp_t(s[1] & 0x3F);
    case 3:
      return (cp_t(s[0] & 0x0F) << 12) | (cp_t(s[1] & 0x3F) << 6) | cp_t(s[2] & 0x3F);
    default:
      return (cp_t(s[0] & 0x07) << 18) | (cp_t(s[1] & 0x3F) << 12) | (cp_t(s[2] & 0x3F) << 6) |
             cp_t(s[3] & 0x3F);
  }
}

// A lead 0xE1-0xEC or 0xEE-0xEF with two continuation bytes: always a legal
// BMP character outside the surrogates.
inline bool fastThree(unsigned char const* s) {
  unsigned const lead = s[0];
  // The unsigned subtraction wraps for leads below 0xE1, so one comparison tests both ends of the
  // range. E0 is left out because it can start an overlong form, ED because it can start a
  // surrogate. The exclusive-or clears the top two bits only for bytes of the form 10xxxxxx.
  return unsigned(lead - 0xE1) <= 0x0E && lead != 0xED &&
         (((s[1] ^ 0x80) | (s[2] ^ 0x80)) & 0xC0) == 0;
}

inline bool allAscii8(void const* p) {
  std::uint64_t w;
  // Copying avoids an unaligned access; the caller must guarantee eight readable bytes.
  std::memcpy(&w, p, 8);
  return (w & 0x8080808080808080ull) == 0;
}

// Writes exactly len bytes with no bounds check, so callers must test the room first.
inline unsigned char* putUtf8(cp_t ch, unsigned len, unsigned char* t) {
  switch (len) {
    case 1:
      *t++ = static_cast<unsigned char>(ch);
      break;
    case 2:
      *t++ = static_cast<unsigned char>(0xC0 | (ch >> 6));
      *t++ = static_cast<unsigned char>(0x80 | (ch & 0x3F));
      break;
    case 3:
      *t++ = static_cast<unsigned char>(0xE0 | (ch >> 12));
      *t++ = static_cast<unsigned char>(0x80 | ((ch >> 6) & 0x3F));
      *t++ = static_cast<unsigned char>(0x80 | (ch & 0x3F));
      break;
    default:
      *t++ = static_cast<unsigned char>(0xF0 | (ch >> 18));
      *t++ = static_cast<unsigned char>(0x80 | ((ch >> 12) & 0x3F));
      *t++ = static_cast<unsigned char>(0x80 | ((ch >> 6) & 0x3F));
      *t++ = static_cast<unsigned char>(0x80 | (ch & 0x3F));
      break;
  }
  return t;
}

}  // namespace

ConversionResult convertUTFWstringToUTF8(unsigned short const*& sourceStart,
                                         unsigned short const* sourceEnd,
                                         unsigned char*& targetStart, unsigned char* targetEnd,
                                         ConversionFlags flags) {
  ConversionResult result = conversionOK;
  unsigned short const* s = sourceStart;
  unsigned char* t = targetStart;
  bool const strict = flags == strictConversion;
  while (s < sourceEnd) {
    // Runs of ASCII units, four at a time.
    while (sourceEnd - s >= 4 && targetEnd - t >= 4 && (s[0] | s[1] | s[2] | s[3]) < 0x80) {
      t[0] = static_cast<unsigned char>(s[0]);
      t[1] = static_cast<unsigned char>(s[1]);
      t[2] = static_cast<unsigned char>(s[2]);
      t[3] = static_cast<unsigned char>(s[3]);
      s += 4;
      t += 4;
    }
    if (s >= sourceEnd) break;
    cp_t const u = *s;
    if (u >= 0x800 && (u < kHighFirst || u > kLowLast) && targetEnd - t >= 3) {
      // The common three-byte form (most CJK text), in a tight loop.
      // Each unit is stored as one 4-byte word of which 3 bytes count, so
      // the loop keeps one spare byte of room in the target.
      long const room = (targetEnd - t - 1) / 3;
      long const avail = sourceEnd - s;
      long const k = room < avail ? room : avail;
      unsigned short const* const stop = s + k;
      cp_t v = u;
      while (s < stop) {
        std::uint32_t const word =
            (0xE0 | (v >> 12)) | ((0x80 | ((v >> 6) & 0x3F)) << 8) | ((0x80 | (v & 0x3F)) << 16);
        std::memcpy(t, &word, 4);
        t += 3;
        ++s;
        if (s >= stop) break;
        v = *s;
        if (v < 0x800 || (v >= kHighFirst && v <= kLowLast)) break;
      }
      if (k > 0) continue;
      t[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
      t[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      t[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      t += 3;
      ++s;
      continue;
    }
    unsigned short const* const here = s;
    cp_t ch = *s++;
    if (isHigh(ch)) {
      if (s < sourceEnd) {
        cp_t const ch2 = *s;
        if (isLow(ch2)) {
          ch = ((ch - kHighFirst) << 10) + (ch2 - kLowFirst) + 0x10000;
          ++s;
        } else if (strict) {
          s = here;
          result = sourceIllegal;
          break;
        }
      } else {
        // The pair may continue in the caller's next buffer.
        s = here;
        result = sourceExhausted;
        break;
      }
    } else if (strict && isLow(ch)) {
      s = here;
      result = sourceIllegal;
      break;
    }
    unsigned len;
    if (ch < 0x80) {
      len = 1;
    } else if (ch < 0x800) {
      len = 2;
    } else if (ch < 0x10000) {
      len = 3;
    } else if (ch <= kMaxUnicode) {
      len = 4;
    } else {
      len = 3;
      ch = kReplacement;
    }
    if (targetEnd - t < static_cast<long>(len)) {
      s = here;
      result = targetExhausted;
      break;
    }
    t = putUtf8(ch, len, t);
  }
  sourceStart = s;
  targetStart = t;
  return result;
}

// The source pointer moves only past sequences whose units have been stored, so on failure it
// rests on the lead byte of the sequence that stopped the conversion.
ConversionResult convertUTF8ToUTFWstring(unsigned char const*& sourceStart,
                                         unsigned char const* sourceEnd,
                                         unsigned short*& targetStart, unsigned short* targetEnd,
                                         ConversionFlags flags) {
  ConversionResult result = conversionOK;
  unsigned char const* s = sourceStart;
  unsigned short* t = targetStart;
  bool const strict = flags == strictConversion;
  while (s < sourceEnd) {
    unsigned char const lead = *s;
    if (lead < 0x80) {
      // Runs of ASCII, eight bytes at a time.
      while (sourceEnd - s >= 8 && targetEnd - t >= 8 && allAscii8(s)) {
        for (int i = 0; i < 8; ++i) t[i] = s[i];
        s += 8;
        t += 8;
      }
      if (s >= sourceEnd) break;
      // The run above may have stopped at a non-ASCII byte, so the current byte is tested again;
      // if it is not ASCII, the outer loop takes it up with a fresh lead.
      if (*s < 0x80) {
        if (t >= targetEnd) {
          result = targetExhausted;
          break;
        }
        *t++ = *s++;
      }
      continue;
    }
    // The common well-formed two- and three-byte forms (no overlong form,
    // no surrogate possible with these leads) take a short path.
    if (sourceEnd - s >= 3 && fastThree(s)) {
      if (t >= targetEnd) {
        result = targetExhausted;
        break;
      }
      // A run of them (CJK text) in a tight loop, bounded once by both ends.
      long const whole = (sourceEnd - s) / 3;
      long const room = targetEnd - t;
      // Both counts are at least 1 here, and the first group has already been tested, so the
      // do-while may convert before checking.
      unsigned char const* const stop = s + 3 * (whole < room ? whole : room);
      do {
        *t++ = static_cast<unsigned short>(((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) |
                                           (s[2] & 0x3F));
        s += 3;
      } while (s < stop && fastThree(s));
      continue;
    }
    // C0 and C1 are excluded because they could only start overlong forms. C3 A9 gives 0xC0 | 0x29
    // = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF && sourceEnd - s >= 2 && (s[1] & 0xC0) == 0x80) {
      if (t >= targetEnd) {
        result = targetExhausted;
        break;
      }
      *t++ = static_cast<unsigned short>(((lead & 0x1F) << 6) | (s[1] & 0x3F));
      s += 2;
      continue;
    }
    unsigned const extra = utf8TrailingBytes(lead);
    // A sequence needs extra + 1 bytes. The length is tested before legality, so legality is never
    // judged on bytes past the end, and a cut sequence is reported as exhausted even if its
    // present bytes are already wrong.
    if (static_cast<long>(extra) >= sourceEnd - s) {
      result = sourceExhausted;
      break;
    }
    // Checked in both modes: lenient conversion does not accept malformed UTF-8.
    if (!utf8LegalSequence(s, extra + 1)) {
      result = sourceIllegal;
      break;
    }
    cp_t const ch = decode(s, extra + 1);
    if (t >= targetEnd) {
      result = targetExhausted;
      break;
    }
    if (ch <= kMaxBmp) {
      if (ch >= kHighFirst && ch <= kLowLast) {
        // Unreachable through the legality rule; kept for the lenient rule.
        if (strict) {
          result = sourceIllegal;
          break;
        }
        *t++ = static_cast<unsigned short>(kReplacement);
      } else {
        *t++ = static_cast<unsigned short>(ch);
      }
    } else if (ch > kMaxUnicode) {
      if (strict) {
        result = sourceIllegal;
        break;
      }
      *t++ = static_cast<unsigned short>(kReplacement);
    } else {
      // Room for both halves is required before either is stored, so no lone high surrogate is
      // left in the target.
      if (targetEnd - t < 2) {
        result = targetExhausted;
        break;
      }
      // 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose low ten bits 0x200 give
      // DE00.
      cp_t const v = ch - 0x10000;
      *t++ = static_cast<unsigned short>(kHighFirst + (v >> 10));
      *t++ = static_cast<unsigned short>(kLowFirst + (v & 0x3FF));
    }
    s += extra + 1;
  }
  sourceStart = s;
  targetStart = t;
  return result;
}

ConversionResult convertUTF8ToUTFWstring(unsigned char const*& sourceStart,
                                         unsigned char const* sourceEnd, wstring& out,
                                         ConversionFlags flags) {
  // One unit per input byte is enough: sequences of one to three bytes yield one unit, and four
  // bytes yield two.
  unsigned long const n =
      sourceEnd > sourceStart ? static_cast<unsigned long>(sourceEnd - sourceStart) : 0;
  unsigned short* const buf = ZEK_NEW_ARRAY_AT("zek::convertUTF8ToUTFWstring", unsigned short, n);
  // Frees the buffer on every way out, including an exception while the result string is built.
  struct Release {
    unsigned short* p;
    ~Release() { ZEK_DELETE_ARRAY_AT("zek::convertUTF8ToUTFWstring", p); }
  } release{buf};
  unsigned short* t = buf;
  ConversionResult r = convertUTF8ToUTFWstring(sourceStart, sourceEnd, t, buf + n, flags);
  // out is replaced only after a complete conversion; on failure it keeps its old content,
  // although sourceStart has moved.
  if (r == conversionOK) {
    wstring units(buf, static_cast<std::size_t>(t - buf));
    out.swap(units);
  }
  return r;
}

// A null or empty range counts as legal, while a sequence cut off by the end does not.
bool isLegalUTF8Sequence(unsigned char const* begin, unsigned char const* end) {
  if (!begin || begin >= end) return true;
  while (begin < end) {
    if (*begin < 0x80) {
      ++begin;
      continue;
    }
    unsigned const len = utf8TrailingBytes(*begin) + 1;
    if (static_cast<long>(len) > end - begin) return false;
    if (!utf8LegalSequence(begin, len)) return false;
    begin += len;
  }
  return true;
}

std::string wstringToString(wstring const& w) {
  std::string out(w.size() * 3, '\0');
  unsigned short const* s = w.data();
  unsigned char* const buf = reinterpret_cast<unsigned char*>(&out[0]);
  unsigned char* t = buf;
  ConversionResult r =
      convertUTFWstringToUTF8(s, w.data() + w.size(), t, buf + out.size(), lenientConversion);
  if (r != conversionOK)
    throw UTFConversionException(__FILE__, __LINE__, "zek::wstringToString", r);
  out.resize(static_cast<std::size_t>(t - buf));
  return out;
}

std::string wstringToString(std::wstring const& w) {
  wstring units;
  units.reserve(w.size());
  for (wchar_t c : w) {
    std::uint32_t const v = static_cast<std::uint32_t>(c);
    // Surrogate values are copied as they are, so a pair already held in two wide characters is
    // joined by the later UTF-8 step.
    if (v <= kMaxBmp) {
      units.push_back(static_cast<unsigned short>(v));
    } else if (v <= kMaxUnicode) {
      units.push_back(static_cast<unsigned short>(kHighFirst + ((v - 0x10000) >> 10)));
      units.push_back(static_cast<unsigned short>(kLowFirst + ((v - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<unsigned short>(kReplacement));
    }
  }
  return wstringToString(units);
}

wstring stringToWstring(std::string const& s) {
  wstring out;
  unsigned char const* b = reinterpret_cast<unsigned char const*>(s.data());
  ConversionResult r = convertUTF8ToUTFWstring(b, b + s.size(), out, lenientConversion);
  if (r != conversionOK)
    throw UTFConversionException(__FILE__, __LINE__, "zek::stringToWstring", r);
  return out;
}

std::wstring stringToNativeWstring(std::string const& s) {
  wstring const units = stringToWstring(s);
  std::wstring out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    cp_t u = units[i];
    // The index test keeps the look at the next unit within the string; a surrogate without its
    // partner is copied unchanged.
    if (isHigh(u) && i + 1 < units.size() && isLow(units[i + 1])) {
      u = ((u - kHighFirst) << 10) + (cp_t(units[i + 1]) - kLowFirst) + 0x10000;
      ++i;
    }
    out.push_back(static_cast<wchar_t>(u));
  }
  return out;
}

namespace detail {

// out must have room for n units. Each replacement uses one unit and skips at least one byte, so
// that bound holds for bad input too: C3 28 gives FFFD 0028.
unsigned long utf8ToUtf16Replacing(unsigned char const* in, unsigned long n, unsigned short* out) {
  if (!in || !out || n == 0) return 0;
  unsigned char const* s = in;
  unsigned char const* const end = in + n;
  unsigned short* t = out;
  unsigned short* const tEnd = out + n;
  while (s < end) {
    // The call moves s and t by reference, so each round resumes where the last one stopped.
    ConversionResult r = convertUTF8ToUTFWstring(s, end, t, tEnd, lenientConversion);
    if (r == conversionOK || r == targetExhausted || t >= tEnd) break;
    *t++ = static_cast<unsigned short>(kReplacement);
    if (r == sourceExhausted) break;  // a sequence cut by the end: one U+FFFD
    ++s;                              // an illegal byte: skip it
  }
  return static_cast<unsigned long>(t - out);
}

// out must have room for 3 * n bytes. The units 0041 D800 0042 give 41 EF BF BD 42.
unsigned long utf16ToUtf8Replacing(unsigned short const* in, unsigned long n, unsigned char* out) {
  if (!in || !out || n == 0) return 0;
  unsigned short const* s = in;
  unsigned short const* const end = in + n;
  unsigned char* t = out;
  unsigned char* const tEnd = out + 3 * n;
  while (s < end) {
    // Strict mode is needed here: lenient conversion would encode an unpaired surrogate instead of
    // stopping at it.
    ConversionResult r = convertUTFWstringToUTF8(s, end, t, tEnd, strictConversion);
    // The remaining cases are an illegal unit and a high surrogate at the end; both are replaced
    // once three bytes of room are certain.
    if (r == conversionOK || r == targetExhausted || tEnd - t < 3) break;
    t = putUtf8(kReplacement, 3, t);  // an unpaired surrogate
    ++s;
  }
  return static_cast<unsigned long>(t - out);
}

}  // namespace detail
}  // namespace zek
