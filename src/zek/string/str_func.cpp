// The bounded text and memory primitives.
#include "zek/string/str_func.h"

#include <cstdint>
#include <cstring>

#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/string/ctype_c.h"
#include "zek/string/istr.h"
#include "zek/string/length_diff.h"
#include "zek/string/string.h"

namespace zek {
namespace {

// The shared read-only NUL byte of the read-only CharAt forms.
char const kNulChar = '\0';
unsigned char const kNulUChar = 0;

inline int sign(int r) { return (r > 0) - (r < 0); }

}  // namespace

unsigned long StrLen(unsigned short const* p, unsigned long n) {
  if (!p) return 0;
  if (n != npos) return n;
  unsigned long k = 0;
  while (p[k]) ++k;
  return k;
}

unsigned long StrLenN(char const* p, unsigned long max) {
  if (!p || max == 0 || *p == '\0') return 0;
  return ::strnlen(p, max);
}

void* MemCopyZ(void* dst, void const* src, unsigned long n) {
  if (!dst || dst == src) return dst;
  unsigned long k = src ? n : 0;
  char* d = static_cast<char*>(dst);
  d[k] = '\0';
  if (k) std::memmove(d, src, k);
  return dst;
}

char* StrCopy(char* dst, char const* src, unsigned long n) {
  if (!dst || dst == src) return dst;
  unsigned long len = !src ? 0 : (n == npos ? std::strlen(src) : n);
  dst[len] = '\0';
  if (len) std::strncpy(dst, src, len);
  return dst;
}

char* StrCat(char* dst, char const* src, unsigned long n) {
  if (!dst || !src || n == 0) return dst;
  std::strncat(dst, src, n);
  return dst;
}

namespace {

// Case-insensitive comparison from byte i on, one byte at a time: the
// comparison rule itself (a NUL on either side ends it with the raw byte
// difference; else the C-locale upper-case difference decides).
int noCaseBytes(unsigned char const* pa, unsigned char const* pb, unsigned long left) {
  for (; left != 0; --left, ++pa, ++pb) {
    unsigned char const ca = *pa, cb = *pb;
    unsigned char const ua = ctype_c::kUpper256.map[ca], ub = ctype_c::kUpper256.map[cb];
    if (ua == ub) {
      if (ca == 0) return 0;  // upper(c) is 0 only for NUL: both ended
      continue;
    }
    if (ca == 0 || cb == 0) return int(ca) - int(cb);
    return int(ua) - int(ub);
  }
  return 0;
}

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

// The case-insensitive rule over n bytes known to be readable in both (the
// views' common length): eight bytes at a time while they match and hold no
// NUL, then byte by byte.
int noCaseBounded(char const* a, char const* b, unsigned long n) {
  unsigned long i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (upper8(x) != upper8(y) || hasZeroByte(x)) break;
  }
  return noCaseBytes(reinterpret_cast<unsigned char const*>(a) + i,
                     reinterpret_cast<unsigned char const*>(b) + i, n - i);
}

// The length of the text at p, at most max: memchr stops at the first NUL,
// so it reads no byte after the text's end.
inline unsigned long textLength(char const* p, unsigned long max) {
  void const* nul = std::memchr(p, 0, max);
  return nul ? static_cast<unsigned long>(static_cast<char const*>(nul) - p) : max;
}

}  // namespace

int StrCmpUnsafe(char const* a, char const* b, unsigned long n, bool noCase) {
  if (!noCase) {
    if (n == npos) return sign(std::strcmp(a, b));
    return sign(std::strncmp(a, b, n));
  }
  // Blocks of 64 bytes: within a block both texts are readable up to the
  // first NUL of either, so the eight-bytes-at-a-time comparison may run
  // over that common part and the shorter text's NUL.  The block bound keeps
  // an early difference in long texts cheap.
  constexpr unsigned long kBlock = 64;
  for (;;) {
    unsigned long const block = n < kBlock ? n : kBlock;
    unsigned long const la = textLength(a, block), lb = textLength(b, block);
    unsigned long const m = la < lb ? la : lb;
    int const r = noCaseBounded(a, b, m < block ? m + 1 : m);
    if (r != 0 || m < block || n == block) return r;
    a += block;
    b += block;
    if (n != npos) n -= block;
  }
}

int StrCmp(char const* a, char const* b, unsigned long n, bool noCase) {
  if (a == b || n == 0) return 0;
  bool const aText = a && *a;
  bool const bText = b && *b;
  if (aText && bText) return StrCmpUnsafe(a, b, n, noCase);
  return int(aText) - int(bText);
}

int StrCmp(istr const& a, istr const& b, unsigned long n, bool noCase) {
  if (a.data() == b.data() || n == 0) return 0;
  bool const aText = !a.empty();
  bool const bText = !b.empty();
  if (!aText || !bText) return int(aText) - int(bText);
  unsigned long const la = a.size() < n ? a.size() : n;
  unsigned long const lb = b.size() < n ? b.size() : n;
  // A bounded comparison: never reads past either view.
  unsigned long const common = la < lb ? la : lb;
  int r = noCase ? noCaseBounded(a.data(), b.data(), common)
                 : sign(std::strncmp(a.data(), b.data(), common));
  if (r != 0) return r;
  return detail::lengthDiff(la, lb);
}

bool StrBeginWith(char const* s, istr const& prefix) {
  if (prefix.empty()) return true;
  return StrCmp(s, prefix.data(), prefix.size(), false) == 0;
}

char* StrToUpper(char* s, unsigned long n) {
  if (!s) return nullptr;
  for (unsigned long i = 0; i < n && s[i]; ++i)
    s[i] = static_cast<char>(ctype_c::toUpper(static_cast<unsigned char>(s[i])));
  return s;
}

char* StrToLower(char* s, unsigned long n) {
  if (!s) return nullptr;
  for (unsigned long i = 0; i < n && s[i]; ++i)
    s[i] = static_cast<char>(ctype_c::toLower(static_cast<unsigned char>(s[i])));
  return s;
}

bool StrIsAllDigits(char const* s) {
  if (!s || !*s) return false;
  for (; *s; ++s)
    if (!ctype_c::isDigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

void StrTrimRight(String& s) {
  std::string::size_type n = s.size();
  while (n > 0 && ctype_c::isSpace(static_cast<unsigned char>(s[n - 1]))) --n;
  s.erase(n);
}

char const* SafeStr(char const* p) { return p ? p : "<null>"; }

unsigned char const* SafeStr(unsigned char const* p) {
  return p ? p : reinterpret_cast<unsigned char const*>("<null>");
}

char const& CharAt(char const* s, unsigned long size, unsigned long i) {
  return (s && i <= size) ? s[i] : kNulChar;
}

unsigned char const& CharAt(unsigned char const* s, unsigned long size, unsigned long i) {
  return (s && i <= size) ? s[i] : kNulUChar;
}

char& CharAt(char* s, unsigned long size, unsigned long i) {
  if (!s || i > size) ZEK_THROW_AT("zek::CharAt", zek::OutOfRangeException);
  return s[i];
}

unsigned char& CharAt(unsigned char* s, unsigned long size, unsigned long i) {
  if (!s || i > size) ZEK_THROW_AT("zek::CharAt", zek::OutOfRangeException);
  return s[i];
}

}  // namespace zek
