// The bounded text and memory primitives (StrCmp and StrCmpUnsafe are in
// str_nocase.cpp).
#include "zek/string/str_func.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "ctype_c.h"
#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {
namespace {

// The shared read-only NUL byte of the read-only CharAt forms.
char const kNulChar = '\0';
unsigned char const kNulUChar = 0;

}  // namespace

unsigned long StrLen(unsigned short const* p, unsigned long n) {
  if (!p) return 0;
  // An explicit n is returned as given, without looking for a zero; only npos makes the loop scan.
  if (n != npos) return n;
  unsigned long k = 0;
  while (p[k]) ++k;
  return k;
}

unsigned long StrLenN(char const* p, unsigned long max) {
  if (!p || max == 0 || *p == '\0') return 0;
  return ::strnlen(p, max);
}

// A copy needs n + 1 bytes at dst, since the NUL goes to d[n]; a null src leaves an empty text.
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
  // strncpy writes exactly len bytes, so the NUL at dst[len] stays. With n = 5 and "ab" it pads
  // bytes 2 to 4 with zeros.
  if (len) std::strncpy(dst, src, len);
  return dst;
}

char* StrCat(char* dst, char const* src, unsigned long n) {
  if (!dst || !src || n == 0) return dst;
  // strncat adds its own NUL after at most n bytes, so dst needs its text length plus n + 1.
  std::strncat(dst, src, n);
  return dst;
}

bool StrBeginWith(char const* s, istr const& prefix) {
  if (prefix.empty()) return true;
  // The prefix size bounds the comparison, so "zebra" against "ze" looks at two bytes and the rest
  // of s does not matter.
  return StrCmp(s, prefix.data(), prefix.size(), false) == 0;
}

char* StrToUpper(char* s, unsigned long n) {
  if (!s) return nullptr;
  // Stops at n or at the first NUL, whichever comes first, so npos converts a whole C string.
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
  // n is now just past the last byte that is not a space: "ab" plus two spaces goes from 4 to 2,
  // and all spaces give 0.
  s.erase(n);
}

char const* SafeStr(char const* p) { return p ? p : "<null>"; }

unsigned char const* SafeStr(unsigned char const* p) {
  return p ? p : reinterpret_cast<unsigned char const*>("<null>");
}

char const& CharAt(char const* s, unsigned long size, unsigned long i) {
  // i == size is accepted and reads s[size], so that byte must be readable.
  return (s && i <= size) ? s[i] : kNulChar;
}

unsigned char const& CharAt(unsigned char const* s, unsigned long size, unsigned long i) {
  return (s && i <= size) ? s[i] : kNulUChar;
}

char& CharAt(char* s, unsigned long size, unsigned long i) {
  // The caller may write through this reference, so a bad index throws instead of yielding the
  // shared constant NUL.
  if (!s || i > size) ZEK_THROW_AT("zek::CharAt", zek::OutOfRangeException);
  return s[i];
}

unsigned char& CharAt(unsigned char* s, unsigned long size, unsigned long i) {
  if (!s || i > size) ZEK_THROW_AT("zek::CharAt", zek::OutOfRangeException);
  return s[i];
}

}  // namespace zek
