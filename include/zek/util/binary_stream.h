// zek/util/binary_stream.h - the binary item format: BinaryStream (static
// integer helpers and a byte scrambler), BinaryOutStream (encoder) and
// BinaryInStream (decoder).
//
// Every value is one self-delimiting item: los (1 byte, the number of size
// bytes), size (los bytes), data (size bytes), little-endian, with integers
// cut to their minimal bytes:
//
//   null_type 00          empty_type 01 00          short 5      01 01 05
//   short -2  01 02 FE FF unsigned long 128 01 02 80 00
//   float 1.0 01 04 00 00 80 3F                      "abc"        01 03 61 62 63
//   200 bytes 02 C8 00 + the bytes                   empty text   01 00
//
// Declared widths: bool, unsigned char, Bit, Byte 1 (always 01 01 v); char,
// Char, short, Short, unsigned short, Ushort 2; long, Long, unsigned long,
// Ulong, float, Float 4; long long, Longlong, unsigned long long, Ulonglong,
// double, Double, Time 8.  long and unsigned long are 64 bits on this
// platform but travel in their 4-byte field: a value that does not fit is
// refused with OutOfRangeException, never cut (note that int64_t is long
// here; use long long for 64-bit fields).  Byte strings (istr, Bytes) go as
// they are; String is converted from the narrow code page to UTF-8 and wide
// text from UTF-16 to UTF-8, and reading converts back.
//
// Ownership: BinaryOutStream owns its bytes (a StringBuffer; copies copy
// them).  BinaryInStream is a cursor over bytes it does not own: they must
// outlive it; copies copy the cursor.  Neither takes a lock; use one object
// from one thread at a time.
//
// Reading never reads past the end: a stream at its end yields zero values
// (0, false, empty, 0.0, Time()).  Malformed numbers throw
// BinaryDecodeException ("invalid los", "invalid size") with the cursor after
// the bytes already read; a number cut short is logged ("uncompleted data
// size N, expected M") and reads as 0; a byte string cut short reads as what
// is there.
//
// Code: src/zek/util/BinaryOutStream.cpp (BinaryStream, BinaryOutStream) and
// src/zek/util/BinaryInStream.cpp.
#ifndef ZEK_UTIL_BINARY_STREAM_H
#define ZEK_UTIL_BINARY_STREAM_H

#include "zek/base/bytes.h"
#include "zek/base/export.h"
#include "zek/base/scalar.h"
#include "zek/base/time.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"
#include "zek/string/iwstr.h"
#include "zek/string/ostr.h"
#include "zek/string/string.h"
#include "zek/string/string_buffer.h"

namespace zek {

// The static integer operations of the item format and the byte scrambler.
class ZEK_API BinaryStream {
 public:
  // The first min(count, w) bytes at p as an unsigned little-endian number
  // (w at most 8; a negative count reads nothing).  readInt gives the same
  // bits: the sign comes back by storing into a variable of width w.
  static unsigned long long readUint(char const* p, char count, unsigned long w);
  static unsigned long long readUint(istr s, unsigned long w);
  static long long readInt(char const* p, char count, unsigned long w);
  static long long readInt(istr s, unsigned long w);

  // Writes v with the minimal-bytes rule (at most w bytes, w at most 8) to p
  // and answers the number of bytes written: 0 -> 00, 127 -> 7F,
  // 128 -> 80 00, 300 -> 2C 01, any negative number -> all w bytes.
  static unsigned long writeInt(char* p, unsigned long long v, unsigned long w);
  static unsigned long writeInt(char* p, long long v, unsigned long w);

  // A fixed one-byte transform that is its own inverse (decrypt is the same
  // transform).  Not used by the encodings.
  static unsigned char encrypt(unsigned char c);
  static unsigned char decrypt(unsigned char c);
  // Every byte of the buffer (its capacity; up to its NUL when the capacity
  // is npos) exclusive-or'ed in place with a key that depends on the byte's
  // position modulo 256.  Applying it twice restores the buffer.
  static void encrypt(ostr buf);
  static void decrypt(ostr buf);
};

class ZEK_API BinaryOutStream : public BinaryStream {
 public:
  BinaryOutStream() {}
  BinaryOutStream(BinaryOutStream const& o) : buf_(o.buf_) {}
  BinaryOutStream& operator=(BinaryOutStream const& o) {
    if (this != &o) buf_ = o.buf_;
    return *this;
  }

  BinaryOutStream& write(null_type);
  BinaryOutStream& write(empty_type);
  BinaryOutStream& write(unsigned char v);
  BinaryOutStream& write(Byte const& v) { return write(static_cast<unsigned char>(v.value())); }
  BinaryOutStream& write(bool v);
  BinaryOutStream& write(Bit const& v) { return write(static_cast<bool>(v.value())); }
  BinaryOutStream& write(char v) { return write(static_cast<long long>(v), 2); }
  BinaryOutStream& write(Char const& v) { return write(static_cast<char>(v.value())); }
  BinaryOutStream& write(short v) { return write(static_cast<long long>(v), 2); }
  BinaryOutStream& write(Short const& v) { return write(static_cast<short>(v.value())); }
  BinaryOutStream& write(unsigned short v) { return write(static_cast<unsigned long long>(v), 2); }
  BinaryOutStream& write(Ushort const& v) { return write(static_cast<unsigned short>(v.value())); }
  // Refused with OutOfRangeException when v does not fit 32 bits.
  BinaryOutStream& write(long v);
  BinaryOutStream& write(Long const& v) { return write(static_cast<long long>(v.value()), 4); }
  BinaryOutStream& write(unsigned long v);
  BinaryOutStream& write(Ulong const& v) {
    return write(static_cast<unsigned long long>(v.value()), 4);
  }
  BinaryOutStream& write(long long v) { return write(v, 8); }
  BinaryOutStream& write(Longlong const& v) { return write(static_cast<long long>(v.value()), 8); }
  BinaryOutStream& write(unsigned long long v) { return write(v, 8); }
  BinaryOutStream& write(Ulonglong const& v) {
    return write(static_cast<unsigned long long>(v.value()), 8);
  }
  BinaryOutStream& write(float v);
  BinaryOutStream& write(Float const& v) { return write(static_cast<float>(v.value())); }
  BinaryOutStream& write(double v);
  BinaryOutStream& write(Double const& v) { return write(static_cast<double>(v.value())); }
  BinaryOutStream& write(Time const& v) { return write(v.toMicroSeconds(), 8); }
  // Byte strings, unchanged.  Refused with OutOfRangeException from 4 GiB on.
  BinaryOutStream& write(istr v) { return write(v.data(), v.size()); }
  BinaryOutStream& write(Bytes const& v) { return write(v.c_str(), v.size()); }
  // Narrow text, converted to UTF-8.
  BinaryOutStream& write(String const& v);
  // A C string is narrow text too (without this overload it would pick bool).
  BinaryOutStream& write(char const* s) { return write(String(s)); }
  // Wide text, converted from UTF-16 to UTF-8.
  BinaryOutStream& write(iwstr v);
  BinaryOutStream& write(wstring const& v) { return write(iwstr(v)); }

  // Appends bytes without any framing.
  BinaryOutStream& writeRaw(char const* p, unsigned long n) {
    buf_.append(p, n);
    return *this;
  }
  BinaryOutStream& writeRaw(unsigned char c) {
    buf_ += c;
    return *this;
  }
  BinaryOutStream& writeRaw(istr s) { return writeRaw(s.data(), s.size()); }

  // The bytes written (NUL-terminated after the last one).
  StringBuffer& buffer() { return buf_; }
  StringBuffer const& buffer() const { return buf_; }
  istr str() const { return istr(reinterpret_cast<char const*>(buf_.data()), buf_.size()); }

 private:
  BinaryOutStream& write(long long v, unsigned long w);
  BinaryOutStream& write(unsigned long long v, unsigned long w);
  BinaryOutStream& write(char const* p, unsigned long n);

  StringBuffer buf_;
};

class ZEK_API BinaryInStream : public BinaryStream {
 public:
  // A cursor at the start of s; the bytes must outlive the stream.
  explicit BinaryInStream(istr const& s)
      : data_(s.data()), size_(s.data() ? s.size() : 0), cursor_(0) {}
  BinaryInStream(BinaryInStream const&) = default;
  BinaryInStream& operator=(BinaryInStream const&) = default;
  // Points the stream at other bytes, cursor at the start.
  BinaryInStream& str(istr const& s) {
    data_ = s.data();
    size_ = s.data() ? s.size() : 0;
    cursor_ = 0;
    return *this;
  }

  // Each reader first zeroes its variable.  Numbers: BinaryDecodeException
  // for a los other than 1 ("invalid los") or a size outside 1..8 ("invalid
  // size").  Byte strings: BinaryDecodeException for a los above 4.
  BinaryInStream& read(unsigned char& v);
  BinaryInStream& read(Byte& v);
  BinaryInStream& read(bool& v);
  BinaryInStream& read(Bit& v);
  BinaryInStream& read(char& v);
  BinaryInStream& read(Char& v);
  BinaryInStream& read(short& v);
  BinaryInStream& read(Short& v);
  BinaryInStream& read(unsigned short& v);
  BinaryInStream& read(Ushort& v);
  BinaryInStream& read(long& v);
  BinaryInStream& read(Long& v);
  BinaryInStream& read(unsigned long& v);
  BinaryInStream& read(Ulong& v);
  BinaryInStream& read(long long& v);
  BinaryInStream& read(Longlong& v);
  BinaryInStream& read(unsigned long long& v);
  BinaryInStream& read(Ulonglong& v);
  BinaryInStream& read(float& v);
  BinaryInStream& read(Float& v);
  BinaryInStream& read(double& v);
  BinaryInStream& read(Double& v);
  BinaryInStream& read(Time& v);
  BinaryInStream& read(Bytes& v);
  // UTF-8 converted to the narrow code page / to UTF-16.
  BinaryInStream& read(String& v);
  BinaryInStream& read(wstring& v);

  // Copies at most *n bytes to p, sets *n to the number copied, advances.
  BinaryInStream& readRaw(char* p, unsigned long* n);
  // One byte (0 at the end).
  BinaryInStream& readRaw(unsigned char& c);
  BinaryInStream& readRaw(char& c);
  // One byte's low 4 bits (0 at the end).
  unsigned char readLos();

 private:
  bool eof() const { return cursor_ >= size_; }
  BinaryInStream& read(long long& v, unsigned long w);
  BinaryInStream& read(unsigned long long& v, unsigned long w);
  unsigned long long readNumber(unsigned long w);
  // The data of a byte-string item (a view into the stream's bytes).
  istr readBytes();

  char const* data_;
  unsigned long size_;
  unsigned long cursor_;
};

}  // namespace zek

#endif  // ZEK_UTIL_BINARY_STREAM_H
