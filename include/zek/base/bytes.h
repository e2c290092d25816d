// zek/base/bytes.h - Bytes, an owned, growable array of bytes.
//
// Three words: the array (null until the first allocation), its capacity and
// the number of bytes in use.  The bytes are not NUL-terminated.  Copying
// copies the bytes; moving hands the array over.  Growth: when a need n
// exceeds the capacity the new capacity is max(2 * capacity + 2, n), so
// appending n bytes one at a time costs O(n) copies; an empty Bytes whose
// first need is n gets exactly max(2, n) bytes.  The capacity never shrinks
// except through clear().
//
// Every array is made by tracked creation ("zek::Bytes::alloc") and released
// with "zek::Bytes::free".  Allocation failure propagates std::bad_alloc and
// leaves the object unchanged.  Not thread-safe: one thread at a time.
#ifndef ZEK_BASE_BYTES_H
#define ZEK_BASE_BYTES_H

#include <cstring>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"
#include "zek/string/iwstr.h"
#include "zek/string/ostr.h"

namespace zek {

class ZEK_API Bytes {
 public:
  Bytes() noexcept : buffer_(nullptr), max_size_(0), size_(0) {}
  // Allocates exactly n bytes (none for 0); size 0.  Implicit, as callers
  // of the interface write it (Bytes b = 64UL;): an integer given where a
  // Bytes is expected becomes an empty array of that capacity.
  Bytes(unsigned long n);
  // Allocates as resize(s.size()) and copies the bytes.
  Bytes(istr s);
  Bytes(Bytes const& o);
  Bytes(Bytes&& o) noexcept : buffer_(o.buffer_), max_size_(o.max_size_), size_(o.size_) {
    o.buffer_ = nullptr;
    o.max_size_ = o.size_ = 0;
  }
  ~Bytes() { free(); }

  // Releases the array; buffer, capacity and size become 0.
  void clear() { free(); }

  // Grows the capacity to at least n (growth rule above); keeps size and
  // content.  Never shrinks.
  void resize(unsigned long n) {
    if (max_size_ < n) grow(n);
  }
  // resize(n), then size 0.
  void init(unsigned long n) {
    resize(n);
    size_ = 0;
  }
  // Sets the size in use; values above the capacity are cut to it.
  void size(unsigned long n) { size_ = n < max_size_ ? n : max_size_; }

  // The bytes of s (nothing copied for null data); size = s.size().
  Bytes& assign(istr s);
  Bytes& assign(Bytes const& o) { return &o == this ? *this : assign(istr(o)); }
  Bytes& operator=(istr s) { return assign(s); }
  Bytes& operator=(Bytes const& o) { return assign(o); }
  Bytes& operator=(Bytes&& o) noexcept {
    if (this != &o) {
      free();
      swap(o);
    }
    return *this;
  }

  // Appends the bytes of s.  s may point into this object's own array.
  Bytes& append(istr s);
  Bytes& operator+=(istr s) { return append(s); }

  void swap(Bytes& o) noexcept {
    unsigned char* b = buffer_;
    buffer_ = o.buffer_;
    o.buffer_ = b;
    unsigned long t = max_size_;
    max_size_ = o.max_size_;
    o.max_size_ = t;
    t = size_;
    size_ = o.size_;
    o.size_ = t;
  }

  unsigned char* buffer() { return buffer_; }
  unsigned char const* buffer() const { return buffer_; }
  unsigned char* data() { return buffer_; }
  unsigned char const* data() const { return buffer_; }
  unsigned char* begin() { return buffer_; }
  unsigned char const* begin() const { return buffer_; }
  unsigned char* end() { return buffer_ + size_; }
  unsigned char const* end() const { return buffer_ + size_; }
  // The array as characters; not NUL-terminated.
  char const* c_str() const { return reinterpret_cast<char const*>(buffer_); }

  unsigned long max_size() const { return max_size_; }
  unsigned long size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Byte i, unchecked.
  unsigned char& operator[](unsigned long i) { return buffer_[i]; }
  unsigned char operator[](unsigned long i) const { return buffer_[i]; }

  operator istr() const { return istr(c_str(), size_); }
  operator ostr() const { return ostr(buffer_, max_size_); }

  // The istr ordering of the bytes in use against s.
  int compare(istr s) const { return istr(*this).compare(s); }

 private:
  void grow(unsigned long n);
  void free();

  unsigned char* buffer_;
  unsigned long max_size_;
  unsigned long size_;
};

inline bool operator==(Bytes const& a, istr b) { return a.compare(b) == 0; }
inline bool operator!=(Bytes const& a, istr b) { return a.compare(b) != 0; }
inline bool operator<(Bytes const& a, istr b) { return a.compare(b) < 0; }
inline bool operator<=(Bytes const& a, istr b) { return a.compare(b) <= 0; }
inline bool operator>(Bytes const& a, istr b) { return a.compare(b) > 0; }
inline bool operator>=(Bytes const& a, istr b) { return a.compare(b) >= 0; }

// Conversions into Bytes.  Each empties out first and does nothing more for
// a null or empty input; the converted bytes are then assigned.
// Code page 936 -> UTF-16 -> UTF-8.
ZEK_API void ansiToUtf8(istr const& in, Bytes& out);
// UTF-16 -> UTF-8.
ZEK_API void wstringToUtf8(iwstr const& in, Bytes& out);

}  // namespace zek

#endif  // ZEK_BASE_BYTES_H
