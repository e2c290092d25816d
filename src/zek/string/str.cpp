// Str: the members that are not inline.
#include "zek/string/str.h"

#include <cstring>

#include "ctype_c.h"

namespace zek {
namespace {

inline unsigned long minOf(unsigned long a, unsigned long b) { return a < b ? a : b; }

}  // namespace

Str& Str::copy(istr const& s) {
  if (!buffer_ || max_size_ == 0) return *this;
  unsigned long k = minOf(s.size(), max_size_ - 1);
  StrCopy(buffer_, s.data(), k);
  return *this;
}

Str& Str::cat(istr const& s) {
  if (!buffer_ || s.is_null() || s.size() == 0) return *this;
  unsigned long used = sizeN();
  if (max_size_ != npos && used + 1 >= max_size_) return *this;  // no byte fits
  unsigned long room = max_size_ == npos ? npos : max_size_ - used - 1;
  unsigned long k = minOf(s.size(), room);
  // StrCat semantics (stop at a NUL in s), bounded by the view's size.
  unsigned long i = 0;
  while (i < k && s.data()[i] != '\0') {
    buffer_[used + i] = s.data()[i];
    ++i;
  }
  buffer_[used + i] = '\0';
  return *this;
}

Str& Str::fill(int c, unsigned long n) {
  if (!buffer_ || max_size_ == 0) return *this;
  unsigned long k = minOf(n, max_size_ - 1);
  if (k) std::memset(buffer_, c, k);
  buffer_[k] = '\0';
  return *this;
}

Str& Str::toUpper(unsigned long n) {
  StrToUpper(buffer_, minOf(n == npos ? max_size_ : n, max_size_));
  return *this;
}

Str& Str::toLower(unsigned long n) {
  StrToLower(buffer_, minOf(n == npos ? max_size_ : n, max_size_));
  return *this;
}

bool Str::isAllDigits() const {
  if (!buffer_ || max_size_ == 0) return false;
  unsigned long n = sizeN();
  if (n == 0) return false;
  for (unsigned long i = 0; i < n; ++i)
    if (!ctype_c::isDigit(static_cast<unsigned char>(buffer_[i]))) return false;
  return true;
}

int Str::cmp(char const* s, unsigned long n, bool noCase) const {
  // The view form gives the C-string form's sign in every case and never
  // reads past the capacity, even when the text fills it.
  return StrCmp(content(), istr(s), n, noCase);
}

int Str::cmp(istr const& s, unsigned long n, bool noCase) const {
  return StrCmp(content(), s, n, noCase);
}

bool Str::beginWith(istr const& s, unsigned long n, bool noCase) const {
  ostr w = ostr::leftstr(n);
  istr text(w.buffer(), w.sizeN());
  return StrCmp(text, s, n, noCase) == 0;
}

bool Str::endWith(istr const& s, unsigned long n, bool noCase) const {
  istr text = content().rightstr(n);
  return StrCmp(text, s, n, noCase) == 0;
}

}  // namespace zek
