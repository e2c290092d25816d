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
// The stream owns its bytes (a StringBuffer); copies copy them.  No locks.
#ifndef ZEK_NBR_OUTPUT_STREAM_H
#define ZEK_NBR_OUTPUT_STREAM_H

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

class ZEK_API OutputStream {
 public:
  OutputStream() {}
  OutputStream(OutputStream const& o) : buf_(o.buf_), afterTag255_(o.afterTag255_) {}
  OutputStream& operator=(OutputStream const& o) {
    if (this != &o) {
      buf_ = o.buf_;
      afterTag255_ = o.afterTag255_;
    }
    return *this;
  }

  OutputStream& operator<<(null_type);
  OutputStream& operator<<(empty_type);
  OutputStream& operator<<(unsigned char v);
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
  OutputStream& operator<<(long v);
  OutputStream& operator<<(Long const& v) { return writeInt(static_cast<long long>(v.value()), 4); }
  OutputStream& operator<<(unsigned long v);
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
  OutputStream& operator<<(float v);
  OutputStream& operator<<(Float const& v) { return *this << static_cast<float>(v.value()); }
  OutputStream& operator<<(double v);
  OutputStream& operator<<(Double const& v) { return *this << static_cast<double>(v.value()); }
  OutputStream& operator<<(Time const& v) { return writeInt(v.toMicroSeconds(), 8); }
  // Raw bytes.
  OutputStream& operator<<(istr v) { return write_i(v.data(), v.size(), false); }
  OutputStream& operator<<(Bytes const& v) { return write_i(v.c_str(), v.size(), false); }
  // Text: narrow text (a String or a C string) converted to UTF-8.
  OutputStream& operator<<(String const& v);
  OutputStream& operator<<(char const* v) { return *this << String(v); }
  // Text: UTF-16 converted to UTF-8.
  OutputStream& operator<<(iwstr v);
  OutputStream& operator<<(wstring const& v) { return *this << iwstr(v); }

  // Complex values: the begin marker FF 01 28, the tag byte of the next
  // value, the end marker FF 01 29.
  OutputStream& beginComplex();
  OutputStream& tag(unsigned char t);
  OutputStream& endComplex();

  // The bytes written.
  istr str() const { return istr(reinterpret_cast<char const*>(buf_.data()), buf_.size()); }
  StringBuffer const& buffer() const { return buf_; }
  // Empties the stream.
  void reset();
  void swap(OutputStream& o);

  // A block "zek::nbr::OutputStream" holding a hex dump of the bytes.
  dumper& dump(dumper& d) const;

 private:
  OutputStream& writeRaw(istr s) { return writeRaw(s.data(), s.size()); }
  OutputStream& writeRaw(unsigned char c);
  OutputStream& writeRaw(char const* p, unsigned long n);
  OutputStream& writeInt(long long v, unsigned long width) {
    return writeInt(static_cast<unsigned long long>(v), width);
  }
  OutputStream& writeInt(unsigned long long v, unsigned long width);
  OutputStream& write_i(char const* p, unsigned long n, bool text);

  StringBuffer buf_;
  bool afterTag255_ = false;  // the last byte written is the tag 255
};

}  // namespace nbr
}  // namespace zek

#endif  // ZEK_NBR_OUTPUT_STREAM_H
