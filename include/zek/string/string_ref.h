// zek/string/string_ref.h - StringRef, a write cursor over a caller's buffer.
//
// Three words (buffer, write position, capacity); a value that never owns or
// frees the buffer, so copies share it.  Appends are cut to the space left
// and write a NUL after the new content while there is room for one; a full
// buffer therefore holds no terminator.  The single-step moves
// (operator++, advance, operator<< of one byte) throw OutOfRangeException by
// report-and-throw instead of passing the capacity, leaving the cursor where
// it was.  Column formatting (left, right, center, right(c, n)) lays text out
// over the whole capacity without moving the cursor.
//
// Null buffers are bound with capacity 0, and a write position beyond the
// capacity is cut to it, so no operation writes outside the buffer.
// Not thread-safe: one thread at a time per buffer.
#ifndef ZEK_STRING_STRING_REF_H
#define ZEK_STRING_STRING_REF_H

#include <cstring>
#include <iosfwd>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"
#include "zek/string/ostr.h"

namespace zek {

class Bytes;
class Byte;
class String;
class dumper;

class ZEK_API StringRef {
 public:
  StringRef() : buffer_(nullptr), curSize_(0), maxSize_(0) {}
  // Over o's buffer, write position 0, capacity o's capacity.
  StringRef(ostr& o) : StringRef(o.buffer(), o.max_size(), 0) {}
  // Over b's array, write position 0, capacity b.max_size().
  StringRef(Bytes& b);
  // The capacity comes before the write position.
  StringRef(char* p, unsigned long maxSize, unsigned long curSize = 0)
      : buffer_(reinterpret_cast<unsigned char*>(p)),
        curSize_(p ? (curSize < maxSize ? curSize : maxSize) : 0),
        maxSize_(p ? maxSize : 0) {}
  StringRef(unsigned char* p, unsigned long maxSize, unsigned long curSize = 0)
      : StringRef(reinterpret_cast<char*>(p), maxSize, curSize) {}
  StringRef(StringRef const&) = default;
  StringRef& operator=(StringRef const&) = default;

  // Appends min(n, left()) bytes of p (n = npos: measured to its NUL; a null
  // p appends nothing), then a NUL when room is left.
  StringRef& append(char const* p, unsigned long n = npos) {
    if (!p)
      n = 0;
    else if (n == npos)
      n = std::strlen(p);
    unsigned long const room = maxSize_ - curSize_;
    unsigned long const k = n < room ? n : room;
    if (k) std::memmove(buffer_ + curSize_, p, k);
    curSize_ += k;
    if (curSize_ < maxSize_) buffer_[curSize_] = 0;
    return *this;
  }
  StringRef& append(unsigned char const* p, unsigned long n = npos) {
    return append(reinterpret_cast<char const*>(p), n);
  }
  StringRef& append(unsigned char c) { return append(reinterpret_cast<char const*>(&c), 1); }
  StringRef& append(istr s) { return append(s.data(), s.data() ? s.size() : 0); }
  StringRef& operator+=(unsigned char c) { return append(c); }
  StringRef& operator+=(istr s) { return append(s); }
  StringRef& operator<<(istr s) { return append(s); }

  // Write position 0, then append.
  StringRef& assign(char const* p, unsigned long n = npos) {
    curSize_ = 0;
    return append(p, n);
  }
  StringRef& assign(unsigned char const* p, unsigned long n = npos) {
    curSize_ = 0;
    return append(p, n);
  }
  StringRef& operator=(istr s) {
    curSize_ = 0;
    return append(s);
  }

  // A copy of the view after appending s; the bytes land in the shared buffer.
  StringRef operator+(istr s) const {
    StringRef r(*this);
    r.append(s);
    return r;
  }

  // Stores one byte and advances as operator++ does; throws, storing
  // nothing, when the buffer is full.
  StringRef& operator<<(char c) {
    if (curSize_ >= maxSize_) throwIncrement();
    buffer_[curSize_] = static_cast<unsigned char>(c);
    return ++*this;
  }
  StringRef& operator<<(Byte const& b);

  // Advances by one, writing a NUL at the new position when there is room.
  // Throws OutOfRangeException at "zek::StringRef::operator`++'" when the
  // position would pass the capacity.
  StringRef& operator++() {
    if (curSize_ >= maxSize_) throwIncrement();
    if (++curSize_ < maxSize_) buffer_[curSize_] = 0;
    return *this;
  }
  StringRef operator++(int) {
    StringRef old(*this);
    ++*this;
    return old;
  }
  // The same by n; throws at "zek::StringRef::advance".
  StringRef& advance(unsigned long n) {
    if (n > maxSize_ - curSize_) throwAdvance();
    curSize_ += n;
    if (curSize_ < maxSize_) buffer_[curSize_] = 0;
    return *this;
  }
  // Write position n (cut to the capacity); nothing is written.
  StringRef& rewind(unsigned long n) {
    curSize_ = n < maxSize_ ? n : maxSize_;
    return *this;
  }
  // The view starts n bytes later (n cut to the capacity), position 0.
  StringRef& shift(unsigned long n) {
    if (n > maxSize_) n = maxSize_;
    if (buffer_) buffer_ += n;
    maxSize_ -= n;
    curSize_ = 0;
    return *this;
  }

  unsigned long left() const { return maxSize_ - curSize_; }
  unsigned char* current() const { return buffer_ + curSize_; }
  // The byte at the write position; NUL when the buffer is full.
  unsigned char operator*() const { return curSize_ < maxSize_ ? buffer_[curSize_] : 0; }

  unsigned char* buffer() const { return buffer_; }
  unsigned char* data() const { return buffer_; }
  char const* c_str() const { return reinterpret_cast<char const*>(buffer_); }
  unsigned long size() const { return curSize_; }
  unsigned long max_size() const { return maxSize_; }
  bool empty() const { return curSize_ == 0; }
  bool null() const { return buffer_ == nullptr; }

  // Byte i, unchecked.
  unsigned char& operator[](unsigned long i) { return buffer_[i]; }
  unsigned char operator[](unsigned long i) const { return buffer_[i]; }
  // Byte i of the written content or its terminator; else a shared NUL byte.
  unsigned char const& at(unsigned long i) const;
  // Byte i of the capacity; else throws OutOfRangeException at "zek::CharAt".
  unsigned char& at(unsigned long i);

  operator istr() const { return istr(c_str(), curSize_); }
  operator ostr() const { return ostr(buffer_, maxSize_); }

  // Writes min(n, left()) bytes c at the write position and moves past them;
  // no terminator.
  StringRef& fill(unsigned char c, unsigned long n) {
    unsigned long const room = maxSize_ - curSize_;
    unsigned long const k = n < room ? n : room;
    if (k) std::memset(buffer_ + curSize_, c, k);
    curSize_ += k;
    return *this;
  }

  // Column formatting over the whole capacity (cap); the write position does
  // not move.  Nothing happens for an empty text (n 0), a capacity of 0, or
  // below 2 for center.
  //   left(s):     the first min(|s|, cap - 1) bytes of s at 0, then a blank.
  //   right(s):    a blank, then the last k = min(|s|, cap - 1) bytes of s
  //                ending at cap - 1.
  //   right(c, n): a blank, then k = min(n, cap - 1) copies of c ending at
  //                cap - 1.
  //   center(s):   the middle k = min(|s|, cap - 2) bytes of s at
  //                p = (cap - k) / 2, with a blank on each side.
  StringRef& left(istr s);
  StringRef& right(istr s);
  StringRef& right(char c, unsigned long n);
  StringRef& center(istr s);

  // Block "zek::StringRef": buffer_ (the written bytes), curSize_, maxSize_.
  dumper& dump(dumper& d) const;
  // The same, compact, on a plain stream.
  std::ostream& dump(std::ostream& os) const;

 private:
  [[noreturn]] static void throwIncrement();
  [[noreturn]] static void throwAdvance();

  unsigned char* buffer_;
  unsigned long curSize_;
  unsigned long maxSize_;
};

// A copy of s in which every run of '.' and ':' characters becomes one '.'.
ZEK_API String normalizeName(istr s);

}  // namespace zek

#endif  // ZEK_STRING_STRING_REF_H
