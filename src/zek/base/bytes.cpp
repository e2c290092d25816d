// Bytes: allocation, growth and the conversions into byte buffers.
#include "zek/base/bytes.h"

#include <cstring>

#include "byte_alloc.h"
#include "zek/string/codepage.h"
#include "zek/string/string.h"

namespace zek {

namespace {
// Keeps a byte array that grows on demand: assign() and append() make room with resize(), copy the
// bytes, then update size_. Arrays are obtained through allocBytes and returned through freeBytes,
// so the leak checker hears of both ends. The two converters build their text in a String first
// and then copy it into the Bytes.
char const kAlloc[] = "zek::Bytes::alloc";
char const kFree[] = "zek::Bytes::free";
}  // namespace

Bytes::Bytes(unsigned long n) : buffer_(nullptr), max_size_(0), size_(0) {
  if (n) {
    buffer_ = detail::allocBytes(n, __FILE__, __LINE__, kAlloc);
    max_size_ = n;
  }
}

// The fields must be null and zero before assign() runs, because it reads buffer_ to recognise a
// view of its own array.
Bytes::Bytes(istr s) : buffer_(nullptr), max_size_(0), size_(0) { assign(s); }

Bytes::Bytes(Bytes const& o) : buffer_(nullptr), max_size_(0), size_(0) { assign(istr(o)); }

void Bytes::grow(unsigned long n) {
  // Capacity 10 asked for 15 becomes 22; asked for 100 it becomes exactly 100.
  unsigned long cap = 2 * max_size_ + 2;
  if (cap < n || cap < max_size_) cap = n;  // also when doubling overflows
  // Allocated before the old array is released, so a bad_alloc leaves contents and sizes as they
  // were.
  unsigned char* p = detail::allocBytes(cap, __FILE__, __LINE__, kAlloc);
  if (size_) std::memcpy(p, buffer_, size_);
  detail::freeBytes(buffer_, __FILE__, __LINE__, kFree);
  buffer_ = p;
  max_size_ = cap;
}

void Bytes::free() {
  detail::freeBytes(buffer_, __FILE__, __LINE__, kFree);
  buffer_ = nullptr;
  max_size_ = size_ = 0;
}

Bytes& Bytes::assign(istr s) {
  unsigned long const n = s.size();
  if (s.data() && buffer_ && s.data() >= c_str() && s.data() < c_str() + max_size_) {
    // A view of our own array: it lies inside the capacity, so no growth.
    std::memmove(buffer_, s.data(), n);
    size_ = n;
    return *this;
  }
  resize(n);
  if (s.data() && n) std::memcpy(buffer_, s.data(), n);
  size_ = n;
  return *this;
}

Bytes& Bytes::append(istr s) {
  unsigned long const n = s.size();
  if (!s.data() || n == 0) return *this;
  // Holding "abc" and appending its own "bc" gives off = 1; after growth two bytes go from index 1
  // to index 3.
  if (buffer_ && s.data() >= c_str() && s.data() < c_str() + max_size_) {
    // The view may be released by the growth below: keep its offset.
    unsigned long const off = static_cast<unsigned long>(s.data() - c_str());
    resize(size_ + n);
    std::memmove(buffer_ + size_, buffer_ + off, n);
  } else {
    resize(size_ + n);
    std::memcpy(buffer_ + size_, s.data(), n);
  }
  size_ += n;
  return *this;
}

void ansiToUtf8(istr const& in, Bytes& out) {
  out.size(0);
  if (in.empty()) return;
  String tmp;
  ansiToUtf8(in, tmp);
  out.assign(istr(tmp.data(), tmp.size()));
}

void wstringToUtf8(iwstr const& in, Bytes& out) {
  out.size(0);
  if (in.empty()) return;
  String tmp;
  wstringToUtf8(in, tmp);
  out.assign(istr(tmp.data(), tmp.size()));
}

}  // namespace zek
