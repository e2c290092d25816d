// StringBuffer: storage management, growth, the copying operators.
#include "zek/string/string_buffer.h"

#include <cstring>
#include <ostream>

#include "../base/byte_alloc.h"
#include "zek/string/str_func.h"

namespace zek {

namespace {
// Manages a byte buffer that starts in a small inline store and moves to a heap block when it
// needs more room. The storage in use has one byte beyond max_size_ for the terminator, and psize_
// counts the bytes written. Appends call grow() first and then copy what fits, so a failed
// allocation shortens the text instead of throwing here. Moves and swap hand heap blocks over by
// pointer but must copy inline bytes.
unsigned char const kNul = 0;
}  // namespace

void StringBuffer::init() {
  heap_ = nullptr;
  psize_ = gsize_ = 0;
  if (max_size_ < kInlineSize) {
    internal_ = true;
    max_size_ = kInlineSize - 1;
    inline_[0] = 0;
    return;
  }
  internal_ = false;
  // A capacity that cannot be allocated leaves the inline store in use.
  heap_ = max_size_ == npos
              ? nullptr
              : detail::tryAllocBytes(max_size_ + 1, __FILE__, __LINE__, "zek::StringBuffer::init");
  if (!heap_) {
    internal_ = true;
    max_size_ = kInlineSize - 1;
    inline_[0] = 0;
    return;
  }
  heap_[0] = 0;
  heap_[max_size_] = 0;
}

void StringBuffer::uninit() {
  detail::freeBytes(heap_, __FILE__, __LINE__, "zek::StringBuffer::uninit");
  heap_ = nullptr;
  max_size_ = psize_ = gsize_ = 0;
  internal_ = true;
  inline_[0] = 0;
}

void StringBuffer::grow(unsigned long n) {
  unsigned long const old = max_size_;
  if (n > npos - 1 - psize_) return;  // the need itself cannot be met
  unsigned long const required = psize_ + n;
  if (old >= required) return;
  unsigned long cap = 2 * old + 2;
  if (cap < required || cap < old) cap = required;
  if (cap == npos) cap = required;  // keep room for the terminator byte
  unsigned char* p =
      detail::tryAllocBytes(cap + 1, __FILE__, __LINE__, "zek::StringBuffer::needMore");
  if (!p && cap > required) {
    // The doubled size may be what does not fit; try the exact need.
    cap = required;
    p = detail::tryAllocBytes(cap + 1, __FILE__, __LINE__, "zek::StringBuffer::needMore");
  }
  if (!p) return;  // keeps the old storage; the append copies what fits
  p[cap] = 0;
  std::memcpy(p, storage(), psize_);
  p[psize_] = 0;
  detail::freeBytes(heap_, __FILE__, __LINE__, "zek::StringBuffer::uninit");
  heap_ = p;
  max_size_ = cap;
  internal_ = false;
}

StringBuffer& StringBuffer::appendGrowing(unsigned char const* p, unsigned long n) {
  if (!p || n == 0) return *this;
  unsigned char const* s = storage();
  // A source inside this buffer is kept as an offset, because grow() may free the block p points
  // into.
  bool const own = p >= s && p <= s + max_size_;
  unsigned long const off = own ? static_cast<unsigned long>(p - s) : 0;
  grow(n);
  unsigned char* d = storage();
  unsigned char const* src = own ? d + off : p;
  if (own) {
    // Only the written bytes survive the growth.
    unsigned long const avail = off < psize_ ? psize_ - off : 0;
    // With 5 bytes written, an offset of 2 and n = 10, only 3 bytes are left to copy.
    if (n > avail) n = avail;
  }
  // After a failed growth this can be less than n. The rest is dropped without an error, and only
  // psize_ shows how much was taken.
  unsigned long const room = max_size_ - psize_;
  unsigned long const k = n < room ? n : room;
  if (k) std::memmove(d + psize_, src, k);
  psize_ += k;
  d[psize_] = 0;
  return *this;
}

StringBuffer::StringBuffer(StringBuffer&& o) noexcept
    : heap_(o.heap_),
      max_size_(o.max_size_),
      psize_(o.psize_),
      gsize_(o.gsize_),
      internal_(o.internal_) {
  if (internal_) std::memcpy(inline_, o.inline_, psize_ + 1);
  o.heap_ = nullptr;
  o.max_size_ = kInlineSize - 1;
  o.psize_ = o.gsize_ = 0;
  o.internal_ = true;
  o.inline_[0] = 0;
}

StringBuffer& StringBuffer::operator=(StringBuffer&& o) noexcept {
  if (this != &o) {
    // The old contents of this buffer end up in tmp and leave with it, while o is already reset to
    // an empty inline buffer.
    StringBuffer tmp(std::move(o));
    swap(tmp);
  }
  return *this;
}

void StringBuffer::swap(StringBuffer& o) noexcept {
  if (this == &o) return;
  unsigned char tmp[kInlineSize];
  // The whole inline store is exchanged whichever side uses it, so a mix of inline and heap needs
  // no separate case.
  std::memcpy(tmp, inline_, kInlineSize);
  std::memcpy(inline_, o.inline_, kInlineSize);
  std::memcpy(o.inline_, tmp, kInlineSize);
  unsigned char* h = heap_;
  heap_ = o.heap_;
  o.heap_ = h;
  unsigned long t = max_size_;
  max_size_ = o.max_size_;
  o.max_size_ = t;
  t = psize_;
  psize_ = o.psize_;
  o.psize_ = t;
  t = gsize_;
  gsize_ = o.gsize_;
  o.gsize_ = t;
  bool const b = internal_;
  internal_ = o.internal_;
  o.internal_ = b;
}

StringBuffer StringBuffer::operator+(unsigned char c) const {
  // Sized from the capacity of the left side, not its text, plus the new byte.
  StringBuffer r(max_size_ + 1);
  r.assign(buffer(), psize_);
  r += c;
  return r;
}

StringBuffer StringBuffer::operator+(istr const& s) const {
  StringBuffer r(max_size_ + s.size());
  r.assign(buffer(), psize_);
  r += s;
  return r;
}

StringBuffer StringBuffer::operator-(unsigned char& c) const {
  StringBuffer r(*this);
  r -= c;
  return r;
}

StringBuffer StringBuffer::operator-(StringRef ref) const {
  StringBuffer r(*this);
  r -= ref;
  return r;
}

unsigned char const& StringBuffer::at(unsigned long i) const {
  // Index psize_ reads the terminator in the buffer; anything beyond refers to the shared kNul, so
  // a const read never fails.
  return i <= psize_ ? storage()[i] : kNul;
}

// The bound is the capacity, not psize_, and writing through the result does not change psize_.
unsigned char& StringBuffer::at(unsigned long i) { return CharAt(storage(), max_size_, i); }

}  // namespace zek
