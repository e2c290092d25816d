// zek/string/iwstr.h - iwstr, a read-only view of 16-bit (UTF-16) text.
//
// The same value type as istr, counting in 16-bit units.  Ordering compares
// the units' bytes in little-endian storage order (low byte first), so the
// unit 0x0100 orders before 0x00FF; then a proper prefix first.  There is no
// endWith.  Text output converts to the library's narrow code page.
#ifndef ZEK_STRING_IWSTR_H
#define ZEK_STRING_IWSTR_H

#include <cstddef>
#include <iosfwd>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/str_func.h"

namespace zek {

class ZEK_API iwstr {
 public:
  typedef unsigned short value_type;
  typedef unsigned short const* const_iterator;
  typedef unsigned short const* iterator;

  iwstr() : size_(0), data_(nullptr) {}
  iwstr(std::nullptr_t) : size_(0), data_(nullptr) {}
  // size = n, or the measured length in units when n is npos (0 for null p).
  iwstr(unsigned short const* p, unsigned long n = npos) : size_(StrLen(p, n)), data_(p) {}
  // Prefix view of s: min(s.size(), n) units.
  iwstr(iwstr s, unsigned long n) : size_(n < s.size_ ? n : s.size_), data_(s.data_) {}
  // View of w's units; valid while w is unchanged.
  iwstr(wstring const& w) : size_(w.size()), data_(w.data()) {}
  iwstr(iwstr const&) = default;
  iwstr& operator=(iwstr const&) = default;

  unsigned long size() const { return size_; }
  unsigned short const* data() const { return data_; }
  unsigned short const* c_str() const { return data_; }
  unsigned short const* begin() const { return data_; }
  unsigned short const* end() const { return data_ + size_; }
  unsigned short operator[](unsigned long i) const { return data_[i]; }

  bool empty() const { return data_ == nullptr || size_ == 0; }
  bool is_null() const { return data_ == nullptr; }

  // MemCmp over 2 * the common length, then the shorter view first.
  int compare(iwstr const& o) const;

  iwstr substr(unsigned long pos, unsigned long n = npos) const {
    unsigned long p = pos < size_ ? pos : size_;
    unsigned long r = size_ - p;
    return iwstr(data_ ? data_ + p : nullptr, n < r ? n : r, raw_tag());
  }
  iwstr leftstr(unsigned long n) const { return iwstr(data_, n < size_ ? n : size_, raw_tag()); }
  iwstr rightstr(unsigned long n) const {
    unsigned long start = n < size_ ? size_ - n : 0;
    unsigned long r = size_ - start;
    return iwstr(data_ ? data_ + start : nullptr, n < r ? n : r, raw_tag());
  }
  // Require n <= size().
  iwstr removeLeft(unsigned long n) const { return iwstr(data_ + n, size_ - n, raw_tag()); }
  iwstr removeRight(unsigned long n) const { return iwstr(data_, size_ - n, raw_tag()); }
  iwstr removeLeft(iwstr const& s) const { return removeLeft(s.size_); }
  iwstr removeRight(iwstr const& s) const { return removeRight(s.size_); }

  bool beginWith(iwstr const& s) const;
  // Without the leading wide whitespace; the null view stays null.
  iwstr trimLeft() const;

  // The units as the library's 16-bit string.
  operator wstring() const { return empty() ? wstring() : wstring(data_, size_); }

  // Writes size, ", " and the text converted to the narrow code page.
  void dump(std::ostream& os) const;

  friend bool operator==(iwstr const& a, iwstr const& b) { return a.compare(b) == 0; }
  friend bool operator!=(iwstr const& a, iwstr const& b) { return a.compare(b) != 0; }
  friend bool operator<(iwstr const& a, iwstr const& b) { return a.compare(b) < 0; }
  friend bool operator<=(iwstr const& a, iwstr const& b) { return a.compare(b) <= 0; }
  friend bool operator>(iwstr const& a, iwstr const& b) { return a.compare(b) > 0; }
  friend bool operator>=(iwstr const& a, iwstr const& b) { return a.compare(b) >= 0; }

 private:
  struct raw_tag {};
  iwstr(unsigned short const* p, unsigned long n, raw_tag) : size_(n), data_(p) {}

  unsigned long size_;
  unsigned short const* data_;
};

// Writes the text of a non-empty view converted to the narrow code page.
ZEK_API std::ostream& operator<<(std::ostream& os, iwstr const& s);

}  // namespace zek

#endif  // ZEK_STRING_IWSTR_H
