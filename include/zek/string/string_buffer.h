// zek/string/string_buffer.h - StringBuffer, an owned byte buffer with a
// write (put) position and a read (get) position.
//
// Contents of up to 255 bytes live in a 256-byte inline store, without any
// heap allocation; larger contents move to a heap array of max_size() + 1
// bytes.  The byte after the written content is kept NUL, so c_str() is a C
// string when the content holds no NUL.  Growth: when an append needs more
// than the capacity, the new capacity is max(2 * capacity + 2, needed), so
// appending n bytes in small pieces costs O(n) copies.  When a heap array
// cannot be allocated the old storage stays in use and the append copies
// only what fits (nothing is thrown).
//
// Copying copies the written bytes (not the read position); moving hands the
// whole state over.  Heap arrays are made by tracked creation
// ("zek::StringBuffer::init", "zek::StringBuffer::needMore") and released
// with "zek::StringBuffer::uninit".  Not thread-safe: one thread at a time.
#ifndef ZEK_STRING_STRING_BUFFER_H
#define ZEK_STRING_STRING_BUFFER_H

#include <cstring>
#include <iosfwd>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"
#include "zek/string/ostr.h"
#include "zek/string/string.h"
#include "zek/string/string_ref.h"

namespace zek {

class dumper;

class ZEK_API StringBuffer {
 public:
  static unsigned long const kInlineSize = 256;

  // Requested capacity n: inline (max_size() 255) below 256, else a heap
  // array of exactly n bytes plus the terminator.
  explicit StringBuffer(unsigned long n = 0) : max_size_(n) { init(); }
  StringBuffer(istr const& s) : max_size_(s.size()) {
    init();
    assign(s.data(), s.data() ? s.size() : 0);
  }
  StringBuffer(char const* p, unsigned long n) : max_size_(p ? n : 0) {
    init();
    assign(p, n);
  }
  StringBuffer(unsigned char const* p, unsigned long n) : max_size_(p ? n : 0) {
    init();
    assign(p, n);
  }
  // Capacity o.max_size(), then o's written bytes; the read position is 0.
  StringBuffer(StringBuffer const& o) : max_size_(o.max_size_) {
    init();
    assign(o.buffer(), o.psize_);
  }
  // Takes o's storage and positions; o is left empty (inline).
  StringBuffer(StringBuffer&& o) noexcept;
  ~StringBuffer() { uninit(); }

  StringBuffer& operator=(StringBuffer const& o) {
    if (this != &o) assign(o.buffer(), o.psize_);
    return *this;
  }
  StringBuffer& operator=(StringBuffer&& o) noexcept;
  StringBuffer& operator=(istr const& s) { return assign(s.data(), s.data() ? s.size() : 0); }

  // Both positions 0, then append.
  StringBuffer& assign(unsigned char const* p, unsigned long n) {
    psize_ = gsize_ = 0;
    return append(p, n);
  }
  StringBuffer& assign(char const* p, unsigned long n) {
    return assign(reinterpret_cast<unsigned char const*>(p), n);
  }

  // Makes room for n more bytes (growth rule above), then copies
  // k = min(max_size() - psize(), n) bytes at the put position and a NUL
  // after them.  A null p appends nothing.  p may point into this buffer.
  StringBuffer& append(unsigned char const* p, unsigned long n) {
    unsigned long const ps = psize_;
    if (n > max_size_ - ps || !p) return appendGrowing(p, n);
    unsigned char* s = storage();
    if (n == 1)
      s[ps] = *p;
    else
      std::memmove(s + ps, p, n);
    s[ps + n] = 0;
    psize_ = ps + n;
    return *this;
  }
  StringBuffer& append(char const* p, unsigned long n) {
    return append(reinterpret_cast<unsigned char const*>(p), n);
  }
  StringBuffer& write(unsigned char const* p, unsigned long n) { return append(p, n); }
  StringBuffer& write(char const* p, unsigned long n) { return append(p, n); }
  StringBuffer& operator+=(istr const& s) { return append(s.data(), s.data() ? s.size() : 0); }
  StringBuffer& operator+=(unsigned char c) {
    unsigned long const ps = psize_;
    if (ps >= max_size_) return appendGrowing(&c, 1);
    unsigned char* s = storage();
    s[ps] = c;
    s[ps + 1] = 0;
    psize_ = ps + 1;
    return *this;
  }

  // Copies k = min(psize() - gsize(), n) bytes from the get position to out;
  // n = k; the get position moves past them.
  StringBuffer& read(unsigned char* out, unsigned long& n) {
    unsigned long const avail = psize_ - gsize_;
    unsigned long const k = n < avail ? n : avail;
    if (k) std::memcpy(out, storage() + gsize_, k);
    gsize_ += k;
    n = k;
    return *this;
  }
  // One byte into c; c is unchanged when nothing is left.
  StringBuffer& operator-=(unsigned char& c) {
    unsigned long n = 1;
    return read(&c, n);
  }
  // Up to r.left() bytes into r's buffer at r's write position.  r is a copy:
  // the caller's own StringRef does not move.
  StringBuffer& operator-=(StringRef r) {
    unsigned long n = r.left();
    return read(r.current(), n);
  }

  // A new buffer with these written bytes followed by c (or s).
  StringBuffer operator+(unsigned char c) const;
  StringBuffer operator+(istr const& s) const;
  // A copy (read position 0) from which the first byte is read into c (c
  // unchanged when there is none); it holds all of this buffer's bytes.
  StringBuffer operator-(unsigned char& c) const;
  // The same with a read into r as operator-= does.
  StringBuffer operator-(StringRef r) const;

  // Makes room for n more bytes; on allocation failure the capacity stays.
  void needMore(unsigned long n) {
    if (n > max_size_ - psize_) grow(n);
  }

  // Exchanges every field, the inline stores included.
  void swap(StringBuffer& o) noexcept;

  unsigned char* buffer() { return storage(); }
  unsigned char const* buffer() const { return storage(); }
  unsigned char* data() { return storage(); }
  unsigned char const* data() const { return storage(); }
  char const* c_str() const { return reinterpret_cast<char const*>(storage()); }
  unsigned char* pbuf() { return storage() + psize_; }
  unsigned char* gbuf() { return storage() + gsize_; }
  unsigned char const* pbuf() const { return storage() + psize_; }
  unsigned char const* gbuf() const { return storage() + gsize_; }

  unsigned long psize() const { return psize_; }
  unsigned long gsize() const { return gsize_; }
  unsigned long size() const { return psize_; }
  unsigned long max_size() const { return max_size_; }
  bool isInternal() const { return internal_; }
  bool empty() const { return psize_ == 0; }

  // Position setters.  Values are cut so that gsize <= psize <= max_size
  // always holds; psize(n) keeps the byte at the new end NUL.
  void psize(unsigned long n) {
    psize_ = n < max_size_ ? n : max_size_;
    if (gsize_ > psize_) gsize_ = psize_;
    storage()[psize_] = 0;
  }
  void gsize(unsigned long n) { gsize_ = n < psize_ ? n : psize_; }
  void size(unsigned long n) { psize(n); }

  // Byte i of the storage, unchecked.
  unsigned char& operator[](unsigned long i) { return storage()[i]; }
  unsigned char operator[](unsigned long i) const { return storage()[i]; }
  // Byte i when i <= psize() (the terminator included); else a shared NUL.
  unsigned char const& at(unsigned long i) const;
  // Byte i when i <= max_size(); else throws OutOfRangeException (reported,
  // at "zek::CharAt").
  unsigned char& at(unsigned long i);

  // The written bytes.
  String str() const { return String(istr(c_str(), psize_)); }
  operator istr() const { return istr(c_str(), psize_); }
  operator ostr() { return ostr(storage(), max_size_); }
  operator StringRef() { return StringRef(storage(), max_size_, psize_); }

  // Block "zek::StringBuffer": data(), max_size(), psize(), gsize(), internal_.
  dumper& dump(dumper& d) const;
  // The same, compact, on a plain stream.
  std::ostream& dump(std::ostream& os) const;

 private:
  unsigned char* storage() { return internal_ ? inline_ : heap_; }
  unsigned char const* storage() const { return internal_ ? inline_ : heap_; }

  // Run by every constructor after max_size_ holds the requested capacity.
  void init();
  void uninit();
  void grow(unsigned long n);
  StringBuffer& appendGrowing(unsigned char const* p, unsigned long n);

  unsigned char* heap_;
  unsigned long max_size_;
  unsigned long psize_;
  unsigned long gsize_;
  unsigned char inline_[kInlineSize];
  bool internal_;
};

}  // namespace zek

#endif  // ZEK_STRING_STRING_BUFFER_H
