// StringSlice: the throwing moves, delimiter scans and ordering.
#include "zek/string/string_slice.h"

#include <cstring>
#include <ostream>

#include "zek/base/exception.h"
#include "zek/base/scalar.h"
#include "zek/base/throw.h"
#include "zek/string/str_func.h"
#include "zek/string/string.h"

namespace zek {

namespace {
// Holds the out-of-line parts of a view made of an address, a size and a read cursor. The helpers
// for failed moves throw OutOfRangeException, whereas at() answers an index past the end with a
// NUL. Comparison covers the bytes from addr_ on and ignores the cursor.
unsigned char const kNul = 0;
}  // namespace

StringSlice::StringSlice(String const& s) : StringSlice(s.data(), s.size(), 0) {}

void StringSlice::throwIncrement() {
  ZEK_THROW_AT("zek::StringSlice::operator`++'", OutOfRangeException);
}

void StringSlice::throwAdvance() { ZEK_THROW_AT("zek::StringSlice::advance", OutOfRangeException); }

void StringSlice::throwRewind() { ZEK_THROW_AT("zek::StringSlice::rewind", OutOfRangeException); }

unsigned char const& StringSlice::at(unsigned long i) const { return i < size_ ? addr_[i] : kNul; }

StringSlice& StringSlice::operator>>(Byte& b) {
  unsigned char c;
  *this >> c;
  // b is assigned only once the read has returned, so a read that throws leaves it unchanged.
  b = c;
  return *this;
}

int StringSlice::compare(StringSlice const& o) const {
  if (addr_ == o.addr_) return 0;
  // A null view sorts before a non-null one, even an empty one.
  if (!addr_) return -1;
  if (!o.addr_) return 1;
  unsigned long const n = size_ < o.size_ ? size_ : o.size_;
  int const r = MemCmp(addr_, o.addr_, n);
  if (r != 0) return r;
  // With equal common bytes the shorter view comes first: "ab" before "abc".
  return size_ < o.size_ ? -1 : (size_ > o.size_ ? 1 : 0);
}

}  // namespace zek
