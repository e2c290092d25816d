// zek/nbr/output_stream.h - nbr::OutputStream, the nbr encoder.
//
// operator<< writes one simple value exactly as BinaryOutStream::write does
// for that type (same widths, same minimal bytes; long and unsigned long
// refused with OutOfRangeException when they do not fit their 4-byte field),
// except for the head byte: String, C strings and wide text are written as
// UTF-8 text with the high nibble F (head F0 + los); istr and Bytes as raw
// bytes (high nibble 0); null_type writes 00, empty_type 01 00.
//
//   String "ab"  -> F1 02 61 62        istr "ab" -> 01 02 61 62
//
// Complex values (a tagged list of nested values) are written between
// beginComplex() and endComplex(), each value after its tag():
//
//   zek::nbr::OutputStream os;
//   os.beginComplex();                                  // FF 01 28
//   os.tag(1) << zek::String("ab");                     // 01 F1 02 61 62
//   os.tag(2) << static_cast<unsigned short>(300);      // 02 01 02 2C 01
//   os.tag(255) << zek::istr("\0", 1);                  // FF 01 01 00
//   os.endComplex();                                    // FF 01 29
//
// Complex values nest to any depth.  A raw value of 41 bytes right after tag
// 255 would begin like the end marker (FF 01 29); the stream then writes its
// size with two bytes (02 29 00), which every reader decodes the same.
//
// Text fields: narrow text that is plain ASCII (bytes 01..7F) is the same
// in UTF-8 and is copied as it is; other narrow text is converted from the
// code page, wide text from UTF-16.  Text that is UTF-8 already goes
// unchanged with Utf8:
//
//   os.tag(3) << zek::nbr::Utf8(zek::istr(u8"caf\u00e9"));   // F1 05 63 61 66 C3 A9
//
// Integers: the stream writes the integer types of the list below.  int
// and unsigned int (and the other types without a wire width of their own,
// such as char16_t or wchar_t) do not convert silently: the call does not
// compile and names the choice to make, a cast to short, long or long long
// (2, 4 or 8 bytes on the wire).  For example
//
//   os.tag(1) << static_cast<long>(5);      // 01 01 01 05
//
// Cost: every write goes straight into the stream's buffer (numbers, tags
// and markers are inline stores after one capacity check; text is one
// copy); nothing is allocated per field once the buffer has grown (reset()
// keeps the capacity).  Conversions of non-ASCII text use a per-thread
// scratch buffer.
//
// The stream owns its bytes (a StringBuffer); copies copy them.  No locks.
#ifndef ZEK_NBR_OUTPUT_STREAM_H
#define ZEK_NBR_OUTPUT_STREAM_H

#include <cstring>
#include <type_traits>

#include "zek/base/bytes.h"
#include "zek/base/export.h"
#include "zek/base/scalar.h"
#include "zek/base/time.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"
#include "zek/string/iwstr.h"
#include "zek/string/string.h"
#include "zek/string/string_buffer.h"

namespace zek {

class dumper;

namespace nbr {

// Text that is UTF-8 already, written as nbr text without conversion (the
// caller vouches for the encoding).  A view: the bytes must live until the
// write.
struct ZEK_API Utf8 {
  explicit Utf8(istr s) : bytes(s) {}
  istr bytes;
};

// The writers below are small enough to be inlined at every call site, which
// lets the compiler keep the write position in a register across a record.
#if defined(__GNUC__)
#define ZEK_NBR_INLINE inline __attribute__((always_inline))
#else
#define ZEK_NBR_INLINE inline
#endif

namespace detail {
// The number of bytes the minimal-bytes rule keeps of v, at most w.
inline unsigned long minimalCount(unsigned long long v, unsigned long w) {
  unsigned long const bits = v ? 64u - static_cast<unsigned>(__builtin_clzll(v)) : 0u;
  unsigned long const k = bits / 8 + 1;
  return k < w ? k : w;
}
// Types that operator<< refuses with a message (see the header comment).
template <class T>
struct NoWireWidth : std::false_type {};
}  // namespace detail

class ZEK_API OutputStream {
 public:
  OutputStream() {}
  OutputStream(OutputStream const& o) : buf_((o.sync(), o.buf_)), afterTag255_(o.afterTag255_) {}
  // (sync() writes a noted tag, so copies never hold one.)
  OutputStream& operator=(OutputStream const& o) {
    if (this != &o) {
      o.sync();
      cur_ = end_ = nullptr;
      buf_ = o.buf_;
      afterTag255_ = o.afterTag255_;
    }
    return *this;
  }

  OutputStream& operator<<(null_type) { return put1(0); }
  OutputStream& operator<<(empty_type) { return put2(1, 0); }
  OutputStream& operator<<(unsigned char v) {
    afterTag255_ = false;
    unsigned char* p = room(4);
    if (!p) return writeRawSlow("\x01\x01", 2).writeRaw(v);
    p = tagged(p);
    p[0] = 1;
    p[1] = 1;
    p[2] = v;
    return wrote(p + 3);
  }
  OutputStream& operator<<(Byte const& v) { return *this << static_cast<unsigned char>(v.value()); }
  OutputStream& operator<<(bool v) { return *this << static_cast<unsigned char>(v ? 1 : 0); }
  OutputStream& operator<<(Bit const& v) { return *this << static_cast<bool>(v.value()); }
  OutputStream& operator<<(char v) { return writeInt(static_cast<long long>(v), 2); }
  OutputStream& operator<<(Char const& v) { return *this << static_cast<char>(v.value()); }
  OutputStream& operator<<(short v) { return writeInt(static_cast<long long>(v), 2); }
  OutputStream& operator<<(Short const& v) { return *this << static_cast<short>(v.value()); }
  OutputStream& operator<<(unsigned short v) {
    return writeInt(static_cast<unsigned long long>(v), 2);
  }
  OutputStream& operator<<(Ushort const& v) {
    return *this << static_cast<unsigned short>(v.value());
  }
  // Refused with OutOfRangeException when v does not fit 32 bits.
  OutputStream& operator<<(long v) {
    if (v < -2147483647L - 1 || v > 2147483647L) return longOutOfRange();
    return writeInt(static_cast<long long>(v), 4);
  }
  OutputStream& operator<<(Long const& v) { return writeInt(static_cast<long long>(v.value()), 4); }
  OutputStream& operator<<(unsigned long v) {
    if (v > 0xFFFFFFFFul) return ulongOutOfRange();
    return writeInt(static_cast<unsigned long long>(v), 4);
  }
  OutputStream& operator<<(Ulong const& v) {
    return writeInt(static_cast<unsigned long long>(v.value()), 4);
  }
  OutputStream& operator<<(long long v) { return writeInt(v, 8); }
  OutputStream& operator<<(Longlong const& v) {
    return writeInt(static_cast<long long>(v.value()), 8);
  }
  OutputStream& operator<<(unsigned long long v) { return writeInt(v, 8); }
  OutputStream& operator<<(Ulonglong const& v) {
    return writeInt(static_cast<unsigned long long>(v.value()), 8);
  }
  OutputStream& operator<<(float v) {
    unsigned int u;
    std::memcpy(&u, &v, sizeof u);
    return writeInt(static_cast<unsigned long long>(u), 4);
  }
  OutputStream& operator<<(Float const& v) { return *this << static_cast<float>(v.value()); }
  OutputStream& operator<<(double v) {
    unsigned long long u;
    std::memcpy(&u, &v, sizeof u);
    return writeInt(u, 8);
  }
  OutputStream& operator<<(Double const& v) { return *this << static_cast<double>(v.value()); }
  OutputStream& operator<<(Time const& v) { return writeInt(v.toMicroSeconds(), 8); }
  // Raw bytes.
  OutputStream& operator<<(istr v) { return write_i(v.data(), v.size(), false); }
  OutputStream& operator<<(Bytes const& v) { return write_i(v.c_str(), v.size(), false); }
  // Text: narrow text (a String or a C string) converted to UTF-8.
  OutputStream& operator<<(String const& v);
  OutputStream& operator<<(char const* v);
  // Text: UTF-16 converted to UTF-8.
  OutputStream& operator<<(iwstr v);
  OutputStream& operator<<(wstring const& v) { return *this << iwstr(v); }
  // Text that is UTF-8 already: written unchanged.
  OutputStream& operator<<(Utf8 v) { return write_i(v.bytes.data(), v.bytes.size(), true); }

  // int, unsigned int and the other integer types without a wire width of
  // their own: refused at compile time with the choice to make.
  template <class T,
            class = typename std::enable_if<
                std::is_same<T, int>::value || std::is_same<T, unsigned int>::value ||
                std::is_same<T, signed char>::value || std::is_same<T, wchar_t>::value ||
                std::is_same<T, char16_t>::value || std::is_same<T, char32_t>::value>::type>
  OutputStream& operator<<(T) {
    static_assert(!std::is_same<T, T>::value,
                  "nbr::OutputStream has no wire width for this integer type: cast it to short (2 "
                  "bytes), long (4 bytes) or long long (8 bytes), or to unsigned char, unsigned "
                  "short, unsigned long or unsigned long long");
    return *this;
  }

  // Complex values: the begin marker FF 01 28, the tag byte of the next
  // value, the end marker FF 01 29.
  OutputStream& beginComplex() { return put3(0xFF, 0x01, 0x28); }
  OutputStream& tag(unsigned char t) {
    if (pending_) flushTag();
    tag_ = t;
    pending_ = 1;
    afterTag255_ = t == 255;
    return *this;
  }
  OutputStream& endComplex() { return put3(0xFF, 0x01, 0x29); }

  // The bytes written.
  istr str() const {
    sync();
    return istr(reinterpret_cast<char const*>(buf_.data()), buf_.size());
  }
  StringBuffer const& buffer() const {
    sync();
    return buf_;
  }
  // Empties the stream, keeping its capacity.
  void reset() {
    pending_ = 0;
    afterTag255_ = false;
    buf_.psize(0);
    cur_ = buf_.data();
    end_ = cur_ + buf_.max_size();
  }
  void swap(OutputStream& o);

  // A block "zek::nbr::OutputStream" holding a hex dump of the bytes.
  dumper& dump(dumper& d) const;

 private:
  OutputStream& writeRaw(istr s) { return writeRaw(s.data(), s.size()); }
  OutputStream& writeRaw(unsigned char c);
  OutputStream& writeRaw(char const* p, unsigned long n);
  ZEK_NBR_INLINE OutputStream& writeInt(long long v, unsigned long width) {
    return writeInt(static_cast<unsigned long long>(v), width);
  }
  // Number item: 01, the count, the minimal bytes (at most width).  The
  // eight bytes of v are stored at once; the count decides how many stay.
  ZEK_NBR_INLINE OutputStream& writeInt(unsigned long long v, unsigned long width) {
    afterTag255_ = false;
    unsigned char* p = room(11);
    if (!p) return writeIntSlow(v, width);
    p = tagged(p);
    unsigned long const n = detail::minimalCount(v, width);
    p[0] = 1;
    p[1] = static_cast<unsigned char>(n);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p + 2, &v, 8);
#else
    for (unsigned i = 0; i < 8; ++i) p[2 + i] = static_cast<unsigned char>(v >> (8 * i));
#endif
    return wrote(p + 2 + n);
  }
  // A byte-string item; short ones (one size byte) inline.
  ZEK_NBR_INLINE OutputStream& write_i(char const* p, unsigned long n, bool text) {
    if (p && n < 128 && (n != 0x29 || !afterTag255_)) {
      afterTag255_ = false;
      if (unsigned char* out = room(3 + n)) {
        out = tagged(out);
        out[0] = text ? 0xF1 : 0x01;
        out[1] = static_cast<unsigned char>(n);
        std::memcpy(out + 2, p, n);
        return wrote(out + 2 + n);
      }
    }
    return writeBytes(p, n, text);
  }
  OutputStream& writeBytes(char const* p, unsigned long n, bool text);

  // The writers store straight into the buffer's storage between cur_ and
  // end_ (its capacity); the buffer's size is brought up to cur_ by sync()
  // before anything else looks at it.  cur_ and end_ are null while no
  // write is under way (and after any operation that may move the storage).
  //
  // tag() only notes the tag; the next write stores it together with its
  // value (one capacity check and one update of the position per field).
  // sync() and every slow path write a noted tag first.
  void sync() const {
    if (pending_) flushTag();
    if (cur_) buf_.psize(static_cast<unsigned long>(cur_ - buf_.data()));
  }
  // Stores the noted tag (if any) at p; answers where the value goes.
  unsigned char* tagged(unsigned char* p) {
    p[0] = tag_;
    p += pending_;
    pending_ = 0;
    return p;
  }
  void flushTag() const;
  // Room for n more bytes, or null when the buffer could not grow (the slow
  // paths then write what fits, as StringBuffer does).
  ZEK_NBR_INLINE unsigned char* room(unsigned long n) const {
    if (static_cast<unsigned long>(end_ - cur_) >= n) return cur_;
    return roomSlow(n);
  }
  unsigned char* roomSlow(unsigned long n) const;
  OutputStream& wrote(unsigned char* end) {
    cur_ = end;
    return *this;
  }
  ZEK_NBR_INLINE OutputStream& put1(unsigned char a) {
    afterTag255_ = false;
    unsigned char* p = room(2);
    if (!p) return writeRawSlow(reinterpret_cast<char const*>(&a), 1);
    p = tagged(p);
    *p = a;
    return wrote(p + 1);
  }
  OutputStream& put2(unsigned char a, unsigned char b) {
    char const s[2] = {static_cast<char>(a), static_cast<char>(b)};
    return writeRaw(s, 2);
  }
  ZEK_NBR_INLINE OutputStream& put3(unsigned char a, unsigned char b, unsigned char c) {
    afterTag255_ = false;
    unsigned char* p = room(4);
    if (!p) {
      char const s[3] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
      return writeRawSlow(s, 3);
    }
    p = tagged(p);
    p[0] = a;
    p[1] = b;
    p[2] = c;
    return wrote(p + 3);
  }
  OutputStream& writeRawSlow(char const* p, unsigned long n);
  OutputStream& writeIntSlow(unsigned long long v, unsigned long width);
  OutputStream& longOutOfRange();
  OutputStream& ulongOutOfRange();

  mutable StringBuffer buf_;
  mutable unsigned char* cur_ = nullptr;
  mutable unsigned char* end_ = nullptr;
  unsigned char tag_ = 0;              // the tag noted by tag()
  mutable unsigned char pending_ = 0;  // 1 while tag_ is not written yet
  bool afterTag255_ = false;           // the last byte written is the tag 255
};

}  // namespace nbr
}  // namespace zek

#endif  // ZEK_NBR_OUTPUT_STREAM_H
