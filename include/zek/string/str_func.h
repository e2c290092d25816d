// zek/string/str_func.h - the bounded text and memory primitives every view,
// buffer and string of zek rests on.
//
// All functions tolerate null pointers (they return 0, null or do nothing, as
// stated per function) and never read past a bound they were given.  A length
// of npos means "measure up to the first NUL".  Character classification and
// case mapping use the library's own C-locale tables, so a program that calls
// setlocale() never changes their results.
#ifndef ZEK_STRING_STR_FUNC_H
#define ZEK_STRING_STR_FUNC_H

#include <cstring>
#include <string>

#include "zek/base/export.h"
#include "zek/base/types.h"

namespace zek {

class istr;
class String;

// 0 for a null p; n when n is not npos; else the length up to the first NUL.
inline unsigned long StrLen(char const* p, unsigned long n = npos) {
  return !p ? 0 : (n != npos ? n : std::strlen(p));
}
// The same in 16-bit units.
ZEK_API unsigned long StrLen(unsigned short const* p, unsigned long n = npos);
// 0 for a null or empty p; else the length up to the first NUL, at most max.
// Reads at most max bytes.
ZEK_API unsigned long StrLenN(char const* p, unsigned long max);

// Writes n copies of the byte c at p and returns p; a null p returns null.
inline void* MemSet(void* p, int c, unsigned long n) {
  if (!p) return nullptr;
  if (n) std::memset(p, c, n);
  return p;
}
// Copies n bytes from src to dst and returns dst; nothing when either is null,
// when they are the same address or when n is 0.  Overlapping regions other
// than identical ones are not a supported use (they are copied safely).
inline void* MemCopy(void* dst, void const* src, unsigned long n) {
  if (dst && src && dst != src && n) std::memmove(dst, src, n);
  return dst;
}
// Writes a NUL at dst[k] and copies k bytes, k = n (0 for a null src); nothing
// when dst is null or equals src.  dst must hold n + 1 bytes.  Returns dst.
ZEK_API void* MemCopyZ(void* dst, void const* src, unsigned long n);
// -1, 0 or +1: 0 for the same address or n = 0; a null side orders first;
// else the unsigned bytes in order.
inline int MemCmp(void const* a, void const* b, unsigned long n) {
  if (a == b || n == 0) return 0;
  if (!a) return -1;
  if (!b) return 1;
  int const r = std::memcmp(a, b, n);
  return (r > 0) - (r < 0);
}

// dst = the len bytes of src (stopping at a NUL in src, padded with NUL) and a
// NUL at dst[len]; len = 0 for a null src, the measured length for npos, else
// n.  Nothing when dst is null or equals src.  dst must hold len + 1 bytes.
ZEK_API char* StrCopy(char* dst, char const* src, unsigned long n = npos);
// Appends at most n bytes of src (stopping at its NUL) after the text of dst
// and terminates it; nothing when dst or src is null or n is 0.
ZEK_API char* StrCat(char* dst, char const* src, unsigned long n = npos);

// Compares two C strings over at most n characters.  The same address or
// n = 0 gives 0.  A side is blank when null or starting with NUL; blank sides
// compare equal and order before non-blank ones.  noCase maps both sides
// through the C locale's toupper.  Only the sign is meaningful.
ZEK_API int StrCmp(char const* a, char const* b, unsigned long n = npos, bool noCase = false);
// Compares two views: the same data address or n = 0 gives 0; blank (null or
// size 0) sides as above; else over min(size, n) of each, then the shorter
// first (the result is then the length difference, clamped to int).
// zek/string/istr.h compiles the common short case into the caller.
ZEK_API int StrCmp(istr const& a, istr const& b, unsigned long n = npos, bool noCase = false);
// The raw comparison of both StrCmp forms; a and b must not be null.
ZEK_API int StrCmpUnsafe(char const* a, char const* b, unsigned long n, bool noCase);

// True when StrCmp(s, prefix.data, prefix.size) is 0; an empty prefix matches.
ZEK_API bool StrBeginWith(char const* s, istr const& prefix);

// Maps at most n characters of s in place (stopping at the NUL); returns s,
// null for a null s.
ZEK_API char* StrToUpper(char* s, unsigned long n = npos);
ZEK_API char* StrToLower(char* s, unsigned long n = npos);

// False for a null or empty s; true when every character is a decimal digit.
ZEK_API bool StrIsAllDigits(char const* s);

// Erases the trailing whitespace (C locale isspace) of s.
ZEK_API void StrTrimRight(String& s);

// p, or the text "<null>" for a null p.
ZEK_API char const* SafeStr(char const* p);
ZEK_API unsigned char const* SafeStr(unsigned char const* p);

// Checked character access.  The read-only forms give s[i] when s is not
// null and i <= size, otherwise a shared read-only NUL byte.  The writable
// forms give s[i] under the same condition and otherwise throw
// zek::OutOfRangeException (reported first, at "zek::CharAt").
ZEK_API char const& CharAt(char const* s, unsigned long size, unsigned long i);
ZEK_API unsigned char const& CharAt(unsigned char const* s, unsigned long size, unsigned long i);
ZEK_API char& CharAt(char* s, unsigned long size, unsigned long i);
ZEK_API unsigned char& CharAt(unsigned char* s, unsigned long size, unsigned long i);

}  // namespace zek

#endif  // ZEK_STRING_STR_FUNC_H
