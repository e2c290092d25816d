// istr: the members that are not inline.
#include "zek/string/istr.h"

#include <ostream>

#include "ctype_c.h"

namespace zek {
namespace {

// Compares, trims and prints text views by pointer and length, so no terminating NUL is needed.
inline unsigned long minOf(unsigned long a, unsigned long b) { return a < b ? a : b; }

}  // namespace

// Only the sign matters. When the common part is equal the shorter view sorts first: "ab" against
// "abc" gives -1.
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
  // The size test comes first because size_ - s.size_ would wrap around for a longer suffix.
  return size_ >= s.size_ && MemCmp(data_ + (size_ - s.size_), s.data_, s.size_) == 0;
}

istr istr::trimLeft() const {
  if (!data_) return istr();
  unsigned long i = 0;
  while (i < size_ && ctype_c::isSpace(static_cast<unsigned char>(data_[i]))) ++i;
  // The result points into the same characters, so it lives no longer than they do.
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

}  // namespace zek
