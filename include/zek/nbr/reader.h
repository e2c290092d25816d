// zek/nbr/reader.h - nbr::Reader, a pull reader of nbr records that builds
// no tree and allocates nothing.
//
// The reader walks the bytes in place: inside a record each next() moves to
// the following item and gives its tag and a view of its value; a nested
// record is stepped into with enter() and left with leave(); typed reads
// answer a Status instead of guessing.  It cuts the bytes into values in
// exactly the places the tree decoder (parser) does, and refuses the same
// inputs (a los above 4, records nested deeper than parser::kMaxDepth
// levels) with a status instead of an exception.
//
//   zek::nbr::Reader r(bytes);                 // the bytes outlive the reader
//   if (r.enter()) {                           // the value is a record
//     while (r.next()) {
//       switch (r.tag()) {
//         case 1: r.read(name); break;        // zek::String, from text
//         case 2: r.read(port); break;        // unsigned short
//         case 3:                              // a nested record
//           if (r.enter()) {
//             while (r.next()) if (r.tag() == 1) r.read(when);
//             r.leave();
//           }
//           break;
//       }                                      // other tags are skipped
//     }
//     r.leave();
//   }
//   if (r.status() != zek::nbr::Reader::Ok) ...   // malformed or too deep
//
// Items: next() reports every item, also those whose value the tree drops:
// kind() is Null for the null item (00), Empty for the empty item and
// empty text (01 00, F1 00), Broken for a value that cannot be decoded (cut
// off before its data, a stray marker).  Tag 255 is an item like any other.
//
// Typed reads (the types of SimpleValue::read, plus istr views) set the
// variable and answer:
//   Ok        read; numbers had at most their type's wire width of bytes
//             (the widths of OutputStream: char and short 2, long 4, ...);
//   Mismatch  not read: the value is a record, or a number with more bytes
//             than its type's wire width, or text read as a number, or a
//             raw value read as String / wstring (istr and Bytes take both);
//   Truncated the value was cut off by the end of the bytes (a number then
//             reads as 0; bytes and text read as what is there);
//   NoValue   the null or empty item, or no current item: zero or empty.
// A read never changes the position; the variable is zeroed first.
//
// status() is Ok until the input is refused: Malformed (a los above 4) or
// TooDeep (nesting past parser::kMaxDepth); from then on next() and enter()
// answer false.  The end of the bytes inside a record ends the record, as
// in the tree.
//
// No locks; one thread at a time.  Cost: no allocation; next() is a few
// byte tests; skipping a record that is not entered scans it once.
#ifndef ZEK_NBR_READER_H
#define ZEK_NBR_READER_H

#include "zek/base/bytes.h"
#include "zek/base/export.h"
#include "zek/base/scalar.h"
#include "zek/base/time.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {
namespace nbr {

class ZEK_API Reader {
 public:
  enum Status { Ok, Mismatch, Truncated, NoValue, Malformed, TooDeep };
  enum Kind { None, Simple, Complex, Null, Empty, Broken };

  // The value at the start of the bytes becomes the current value (later
  // bytes are ignored, as by parser::from).
  explicit Reader(istr bytes);

  // Records may nest this many levels (parser::kMaxDepth).
  static constexpr unsigned int kMaxDepth = 512;

  // Steps into the current value, which must be a record; false (nothing
  // changes) when it is not, or when the nesting limit refuses it.
  bool enter() {
    if (status_ != Ok || kind_ != Complex) return false;
    if (depth_ >= kMaxDepth) return enterRefused();
    pos_ += 3;
    ++depth_;
    kind_ = None;
    num_ = 0xFF;
    lim_ = end_;
    return true;
  }
  // Inside a record: moves to the next item (skipping what is left of the
  // current one); false at the record's end (the reader stays there until
  // leave()) or after a refusal.
  bool next() {
    // The common item inline: a tag below 255 and a simple value with one
    // size byte whose data is all there.  Anything else takes the full path.
    if (pos_ + 4 <= lim_) {
      unsigned char const* const p = reinterpret_cast<unsigned char const*>(bytes_) + pos_;
      unsigned long const n = p[2];
      if (p[0] != 0xFF && (p[1] == 0x01 || p[1] == 0xF1) && n != 0 && end_ - pos_ - 3 >= n) {
        bool const text = p[1] == 0xF1;
        unsigned long const pos = pos_ + 3 + n;
        tag_ = p[0];
        kind_ = Simple;
        text_ = text;
        cut_ = false;
        num_ = text || n > 8 ? 0xFF : static_cast<unsigned char>(n);
        data_ = reinterpret_cast<char const*>(p + 3);
        size_ = n;
        pos_ = pos;
        return true;
      }
      if (p[0] == 0xFF && p[1] == 0x01 && p[2] == 0x29) {  // the end of the record
        kind_ = None;
        data_ = nullptr;
        size_ = 0;
        num_ = 0xFF;
        return false;
      }
      if (p[1] == 0xFF && p[2] == 0x01 && p[3] == 0x28) {  // a nested record
        tag_ = p[0];
        kind_ = Complex;
        data_ = nullptr;
        size_ = 0;
        num_ = 0xFF;
        text_ = cut_ = false;
        pos_ += 1;
        lim_ = 0;  // the record must be entered or skipped first
        return true;
      }
    }
    return nextSlow();
  }
  // Skips the rest of the current record, its end marker included, and
  // steps out of it; false at the top (no record entered) or after a
  // refusal.
  bool leave() {
    if (pos_ + 3 <= lim_) {
      unsigned char const* const p = reinterpret_cast<unsigned char const*>(bytes_) + pos_;
      if (p[0] == 0xFF && p[1] == 0x01 && p[2] == 0x29) {  // at the end already
        pos_ += 3;
        --depth_;
        kind_ = None;
        num_ = 0xFF;
        if (!depth_) lim_ = 0;
        return true;
      }
    }
    return leaveSlow();
  }

  Status status() const { return status_; }
  // The number of records entered and not left.
  unsigned int depth() const { return depth_; }
  // Bytes consumed so far.
  unsigned long position() const { return pos_; }

  // The current item.
  unsigned char tag() const { return tag_; }
  Kind kind() const { return kind_; }
  bool isComplex() const { return kind_ == Complex; }
  // The text flag and the data bytes of a simple value (empty otherwise).
  bool text() const { return text_; }
  istr data() const { return istr(data_, size_); }

  Status read(bool& v);
  Status read(Bit& v);
  Status read(unsigned char& v);
  Status read(Byte& v);
  Status read(char& v);
  Status read(Char& v);
  Status read(short& v);
  Status read(Short& v);
  Status read(unsigned short& v);
  Status read(Ushort& v);
  Status read(long& v);
  Status read(Long& v);
  Status read(unsigned long& v);
  Status read(Ulong& v);
  Status read(long long& v);
  Status read(Longlong& v);
  Status read(unsigned long long& v);
  Status read(Ulonglong& v);
  Status read(float& v);
  Status read(Float& v);
  Status read(double& v);
  Status read(Double& v);
  Status read(Time& v);
  // Text only: UTF-8 converted to the narrow code page / to UTF-16 (ASCII
  // is copied as it is).
  Status read(String& v);
  Status read(wstring& v);
  // Any simple value: a view of the bytes (no copy) / a copy.
  Status read(istr& v);
  Status read(Bytes& v);

 private:
  // The number at the current item, at most w bytes; Ok, or why not.
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  Status
  number(unsigned long w, unsigned long long& v) const {
    unsigned long const n = num_;
    if (n > w) return numberNot(w, v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (static_cast<unsigned long>(bytes_ + end_ - data_) >= 8) {
      unsigned long long x;
      __builtin_memcpy(&x, data_, 8);
      v = n == 8 ? x : x & ((1ULL << (8 * n)) - 1);
      return Ok;
    }
#endif
    unsigned long long x = 0;
    for (unsigned long i = n; i > 0; --i) x = (x << 8) | static_cast<unsigned char>(data_[i - 1]);
    v = x;
    return Ok;
  }
  Status numberNot(unsigned long w, unsigned long long& v) const;
  Status bytes(istr& v) const {
    if (kind_ == Simple && !cut_) {
      v = istr(data_, size_);
      return Ok;
    }
    return bytesNot(v);
  }
  Status bytesNot(istr& v) const;
  bool nextSlow();
  bool nextFull();
  bool leaveSlow();
  bool leaveFull();
  // lim_ is the end of the bytes while next() and leave() may take their
  // inline paths (no refusal, inside a record, no record to skip), else 0.
  void ready() { lim_ = status_ == Ok && depth_ != 0 && kind_ != Complex ? end_ : 0; }
  bool enterRefused();
  void current();
  bool skipComplex();
  void refuse(Status s);

  char const* bytes_;
  unsigned long end_;
  unsigned long pos_ = 0;
  unsigned long lim_ = 0;
  unsigned int depth_ = 0;
  Status status_ = Ok;
  Kind kind_ = None;
  unsigned char tag_ = 0;
  bool text_ = false;
  bool cut_ = false;
  // The size of a simple value that reads as a number (not text, not cut,
  // at most 8 bytes), else 0xFF.
  unsigned char num_ = 0xFF;
  char const* data_ = nullptr;
  unsigned long size_ = 0;
};

inline Reader::Status Reader::read(bool& v) {
  unsigned long long u;
  Status const s = number(1, u);
  v = u != 0;
  return s;
}
inline Reader::Status Reader::read(Bit& v) { return read(v.value()); }
inline Reader::Status Reader::read(unsigned char& v) {
  unsigned long long u;
  Status const s = number(1, u);
  v = static_cast<unsigned char>(u);
  return s;
}
inline Reader::Status Reader::read(Byte& v) { return read(v.value()); }
inline Reader::Status Reader::read(char& v) {
  unsigned long long u;
  Status const s = number(2, u);
  v = static_cast<char>(static_cast<signed char>(static_cast<unsigned char>(u)));
  return s;
}
inline Reader::Status Reader::read(Char& v) { return read(v.value()); }
inline Reader::Status Reader::read(short& v) {
  unsigned long long u;
  Status const s = number(2, u);
  v = static_cast<short>(static_cast<unsigned short>(u));
  return s;
}
inline Reader::Status Reader::read(Short& v) {
  short x;
  Status const s = read(x);
  v = x;
  return s;
}
inline Reader::Status Reader::read(unsigned short& v) {
  unsigned long long u;
  Status const s = number(2, u);
  v = static_cast<unsigned short>(u);
  return s;
}
inline Reader::Status Reader::read(Ushort& v) {
  unsigned short x;
  Status const s = read(x);
  v = x;
  return s;
}
inline Reader::Status Reader::read(long& v) {
  unsigned long long u;
  Status const s = number(4, u);
  v = static_cast<int>(static_cast<unsigned int>(u));
  return s;
}
inline Reader::Status Reader::read(Long& v) {
  long x;
  Status const s = read(x);
  v = static_cast<int>(x);
  return s;
}
inline Reader::Status Reader::read(unsigned long& v) {
  unsigned long long u;
  Status const s = number(4, u);
  v = static_cast<unsigned int>(u);
  return s;
}
inline Reader::Status Reader::read(Ulong& v) {
  unsigned long x;
  Status const s = read(x);
  v = static_cast<unsigned int>(x);
  return s;
}
inline Reader::Status Reader::read(long long& v) {
  unsigned long long u;
  Status const s = number(8, u);
  v = static_cast<long long>(u);
  return s;
}
inline Reader::Status Reader::read(Longlong& v) {
  long long x;
  Status const s = read(x);
  v = x;
  return s;
}
inline Reader::Status Reader::read(unsigned long long& v) { return number(8, v); }
inline Reader::Status Reader::read(Ulonglong& v) {
  unsigned long long x;
  Status const s = number(8, x);
  v = x;
  return s;
}
inline Reader::Status Reader::read(float& v) {
  unsigned long long u;
  Status const s = number(4, u);
  unsigned int const b = static_cast<unsigned int>(u);
  __builtin_memcpy(&v, &b, sizeof v);
  return s;
}
inline Reader::Status Reader::read(Float& v) { return read(v.value()); }
inline Reader::Status Reader::read(double& v) {
  unsigned long long u;
  Status const s = number(8, u);
  __builtin_memcpy(&v, &u, sizeof v);
  return s;
}
inline Reader::Status Reader::read(Double& v) { return read(v.value()); }
inline Reader::Status Reader::read(Time& v) {
  long long x;
  Status const s = read(x);
  v = Time(x);
  return s;
}
inline Reader::Status Reader::read(istr& v) { return bytes(v); }

}  // namespace nbr
}  // namespace zek

#endif  // ZEK_NBR_READER_H
