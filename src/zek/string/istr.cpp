// The views istr, iwstr, ostr, Str and Mem: the members that are not inline.
#include "zek/string/istr.h"

#include <cstring>
#include <ostream>

#include "zek/string/codepage.h"
#include "zek/string/ctype_c.h"
#include "zek/string/iwstr.h"
#include "zek/string/length_diff.h"
#include "zek/string/mem.h"
#include "zek/string/ostr.h"
#include "zek/string/str.h"
#include "zek/string/string.h"
#include "zek/util/util_func.h"

namespace zek {
namespace {

inline unsigned long minOf(unsigned long a, unsigned long b) { return a < b ? a : b; }

}  // namespace

// ---------------------------------------------------------------- istr

int istr::compare(istr const& o) const {
  int r = MemCmp(data_, o.data_, minOf(size_, o.size_));
  if (r != 0) return r;
  return size_ < o.size_ ? -1 : (size_ > o.size_ ? 1 : 0);
}

bool istr::beginWith(istr const& s) const {
  if (s.size_ == 0) return true;
  return size_ >= s.size_ && MemCmp(data_, s.data_, s.size_) == 0;
}

bool istr::endWith(istr const& s) const {
  if (s.size_ == 0) return true;
  return size_ >= s.size_ && MemCmp(data_ + (size_ - s.size_), s.data_, s.size_) == 0;
}

istr istr::trimLeft() const {
  if (!data_) return istr();
  unsigned long i = 0;
  while (i < size_ && ctype_c::isSpace(static_cast<unsigned char>(data_[i]))) ++i;
  return istr(data_ + i, size_ - i, raw_tag());
}

void istr::dump(std::ostream& os) const {
  os << size_ << ", ";
  if (!empty()) os.write(data_, static_cast<std::streamsize>(size_));
}

std::ostream& operator<<(std::ostream& os, istr const& s) {
  if (!s.empty()) os.write(s.data(), static_cast<std::streamsize>(s.size()));
  return os.flush();
}

// ---------------------------------------------------------------- iwstr

int iwstr::compare(iwstr const& o) const {
  int r = MemCmp(data_, o.data_, 2 * minOf(size_, o.size_));
  if (r != 0) return r;
  return size_ < o.size_ ? -1 : (size_ > o.size_ ? 1 : 0);
}

bool iwstr::beginWith(iwstr const& s) const {
  if (s.size_ == 0) return true;
  return size_ >= s.size_ && MemCmp(data_, s.data_, 2 * s.size_) == 0;
}

iwstr iwstr::trimLeft() const {
  if (!data_) return iwstr();
  unsigned long i = 0;
  while (i < size_ && CharIsSpace(data_[i])) ++i;
  return iwstr(data_ + i, size_ - i, raw_tag());
}

void iwstr::dump(std::ostream& os) const {
  os << size_ << ", ";
  String narrow;
  wstringToAnsi(*this, narrow);
  os.write(narrow.data(), static_cast<std::streamsize>(narrow.size()));
}

std::ostream& operator<<(std::ostream& os, iwstr const& s) {
  if (!s.empty()) {
    String narrow;
    wstringToAnsi(s, narrow);
    os.write(narrow.data(), static_cast<std::streamsize>(narrow.size()));
  }
  return os;
}

// ---------------------------------------------------------------- ostr

void ostr::reset() {
  if (!buffer_ || max_size_ == 0) return;
  buffer_[0] = '\0';
  if (max_size_ != npos) buffer_[max_size_ - 1] = '\0';
}

ostr& ostr::assign(char const* src, unsigned long n) {
  if (!buffer_ || max_size_ == 0) return *this;
  buffer_[0] = '\0';
  if (!src || n == 0) return *this;
  unsigned long const k = minOf(max_size_, n);
  // Copy up to k bytes, stopping at a NUL in src (never reading past it).
  unsigned long copied = 0;
  while (copied < k && src[copied] != '\0') ++copied;
  std::memmove(buffer_, src, copied);
  if (copied < k) {
    std::memset(buffer_ + copied, 0, k - copied);
  } else if (k < max_size_) {
    buffer_[k] = '\0';  // room left: terminate the text
  }
  return *this;
}

void ostr::dump(std::ostream& os) const {
  unsigned long n = sizeN();
  os << n << "/" << max_size_ << ", ";
  if (n) os.write(buffer_, static_cast<std::streamsize>(n));
}

// ---------------------------------------------------------------- Str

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

// ---------------------------------------------------------------- Mem

Mem& Mem::fill(int c) {
  MemSet(data_, c, size_);
  return *this;
}

Mem& Mem::copy(istr const& s) {
  MemCopy(data_, s.data(), minOf(size_, s.size()));
  return *this;
}

Mem& Mem::copyZ(istr const& s) {
  if (size_ == 0) return *this;
  MemCopyZ(data_, s.data(), minOf(size_ - 1, s.size()));
  return *this;
}

int Mem::cmp(istr const& s) const {
  int r = MemCmp(data_, s.data(), minOf(size_, s.size()));
  if (r != 0) return r;
  return detail::lengthDiff(size_, s.size());
}

void Mem::dump(std::ostream& os) const { istr(static_cast<char const*>(data_), size_).dump(os); }

}  // namespace zek
