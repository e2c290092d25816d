// ostr: the members that are not inline.
#include "zek/string/ostr.h"

#include <cstring>
#include <ostream>

namespace zek {
namespace {

inline unsigned long minOf(unsigned long a, unsigned long b) { return a < b ? a : b; }

}  // namespace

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

}  // namespace zek
