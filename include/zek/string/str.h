// zek/string/str.h - Str, a caller's fixed buffer seen as a NUL-terminated
// string.
//
// The same two words as its ostr base; its *content* is the text before the
// first NUL.  Every writing operation keeps the text and its terminator
// inside the capacity (copy and cat cut the source to fit; fill stops one
// byte short of the capacity).  Comparisons follow StrCmp.
#ifndef ZEK_STRING_STR_H
#define ZEK_STRING_STR_H

#include <iosfwd>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"
#include "zek/string/ostr.h"
#include "zek/string/str_func.h"

namespace zek {

class ZEK_API Str : public ostr {
 public:
  Str() {}
  Str(ostr const& o) : ostr(o) {}
  Str(char* buf, unsigned long capacity) : ostr(buf, capacity) {}
  Str(unsigned char* buf, unsigned long capacity) : ostr(buf, capacity) {}
  Str(Str const&) = default;
  Str& operator=(Str const&) = default;

  // The content: the text before the first NUL, within the capacity.
  operator istr() const { return istr(buffer_, sizeN()); }
  istr content() const { return istr(buffer_, sizeN()); }

  Str substr(unsigned long pos, unsigned long n = npos) const { return Str(ostr::substr(pos, n)); }
  Str leftstr(unsigned long n) const { return Str(ostr::leftstr(n)); }
  Str rightstr(unsigned long n) const { return Str(ostr::rightstr(n)); }

  // True when there is no text (no buffer, no capacity, or NUL first).
  bool empty() const { return buffer_ == nullptr || max_size_ == 0 || buffer_[0] == '\0'; }
  // True when i is at or past the end of the text.
  bool isEnd(unsigned long i) const { return i >= sizeN() || buffer_[i] == '\0'; }
  // Bytes of capacity not taken by the text; npos when no capacity was given.
  unsigned long left() const { return max_size_ == npos ? npos : max_size_ - sizeN(); }

  // The text becomes s, cut to capacity - 1 bytes, and a NUL.
  Str& copy(istr const& s);
  Str& operator=(istr const& s) { return copy(s); }
  Str& operator=(char const* s) { return copy(istr(s)); }
  // Appends s, cut so that the text and its NUL stay within the capacity.
  Str& cat(istr const& s);
  Str& operator+=(istr const& s) { return cat(s); }
  // min(n, capacity - 1) bytes c followed by a NUL.
  Str& fill(int c, unsigned long n);

  // Case mapping of at most n characters (the capacity for npos).
  Str& toUpper(unsigned long n = npos);
  Str& toLower(unsigned long n = npos);
  bool isAllDigits() const;

  // StrCmp of the buffer's text with the C string s (only the sign counts).
  int cmp(char const* s, unsigned long n = npos, bool noCase = false) const;
  // StrCmp of the content with s.
  int cmp(istr const& s, unsigned long n = npos, bool noCase = false) const;
  int cmpNoCase(char const* s, unsigned long n = npos) const { return cmp(s, n, true); }
  int cmpNoCase(istr const& s, unsigned long n = npos) const { return cmp(s, n, true); }
  // Case-insensitive equality of the content and s over n characters.
  bool is(istr const& s, unsigned long n = npos) const { return cmp(s, n, true) == 0; }
  bool isNot(istr const& s, unsigned long n = npos) const { return cmp(s, n, true) != 0; }

  // StrCmp of the text of the first n bytes of the buffer with s, over n.
  bool beginWith(istr const& s, unsigned long n, bool noCase = false) const;
  // StrCmp of the last n bytes of the text with s, over n.
  bool endWith(istr const& s, unsigned long n, bool noCase = false) const;

  friend bool operator==(Str const& a, istr const& b) { return a.cmp(b) == 0; }
  friend bool operator!=(Str const& a, istr const& b) { return a.cmp(b) != 0; }
  friend bool operator<(Str const& a, istr const& b) { return a.cmp(b) < 0; }
  friend bool operator<=(Str const& a, istr const& b) { return a.cmp(b) <= 0; }
  friend bool operator>(Str const& a, istr const& b) { return a.cmp(b) > 0; }
  friend bool operator>=(Str const& a, istr const& b) { return a.cmp(b) >= 0; }
};

}  // namespace zek

#endif  // ZEK_STRING_STR_H
