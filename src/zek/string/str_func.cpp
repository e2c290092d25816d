// The bounded text and memory primitives.
#include "zek/string/str_func.h"

#include <cstdint>
#include <climits>
#include <cstring>

#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/string/ctype_c.h"
#include "zek/string/istr.h"
#include "zek/string/length_diff.h"
#include "zek/string/str_nocase.h"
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

// The case-sensitive forms, out of line: StrCmp reaches them by a jump, so
// that its case-insensitive path for short texts needs no stack frame.
__attribute__((noinline)) int caseCompare(char const* a, char const* b, unsigned long n) {
  if (n == npos) return sign(std::strcmp(a, b));
  return sign(std::strncmp(a, b, n));
}

// Views of la and lb bytes (both at least 1), compared over the common
// length, then by length.
__attribute__((noinline)) int viewCompare(char const* a, char const* b, unsigned long la, unsigned long lb,
                                          bool noCase) {
  // A bounded comparison: never reads past either view.
  unsigned long const common = la < lb ? la : lb;
  int const r = noCase ? detail::noCaseCompareBoundedShort(a, b, common) : sign(std::strncmp(a, b, common));
  if (r != 0) return r;
  return detail::lengthDiff(la, lb);
}

// StrCmpUnsafe, inlined into StrCmp (no call through the symbol table).
inline int unsafeCompare(char const* a, char const* b, unsigned long n, bool noCase) {
  if (!noCase) return caseCompare(a, b, n);
  return detail::noCaseCompareTextShort(a, b, n);
}

}  // namespace

int StrCmpUnsafe(char const* a, char const* b, unsigned long n, bool noCase) {
  return unsafeCompare(a, b, n, noCase);
}

int StrCmp(char const* a, char const* b, unsigned long n, bool noCase) {
  if (a == b || n == 0) return 0;
  bool const aText = a && *a;
  bool const bText = b && *b;
  if (aText && bText) return unsafeCompare(a, b, n, noCase);
  return int(aText) - int(bText);
}

int StrCmp(istr const& a, istr const& b, unsigned long n, bool noCase) {
  // Views of one length of 16 to 32 bytes (keys, names) first, with the
  // fewest tests: both have text, and neither is cut by n.
  unsigned long const size = a.size();
  if (noCase && size == b.size() && size - 16 <= 16 && n >= size && a.data() && b.data() &&
      a.data() != b.data())
    return detail::noCaseCompareBoundedShort(a.data(), b.data(), size);
  if (a.data() == b.data() || n == 0) return 0;
  bool const aText = !a.empty();
  bool const bText = !b.empty();
  if (!aText || !bText) return int(aText) - int(bText);
  unsigned long const la = a.size() < n ? a.size() : n;
  unsigned long const lb = b.size() < n ? b.size() : n;
  // Views of one length (keys, names) need no length step.
  if (noCase && la == lb) return detail::noCaseCompareBoundedShort(a.data(), b.data(), la);
  return viewCompare(a.data(), b.data(), la, lb, noCase);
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
