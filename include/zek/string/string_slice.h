// zek/string/string_slice.h - StringSlice, a read cursor over bytes it does
// not own.
//
// Three words (start, size, cursor) with 0 <= cursor <= size always; a value
// type, copied freely, valid while the bytes are.  The parsers of the library
// read through it.  Single-step moves (operator++, operator>>, advance,
// rewind) throw OutOfRangeException by report-and-throw instead of leaving
// the slice, with the cursor unchanged; the bulk reads (next, read,
// readUntil, skipTo, readAllLeft) stop at the end instead.  No operation
// reads outside the slice.
//
// match(s) and the delimiter scans compare as the bounded C-string compare
// does (StrCmp over s.size() bytes, case-sensitive), so a comparison also
// ends at the first NUL in either text.  Not thread-safe: one thread at a
// time per slice object.
#ifndef ZEK_STRING_STRING_SLICE_H
#define ZEK_STRING_STRING_SLICE_H

#include <cstring>
#include <iosfwd>
#include <string>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"

namespace zek {

class Byte;
class String;
class dumper;

class ZEK_API StringSlice {
 public:
  StringSlice() : addr_(nullptr), size_(0), cursor_(0) {}
  // Over s measured to its NUL (a null s: all fields 0).
  StringSlice(char const* s) : StringSlice(s, s ? std::strlen(s) : 0, 0) {}
  StringSlice(unsigned char const* s) : StringSlice(reinterpret_cast<char const*>(s)) {}
  StringSlice(istr s) : StringSlice(s.data(), s.size(), 0) {}
  StringSlice(std::string const& s) : StringSlice(s.data(), s.size(), 0) {}
  StringSlice(String const& s);
  // The three fields; a cursor beyond size is cut to it, a null p has size 0.
  StringSlice(char const* p, unsigned long size, unsigned long cursor) { assign(p, size, cursor); }
  StringSlice(unsigned char const* p, unsigned long size, unsigned long cursor) {
    assign(p, size, cursor);
  }
  StringSlice(StringSlice const&) = default;
  StringSlice& operator=(StringSlice const&) = default;

  StringSlice& assign(unsigned char const* p, unsigned long size, unsigned long cursor) {
    addr_ = p;
    size_ = p ? size : 0;
    cursor_ = cursor < size_ ? cursor : size_;
    return *this;
  }
  StringSlice& assign(char const* p, unsigned long size, unsigned long cursor) {
    return assign(reinterpret_cast<unsigned char const*>(p), size, cursor);
  }

  unsigned char const* data() const { return addr_; }
  char const* c_str() const { return reinterpret_cast<char const*>(addr_); }
  unsigned long size() const { return size_; }
  unsigned long cursor() const { return cursor_; }
  bool empty() const { return size_ == 0; }
  bool eof() const { return cursor_ == size_; }

  unsigned long left() const { return size_ - cursor_; }
  unsigned char const* current() const { return addr_ + cursor_; }
  // The byte at the cursor; NUL at the end.
  unsigned char operator*() const { return cursor_ < size_ ? addr_[cursor_] : 0; }

  // Byte i, unchecked.
  unsigned char operator[](unsigned long i) const { return addr_[i]; }
  // Byte i when i < size(); else a shared NUL byte.
  unsigned char const& at(unsigned long i) const;

  // One byte on; throws at "zek::StringSlice::operator`++'" at the end.
  StringSlice& operator++() {
    if (cursor_ >= size_) throwIncrement();
    ++cursor_;
    return *this;
  }
  StringSlice operator++(int) {
    StringSlice old(*this);
    ++*this;
    return old;
  }
  // n bytes on; throws at "zek::StringSlice::advance" when fewer are left.
  StringSlice& advance(unsigned long n) {
    if (n > size_ - cursor_) throwAdvance();
    cursor_ += n;
    return *this;
  }
  // Cursor n; throws at "zek::StringSlice::rewind" when n > size().
  StringSlice& rewind(unsigned long n) {
    if (n > size_) throwRewind();
    cursor_ = n;
    return *this;
  }

  // The byte at the cursor, then one on; throws as operator++ at the end.
  StringSlice& operator>>(unsigned char& c) {
    if (cursor_ >= size_) throwIncrement();
    c = addr_[cursor_++];
    return *this;
  }
  StringSlice& operator>>(char& c) {
    unsigned char u;
    *this >> u;
    c = static_cast<char>(u);
    return *this;
  }
  StringSlice& operator>>(Byte& b);

  // The next min(n, left()) bytes as a view; the cursor moves past them.
  istr next(unsigned long n) {
    unsigned long const k = n < left() ? n : left();
    istr const r(c_str() + cursor_, k);
    cursor_ += k;
    return r;
  }
  // Copies k = min(left(), n) bytes to out; n = k; the cursor moves past them.
  StringSlice& read(unsigned char* out, unsigned long& n) {
    unsigned long const k = n < left() ? n : left();
    if (k) std::memcpy(out, addr_ + cursor_, k);
    cursor_ += k;
    n = k;
    return *this;
  }
  // The unread bytes; the cursor moves to the end.
  istr readAllLeft() {
    istr const r(c_str() + cursor_, left());
    cursor_ = size_;
    return r;
  }

  // Whether the bytes at the cursor begin with s (compared as StrCmp does
  // over s.size() bytes); false when fewer than s.size() bytes are left; an
  // empty s always matches.  Never moves.
  bool match(istr s) const {
    if (s.size() == 0 || !s.data()) return true;
    if (left() < s.size()) return false;
    return matchAt(cursor_, s);
  }
  // Scans for the delimiter d and returns the bytes from the cursor to the
  // match (or to the end); on a match the cursor then also skips d.  An empty
  // d matches at once (empty result, cursor unchanged).
  istr readUntil(istr d) {
    if (d.size() == 0 || !d.data()) return istr(c_str() + cursor_, 0);
    unsigned long const pos = find(d);
    if (pos == npos) return readAllLeft();
    istr const r(c_str() + cursor_, pos - cursor_);
    cursor_ = pos + d.size();
    return r;
  }
  // The same scan; true with the delimiter skipped on a match, else false
  // with the cursor at the end.
  bool skipTo(istr d) {
    if (d.size() == 0 || !d.data()) return true;
    unsigned long const pos = find(d);
    if (pos == npos) {
      cursor_ = size_;
      return false;
    }
    cursor_ = pos + d.size();
    return true;
  }

  // A new slice over istr(*this).substr(pos, n), cursor 0.
  StringSlice substr(unsigned long pos, unsigned long n = npos) const {
    return StringSlice(istr(*this).substr(pos, n));
  }

  // 0 for the same start address (sizes and cursors ignored); a null start
  // orders first; else the bytes of the common length, then the shorter.
  int compare(StringSlice const& o) const;
  bool operator==(StringSlice const& o) const { return compare(o) == 0; }
  bool operator!=(StringSlice const& o) const { return compare(o) != 0; }
  bool operator<(StringSlice const& o) const { return compare(o) < 0; }
  bool operator<=(StringSlice const& o) const { return compare(o) <= 0; }
  bool operator>(StringSlice const& o) const { return compare(o) > 0; }
  bool operator>=(StringSlice const& o) const { return compare(o) >= 0; }

  // The whole slice, not only the unread part.
  operator istr() const { return istr(c_str(), size_); }

  // Block "zek::StringSlice": addr_ (the bytes), size_, cursor_.
  dumper& dump(dumper& d) const;
  // The same, compact, on a plain stream.
  std::ostream& dump(std::ostream& os) const;

 private:
  [[noreturn]] static void throwIncrement();
  [[noreturn]] static void throwAdvance();
  [[noreturn]] static void throwRewind();

  // strncmp of the bytes at pos and s over s.size() bytes is 0; the caller
  // ensures s.size() <= size_ - pos and s non-empty.
  bool matchAt(unsigned long pos, istr s) const {
    unsigned char const* a = addr_ + pos;
    unsigned char const* b = reinterpret_cast<unsigned char const*>(s.data());
    for (unsigned long i = 0; i < s.size(); ++i) {
      if (a[i] != b[i]) return false;
      if (a[i] == 0) return true;
    }
    return true;
  }
  // The position of the first match of d at or after the cursor, or npos.
  unsigned long find(istr d) const {
    unsigned long const n = d.size();
    if (left() < n) return npos;
    unsigned long const last = size_ - n;  // the last position a match fits at
    unsigned char const first = static_cast<unsigned char>(d[0]);
    unsigned long pos = cursor_;
    while (pos <= last) {
      void const* hit = std::memchr(addr_ + pos, first, last - pos + 1);
      if (!hit) return npos;
      pos = static_cast<unsigned long>(static_cast<unsigned char const*>(hit) - addr_);
      if (n == 1 || matchAt(pos, d)) return pos;
      ++pos;
    }
    return npos;
  }

  unsigned char const* addr_;
  unsigned long size_;
  unsigned long cursor_;
};

}  // namespace zek

#endif  // ZEK_STRING_STRING_SLICE_H
