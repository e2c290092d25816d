// Mem: the members that are not inline.
#include "zek/string/mem.h"

#include <climits>
#include <ostream>

#include "length_diff.h"

namespace zek {
namespace {

// Limits fills, copies and comparisons on a raw memory view to its own size, clamping the source
// length before the Mem primitives run.
inline unsigned long minOf(unsigned long a, unsigned long b) { return a < b ? a : b; }

}  // namespace

Mem& Mem::fill(int c) {
  MemSet(data_, c, size_);
  return *this;
}

Mem& Mem::copy(istr const& s) {
  MemCopy(data_, s.data(), minOf(size_, s.size()));
  return *this;
}

Mem& Mem::copyZ(istr const& s) {
  // Size 0 must leave first: size_ - 1 would wrap, and there is no byte for the terminator.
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
