// BinaryInStream: decoding the item format.  The cursor never passes the
// end of the bytes; every reader zeroes its variable first.
#include <cstdint>
#include <cstring>
#include <string>

#include "binary_item.h"
#include "zek/log/report.h"
#include "zek/string/codepage.h"
#include "zek/util/binary_stream.h"

namespace zek {

namespace {
char const kReadFunc[] = "zek::BinaryInStream::read";
}  // namespace

// Reading a number: null item, empty item and truncation give 0; a los other
// than 1 or a size outside 1..8 is malformed.
unsigned long long BinaryInStream::readNumber(unsigned long w) {
  // Layout is a los byte, a size byte, then the value with its low byte first: 01 02 34 12 reads
  // as 0x1234 and moves the cursor by four.
  if (eof()) return 0;
  unsigned char const los = static_cast<unsigned char>(data_[cursor_++]);
  // The end is tested before the value: a los that is the very last byte gives 0 even if it is
  // malformed. A null item takes up just this one byte.
  if (eof() || los == 0) return 0;
  if (los != 1) ZEK_THROW_MSG_AT(kReadFunc, BinaryDecodeException, "invalid los");
  // Signed, so that bytes from 0x80 up turn negative and fail the range test below.
  signed char const size = static_cast<signed char>(data_[cursor_++]);
  if (eof() || size == 0) return 0;
  if (size < 1 || size > 8) ZEK_THROW_MSG_AT(kReadFunc, BinaryDecodeException, "invalid size");
  unsigned long const want = static_cast<unsigned long>(size);
  unsigned long const left = size_ - cursor_;
  if (left < want) {
    // The partial value is skipped, not decoded; later reads then find the end and give 0 or empty
    // as well.
    cursor_ = size_;
    ZEK_LOG_NOTICE_AT(kReadFunc, "uncompleted data size " + std::to_string(left) + ", expected " +
                                     std::to_string(want));
    return 0;
  }
  unsigned long long const v = detail::littleEndian(data_ + cursor_, want, w);
  cursor_ += want;
  return v;
}

// Reading a byte string: the low 4 bits of the los byte count the size
// bytes (the high 4 bits are a caller's flag); a cut-off string gives what
// is there.
istr BinaryInStream::readBytes() {
  if (eof()) return istr();
  // For example 01 03 61 62 63 is "abc", and 81 in place of 01 reads the same because the flag
  // bits are masked off.
  unsigned char const k = static_cast<unsigned char>(data_[cursor_++]) & 0x0F;
  if (eof() || k == 0) return istr();
  if (k > 4) ZEK_THROW_MSG_AT(kReadFunc, BinaryDecodeException, "invalid los");
  unsigned long const left = size_ - cursor_;
  // If the size itself is cut off, the bytes present are consumed, which reaches the end, so the
  // result is empty.
  unsigned long const kk = k < left ? k : left;
  unsigned long long const size = detail::littleEndian(data_ + cursor_, kk, 4);
  cursor_ += kk;
  if (eof() || size == 0) return istr();
  unsigned long const rest = size_ - cursor_;
  // A size of 10 with 4 bytes left gives those 4. Unlike in readNumber(), no notice is logged, so
  // the caller cannot tell a cut-off string from a whole one.
  unsigned long const n = size < rest ? static_cast<unsigned long>(size) : rest;
  istr const r(data_ + cursor_, n);
  cursor_ += n;
  return r;
}

BinaryInStream& BinaryInStream::read(long long& v, unsigned long w) {
  // Matters when readNumber() throws: the caller's variable is then 0 and not a leftover.
  v = 0;
  v = static_cast<long long>(readNumber(w));
  return *this;
}

BinaryInStream& BinaryInStream::read(unsigned long long& v, unsigned long w) {
  v = 0;
  v = readNumber(w);
  return *this;
}

BinaryInStream& BinaryInStream::read(unsigned char& v) {
  v = 0;
  v = static_cast<unsigned char>(readNumber(1));
  return *this;
}
BinaryInStream& BinaryInStream::read(Byte& v) { return read(v.value()); }

BinaryInStream& BinaryInStream::read(bool& v) {
  v = false;
  // The cast keeps the low byte alone, so a returned 256 would count as false.
  v = static_cast<signed char>(readNumber(1)) != 0;
  return *this;
}
BinaryInStream& BinaryInStream::read(Bit& v) { return read(v.value()); }

BinaryInStream& BinaryInStream::read(char& v) {
  v = 0;
  v = static_cast<char>(static_cast<signed char>(readNumber(1)));
  return *this;
}
BinaryInStream& BinaryInStream::read(Char& v) { return read(v.value()); }

BinaryInStream& BinaryInStream::read(short& v) {
  v = 0;
  // Narrowed to 16 bits first, then reinterpreted as signed: 0xFFFF gives -1.
  v = static_cast<short>(static_cast<std::uint16_t>(readNumber(2)));
  return *this;
}
BinaryInStream& BinaryInStream::read(Short& v) {
  // Needs no initial value, as read() sets it first. If the read throws, v keeps its old value,
  // unlike the plain short above; the other wrappers that go through a local behave the same.
  short s;
  read(s);
  v.value() = s;
  return *this;
}

BinaryInStream& BinaryInStream::read(unsigned short& v) {
  v = 0;
  v = static_cast<unsigned short>(readNumber(2));
  return *this;
}
BinaryInStream& BinaryInStream::read(Ushort& v) {
  unsigned short s;
  read(s);
  v.value() = s;
  return *this;
}

BinaryInStream& BinaryInStream::read(long& v) {
  v = 0;
  // The 32-bit steps carry the sign where long has 64 bits: 0xFFFFFFFF becomes -1, not 4294967295.
  v = static_cast<std::int32_t>(static_cast<std::uint32_t>(readNumber(4)));
  return *this;
}
BinaryInStream& BinaryInStream::read(Long& v) {
  long s;
  read(s);
  v.value() = static_cast<std::int32_t>(s);
  return *this;
}

BinaryInStream& BinaryInStream::read(unsigned long& v) {
  v = 0;
  // Cut to 32 bits, so the result is the same whether unsigned long has 4 or 8 bytes.
  v = static_cast<std::uint32_t>(readNumber(4));
  return *this;
}
BinaryInStream& BinaryInStream::read(Ulong& v) {
  unsigned long s;
  read(s);
  v.value() = static_cast<std::uint32_t>(s);
  return *this;
}

BinaryInStream& BinaryInStream::read(long long& v) { return read(v, 8); }
BinaryInStream& BinaryInStream::read(Longlong& v) {
  long long s;
  read(s, 8);
  v.value() = s;
  return *this;
}
BinaryInStream& BinaryInStream::read(unsigned long long& v) { return read(v, 8); }
BinaryInStream& BinaryInStream::read(Ulonglong& v) {
  unsigned long long s;
  read(s, 8);
  v.value() = s;
  return *this;
}

BinaryInStream& BinaryInStream::read(float& v) {
  v = 0.0f;
  v = detail::bitsFloat(readNumber(4));
  return *this;
}
BinaryInStream& BinaryInStream::read(Float& v) { return read(v.value()); }

BinaryInStream& BinaryInStream::read(double& v) {
  v = 0.0;
  v = detail::bitsDouble(readNumber(8));
  return *this;
}
BinaryInStream& BinaryInStream::read(Double& v) { return read(v.value()); }

BinaryInStream& BinaryInStream::read(Time& v) {
  v = Time();
  v = Time(static_cast<long long>(readNumber(8)));
  return *this;
}

BinaryInStream& BinaryInStream::read(Bytes& v) {
  v.size(0);
  v = readBytes();
  return *this;
}

BinaryInStream& BinaryInStream::read(String& v) {
  v.clear();
  istr const utf8 = readBytes();
  // Null, empty and cut-off items all leave v empty, with no conversion attempted.
  if (!utf8.empty()) utf8ToAnsi(utf8, v);
  return *this;
}

BinaryInStream& BinaryInStream::read(wstring& v) {
  v.clear();
  istr const utf8 = readBytes();
  if (!utf8.empty()) utf8ToWstring(utf8, v);
  return *this;
}

// Copies bytes as they stand, without an item header. On entry *n is the room at p, on return the
// number copied: 10 asked with 4 left gives 4. A null p copies nothing and sets *n to 0; a null n
// leaves the cursor where it was.
BinaryInStream& BinaryInStream::readRaw(char* p, unsigned long* n) {
  if (!n) return *this;
  unsigned long const left = size_ - cursor_;
  unsigned long const k = (p && *n < left) ? *n : (p ? left : 0);
  if (k) std::memcpy(p, data_ + cursor_, k);
  cursor_ += k;
  *n = k;
  return *this;
}

BinaryInStream& BinaryInStream::readRaw(unsigned char& c) {
  // At the end this gives 0 and the cursor stays, so a caller that must tell this from a real zero
  // byte has to test eof() beforehand.
  c = eof() ? 0 : static_cast<unsigned char>(data_[cursor_++]);
  return *this;
}

BinaryInStream& BinaryInStream::readRaw(char& c) {
  c = eof() ? 0 : data_[cursor_++];
  return *this;
}

// Consumes the byte and drops its flag bits, so 0x81 gives 1. The cursor then stands behind the
// los, and read() can no longer be used for the same item.
unsigned char BinaryInStream::readLos() {
  unsigned char c;
  readRaw(c);
  return c & 0x0F;
}

}  // namespace zek
