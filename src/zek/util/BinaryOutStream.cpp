// BinaryOutStream and the static helpers of BinaryStream.
#include "binary_item.h"
#include "zek/util/binary_stream.h"

namespace zek {

// Turns values into length-prefixed items appended to buf_, and reads or writes bare little-endian
// integers. The typed write overloads reduce their value to a bit pattern or UTF-8 bytes, then
// hand it to one of two framing overloads, one for numbers and one for byte strings; null, empty
// and single-byte values are framed on the spot. The integer readers and writers work on caller
// memory and answer 0 for a null pointer. The byte and buffer ciphers are their own inverses, so
// decrypting just encrypts again.
unsigned long long BinaryStream::readUint(char const* p, char count, unsigned long w) {
  if (!p || count <= 0) return 0;
  return detail::littleEndian(p, static_cast<unsigned long>(count), w);
}

unsigned long long BinaryStream::readUint(istr s, unsigned long w) {
  if (s.empty()) return 0;
  return detail::littleEndian(s.data(), s.size(), w);
}

// The unsigned result is reinterpreted without sign extension: one byte FF gives 255, and only
// eight bytes with the top bit set give a negative number.
long long BinaryStream::readInt(char const* p, char count, unsigned long w) {
  return static_cast<long long>(readUint(p, count, w));
}

long long BinaryStream::readInt(istr s, unsigned long w) {
  return static_cast<long long>(readUint(s, w));
}

unsigned long BinaryStream::writeInt(char* p, unsigned long long v, unsigned long w) {
  return p ? detail::minimalBytes(p, v, w) : 0;
}

unsigned long BinaryStream::writeInt(char* p, long long v, unsigned long w) {
  return p ? detail::minimalBytes(p, static_cast<unsigned long long>(v), w) : 0;
}

// The one-byte involution: swap the nibbles, then exclusive-or with a
// constant whose nibbles are equal (so the two steps commute).
unsigned char BinaryStream::encrypt(unsigned char c) {
  // Applying it twice restores the byte: 0x12 swaps to 0x21 and becomes 0xB8, which swaps to 0x8B
  // and becomes 0x12.
  return static_cast<unsigned char>(((c << 4) | (c >> 4)) ^ 0x99);
}

unsigned char BinaryStream::decrypt(unsigned char c) { return encrypt(c); }

namespace {
// The key of byte position i (counted modulo 256): an affine function that
// runs through all 256 values.
inline unsigned char positionKey(unsigned long i) {
  // The multiplier is odd, so no key repeats within 256 positions; positions 0, 1 and 2 give 59,
  // 226 and 137.
  return static_cast<unsigned char>((i & 0xFF) * 167u + 59u);
}
}  // namespace

void BinaryStream::encrypt(ostr buf) {
  char* p = buf.buffer();
  if (!p) return;
  // The pass covers max_size() bytes, not just size(), unless max_size() is npos. Both directions
  // must cover the same range from the same start, because the key depends on the position.
  unsigned long const n = buf.max_size() == npos ? buf.size() : buf.max_size();
  for (unsigned long i = 0; i < n; ++i)
    p[i] = static_cast<char>(static_cast<unsigned char>(p[i]) ^ positionKey(i));
}

void BinaryStream::decrypt(ostr buf) { encrypt(buf); }

BinaryOutStream& BinaryOutStream::write(null_type) {
  buf_ += static_cast<unsigned char>(0);
  return *this;
}

BinaryOutStream& BinaryOutStream::write(empty_type) {
  char const item[2] = {1, 0};
  buf_.append(item, 2);
  return *this;
}

BinaryOutStream& BinaryOutStream::write(unsigned char v) {
  char const item[3] = {1, 1, static_cast<char>(v)};
  buf_.append(item, 3);
  return *this;
}

BinaryOutStream& BinaryOutStream::write(bool v) {
  return write(static_cast<unsigned char>(v ? 1 : 0));
}

// An out-of-range value throws before buf_ is touched. -1 keeps all four bytes: 1 4 FF FF FF FF.
BinaryOutStream& BinaryOutStream::write(long v) {
  return write(detail::checkedLong(v, "zek::BinaryOutStream::write"), 4);
}

BinaryOutStream& BinaryOutStream::write(unsigned long v) {
  return write(detail::checkedUlong(v, "zek::BinaryOutStream::write"), 4);
}

BinaryOutStream& BinaryOutStream::write(float v) { return write(detail::floatBits(v), 4); }

// Minimal bytes apply to the bit pattern too, so 0.0 takes three bytes in all and 1.0 takes ten.
BinaryOutStream& BinaryOutStream::write(double v) { return write(detail::doubleBits(v), 8); }

BinaryOutStream& BinaryOutStream::write(String const& v) {
  if (v.empty()) return write(static_cast<char const*>(nullptr), 0);
  Bytes utf8;
  ansiToUtf8(istr(v.data(), v.size()), utf8);
  return write(utf8.c_str(), utf8.size());
}

BinaryOutStream& BinaryOutStream::write(iwstr v) {
  if (v.empty()) return write(static_cast<char const*>(nullptr), 0);
  Bytes utf8;
  wstringToUtf8(v, utf8);
  return write(utf8.c_str(), utf8.size());
}

BinaryOutStream& BinaryOutStream::write(long long v, unsigned long w) {
  return write(static_cast<unsigned long long>(v), w);
}

BinaryOutStream& BinaryOutStream::write(unsigned long long v, unsigned long w) {
  // Two head bytes plus at most eight data bytes. 200 becomes 1 2 C8 00, the extra zero keeping
  // the top bit clear.
  char item[10];
  buf_.append(item, detail::numberItem(item, v, w));
  return *this;
}

BinaryOutStream& BinaryOutStream::write(char const* p, unsigned long n) {
  // A null pointer is framed as an empty string, 1 0, the same bytes as empty_type.
  if (!p) n = 0;
  char head[5];
  // stringHead throws on an oversized n before the append runs, so no partial item is left behind.
  buf_.append(head, detail::stringHead(head, n, 0, "zek::BinaryOutStream::write"));
  if (n) buf_.append(p, n);
  return *this;
}

}  // namespace zek
