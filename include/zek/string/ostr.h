// zek/string/ostr.h - ostr, a writable view over a caller's fixed buffer.
//
// Two machine words (capacity, buffer); copying copies the view, never the
// text, and nothing is ever allocated or freed.  The text is the bytes before
// the first NUL; nothing guarantees a NUL inside the capacity (an assignment
// that fills the whole capacity leaves none), so sizeN() is the safe length.
// A capacity of npos means that none was given.
//
// substr/leftstr/rightstr are windows of the capacity, not of the text.
#ifndef ZEK_STRING_OSTR_H
#define ZEK_STRING_OSTR_H

#include <iosfwd>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"
#include "zek/string/str_func.h"

namespace zek {

class ZEK_API ostr {
 public:
  ostr() : max_size_(0), buffer_(nullptr) {}
  // Binds the view; writes nothing into buf.
  ostr(char* buf, unsigned long capacity) : max_size_(capacity), buffer_(buf) {}
  ostr(unsigned char* buf, unsigned long capacity)
      : max_size_(capacity), buffer_(reinterpret_cast<char*>(buf)) {}
  ostr(ostr const&) = default;
  ostr& operator=(ostr const&) = default;
  // Rebinds to o's buffer and capacity.
  ostr& assign(ostr const& o) {
    max_size_ = o.max_size_;
    buffer_ = o.buffer_;
    return *this;
  }

  char* buffer() const { return buffer_; }
  char* data() const { return buffer_; }
  char* begin() const { return buffer_; }
  unsigned long max_size() const { return max_size_; }

  // Text length up to the first NUL (0 for a null buffer); the caller must
  // know that a NUL lies within the capacity.
  unsigned long size() const { return StrLen(buffer_, npos); }
  // The text length, never more than the capacity.
  unsigned long sizeN() const { return StrLenN(buffer_, max_size_); }
  unsigned long sizeN(unsigned long n) const { return StrLenN(buffer_, n); }

  char const* end() const { return buffer_ + size(); }
  char* end() { return buffer_ + max_size_; }

  char operator[](unsigned long i) const { return buffer_[i]; }
  char& operator[](unsigned long i) { return buffer_[i]; }

  // True when there is no buffer or no capacity (says nothing of the text).
  bool empty() const { return buffer_ == nullptr || max_size_ == 0; }

  // NUL at buffer[0].
  void clear() {
    if (buffer_) buffer_[0] = '\0';
  }
  // NUL at buffer[0] and, when a capacity was given, at buffer[capacity - 1].
  void reset();

  // Copies min(capacity, n) bytes of src (stopping at a NUL in src, padded
  // with NUL) and terminates the text when room is left.  When n >= capacity
  // and src has no NUL in its first capacity bytes the buffer is left full
  // and without terminator.  Nothing for a null buffer or capacity 0; a null
  // src (or n = 0) leaves the empty text.
  ostr& assign(char const* src, unsigned long n);
  ostr& assign(unsigned char const* src, unsigned long n) {
    return assign(reinterpret_cast<char const*>(src), n);
  }
  ostr& assign(istr const& s) { return assign(s.data(), s.size()); }
  ostr& assign(char const* s) { return assign(s, StrLen(s, npos)); }
  ostr& assign(unsigned char const* s) { return assign(reinterpret_cast<char const*>(s)); }
  ostr& operator=(istr const& s) { return assign(s); }
  ostr& operator=(char const* s) { return assign(s); }
  ostr& operator=(unsigned char const* s) { return assign(s); }

  // Windows of the capacity, over part of the same buffer.
  ostr substr(unsigned long pos, unsigned long n = npos) const {
    unsigned long p = pos < max_size_ ? pos : max_size_;
    unsigned long r = max_size_ - p;
    return ostr(buffer_ ? buffer_ + p : nullptr, n < r ? n : r);
  }
  ostr leftstr(unsigned long n) const { return ostr(buffer_, n < max_size_ ? n : max_size_); }
  ostr rightstr(unsigned long n) const {
    unsigned long start = n < max_size_ ? max_size_ - n : 0;
    unsigned long r = max_size_ - start;
    return ostr(buffer_ ? buffer_ + start : nullptr, n < r ? n : r);
  }

  // A view of the whole capacity (measured to the first NUL when npos).
  operator istr() const { return istr(buffer_, max_size_); }

  // Writes sizeN(), "/", the capacity, ", " and the first sizeN() bytes.
  void dump(std::ostream& os) const;

 protected:
  unsigned long max_size_;
  char* buffer_;
};

}  // namespace zek

#endif  // ZEK_STRING_OSTR_H
