// zek/string/istr.h - istr, a read-only view of 8-bit text.
//
// Two machine words (size, data), passed by value, never owning or freeing
// memory.  The bytes need not be NUL-terminated: c_str() is a C string only
// when the creator made it one.  The null view has null data and size 0; a
// view is empty when its data is null or its size is 0.
//
// Ordering (compare and the relational operators): the bytes as unsigned
// values, then a proper prefix first.  Windows (substr, leftstr, rightstr)
// are clamped to the view; removeLeft/removeRight require n <= size().
#ifndef ZEK_STRING_ISTR_H
#define ZEK_STRING_ISTR_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/str_func.h"

namespace zek {

class ZEK_API istr {
 public:
  typedef char value_type;
  typedef char const* const_iterator;
  typedef char const* iterator;

  istr() : size_(0), data_(nullptr) {}
  istr(std::nullptr_t) : size_(0), data_(nullptr) {}
  // size = n, or the measured length when n is npos (0 for a null p).
  istr(char const* p, unsigned long n = npos) : size_(StrLen(p, n)), data_(p) {}
  istr(unsigned char const* p, unsigned long n = npos)
      : istr(reinterpret_cast<char const*>(p), n) {}
  // Prefix view of s: min(s.size(), n) bytes.
  istr(istr s, unsigned long n) : size_(n < s.size_ ? n : s.size_), data_(s.data_) {}
  // View of s's characters; valid while s is unchanged.
  istr(std::string const& s) : size_(s.size()), data_(s.data()) {}
  // View of v's characters; a default view gives the null view.
  istr(std::string_view v) : size_(v.size()), data_(v.data()) {}
  istr(istr const&) = default;
  istr& operator=(istr const&) = default;

  unsigned long size() const { return size_; }
  char const* data() const { return data_; }
  char const* c_str() const { return data_; }
  char const* begin() const { return data_; }
  char const* end() const { return data_ + size_; }
  // Byte i, unchecked.
  char operator[](unsigned long i) const { return data_[i]; }

  bool empty() const { return data_ == nullptr || size_ == 0; }
  bool is_null() const { return data_ == nullptr; }

  // MemCmp over the common length, then the shorter view first: -1, 0, +1.
  int compare(istr const& o) const;

  // (data + p, min(size - p, n)) with p = min(pos, size).
  istr substr(unsigned long pos, unsigned long n = npos) const {
    unsigned long p = pos < size_ ? pos : size_;
    unsigned long r = size_ - p;
    return istr(data_ ? data_ + p : nullptr, n < r ? n : r, raw_tag());
  }
  istr leftstr(unsigned long n) const { return istr(data_, n < size_ ? n : size_, raw_tag()); }
  // The last n bytes; the whole view when n >= size (npos included).
  istr rightstr(unsigned long n) const {
    unsigned long start = n < size_ ? size_ - n : 0;
    unsigned long r = size_ - start;
    return istr(data_ ? data_ + start : nullptr, n < r ? n : r, raw_tag());
  }
  // Require n <= size().
  istr removeLeft(unsigned long n) const { return istr(data_ + n, size_ - n, raw_tag()); }
  istr removeRight(unsigned long n) const { return istr(data_, size_ - n, raw_tag()); }
  // The same with n = s.size(); the content of s is not compared.
  istr removeLeft(istr const& s) const { return removeLeft(s.size_); }
  istr removeRight(istr const& s) const { return removeRight(s.size_); }

  // True when the view starts / ends with the bytes of s; an empty s matches.
  bool beginWith(istr const& s) const;
  bool endWith(istr const& s) const;

  // The view without its leading whitespace (C locale); the null view stays
  // null.  Never reads past the view.
  istr trimLeft() const;

  operator std::string() const { return empty() ? std::string() : std::string(data_, size_); }

  // Writes size, ", " and the bytes of the view.
  void dump(std::ostream& os) const;

  friend bool operator==(istr const& a, istr const& b) { return a.compare(b) == 0; }
  friend bool operator!=(istr const& a, istr const& b) { return a.compare(b) != 0; }
  friend bool operator<(istr const& a, istr const& b) { return a.compare(b) < 0; }
  friend bool operator<=(istr const& a, istr const& b) { return a.compare(b) <= 0; }
  friend bool operator>(istr const& a, istr const& b) { return a.compare(b) > 0; }
  friend bool operator>=(istr const& a, istr const& b) { return a.compare(b) >= 0; }

 private:
  struct raw_tag {};
  istr(char const* p, unsigned long n, raw_tag) : size_(n), data_(p) {}

  unsigned long size_;
  char const* data_;
};

// Writes the bytes of a non-empty view, then flushes the stream.
ZEK_API std::ostream& operator<<(std::ostream& os, istr const& s);

}  // namespace zek

#endif  // ZEK_STRING_ISTR_H
