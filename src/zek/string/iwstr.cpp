// iwstr: the members that are not inline.
#include "zek/string/iwstr.h"

#include <ostream>

#include "zek/string/codepage.h"
#include "zek/string/string.h"
#include "zek/util/util_func.h"

namespace zek {
namespace {

// Does the comparing, trimming and printing for views of 16-bit units; output is first converted
// to code page 936 in a temporary String.
inline unsigned long minOf(unsigned long a, unsigned long b) { return a < b ? a : b; }

}  // namespace

int iwstr::compare(iwstr const& o) const {
  // MemCmp counts bytes and size_ counts units, hence the doubling: a common part of 3 units
  // compares 6 bytes.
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
  // This is the length in 16-bit units, not in bytes written: two Chinese characters print 2 and
  // then four narrow bytes.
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

}  // namespace zek
