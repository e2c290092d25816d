// zek/log/hex.h - how raw data appear in a dump.
//
//   rawstring(s)          text written verbatim (no quotes, no escapes, no cut)
//   hexdata(p, n)         bytes: in a non-compact dump the hex block of
//                         dump_hex<show_printable>, in a compact dump the
//                         write_hex line
//   write_hex(p, n)       bytes as "48 65 6C" (at most 256, then
//                         "<omit data up to N>" with N in decimal)
//   dump_hex<P>(p, n)     the classic 16-bytes-per-row block with a header,
//                         a dash line, six-digit row offsets and a character
//                         column written byte by byte through P
//   show_printable(c)     c itself when printable in the C locale, else "."
//
// All are small views: they own nothing and must not outlive the data.  Each
// has a stream form (`os << hexdata(...)` writes the write_hex line, `os <<
// dump_hex<show_printable>(...)` the block) and a dumper form.
//
// Code: src/zek/log/log_dumper.cpp, next to the dumper's quoted string that
// shares its byte limit.
#ifndef ZEK_LOG_HEX_H
#define ZEK_LOG_HEX_H

#include <iosfwd>

#include "zek/base/export.h"
#include "zek/log/dumper.h"

namespace zek {

class ZEK_API rawstring {
 public:
  explicit rawstring(istr text) : text_(text) {}
  istr text() const { return text_; }

 private:
  istr text_;
};

class ZEK_API hexdata {
 public:
  explicit hexdata(istr s)
      : data_(reinterpret_cast<unsigned char const*>(s.data())), size_(s.size()) {}
  // The first min(n, s.size()) bytes of s.
  hexdata(istr s, unsigned long n)
      : data_(reinterpret_cast<unsigned char const*>(s.data())),
        size_(n < s.size() ? n : s.size()) {}
  hexdata(unsigned char const* p, unsigned long n) : data_(p), size_(p ? n : 0) {}
  hexdata(char const* p, unsigned long n)
      : data_(reinterpret_cast<unsigned char const*>(p)), size_(p ? n : 0) {}
  unsigned char const* data() const { return data_; }
  unsigned long size() const { return size_; }

 private:
  unsigned char const* data_;
  unsigned long size_;
};

class ZEK_API write_hex {
 public:
  explicit write_hex(istr s)
      : data_(reinterpret_cast<unsigned char const*>(s.data())), size_(s.size()) {}
  write_hex(unsigned char const* p, unsigned long n) : data_(p), size_(p ? n : 0) {}
  write_hex(char const* p, unsigned long n)
      : data_(reinterpret_cast<unsigned char const*>(p)), size_(p ? n : 0) {}
  unsigned char const* data() const { return data_; }
  unsigned long size() const { return size_; }

 private:
  unsigned char const* data_;
  unsigned long size_;
};

// The hex block; the character column is written by the subclass.
class ZEK_API dump_hex_base {
 public:
  explicit dump_hex_base(istr s)
      : data_(reinterpret_cast<unsigned char const*>(s.data())), size_(s.size()) {}
  dump_hex_base(unsigned char const* p, unsigned long n) : data_(p), size_(p ? n : 0) {}
  dump_hex_base(char const* p, unsigned long n)
      : data_(reinterpret_cast<unsigned char const*>(p)), size_(p ? n : 0) {}
  dump_hex_base(dump_hex_base const&) = default;
  dump_hex_base& operator=(dump_hex_base const&) = default;
  virtual ~dump_hex_base() = default;

  unsigned char const* data() const { return data_; }
  unsigned long size() const { return size_; }

  // Writes one byte of the character column.
  virtual void writeChar(std::ostream& os, unsigned char c) const = 0;

 private:
  unsigned char const* data_;
  unsigned long size_;
};

template <class P>
class dump_hex : public dump_hex_base {
 public:
  using dump_hex_base::dump_hex_base;
  void writeChar(std::ostream& os, unsigned char c) const override {
    os << P(static_cast<char>(c));
  }
};

class ZEK_API show_printable {
 public:
  explicit show_printable(char c) : c_(c) {}
  char value() const { return c_; }

 private:
  char c_;
};

namespace detail {

// The one hex line writer: at most 256 bytes as two upper-case digits each,
// separated by one blank; "<omit data up to N>" (decimal) after the last one
// when n > 256.
void writeHexLine(std::ostream& os, unsigned char const* p, unsigned long n);
// The one hex block writer (see dump_hex_base).
void writeHexBlock(std::ostream& os, dump_hex_base const& block);

}  // namespace detail

ZEK_API std::ostream& operator<<(std::ostream& os, rawstring const& v);
ZEK_API std::ostream& operator<<(std::ostream& os, hexdata const& v);
ZEK_API std::ostream& operator<<(std::ostream& os, write_hex const& v);
ZEK_API std::ostream& operator<<(std::ostream& os, dump_hex_base const& v);
ZEK_API std::ostream& operator<<(std::ostream& os, show_printable const& v);

ZEK_API dumper& operator<<(dumper& d, rawstring const& v);
ZEK_API dumper& operator<<(dumper& d, hexdata const& v);
ZEK_API dumper& operator<<(dumper& d, write_hex const& v);
ZEK_API dumper& operator<<(dumper& d, dump_hex_base const& v);

}  // namespace zek

#endif  // ZEK_LOG_HEX_H
