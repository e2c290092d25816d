// zek/util/binary_item.h - the item format shared by the binary streams and
// the nbr encoding (private to the library).
//
// An item is: los (1 byte: the number of size bytes; nbr puts a text flag in
// its high nibble), size (los bytes, unsigned little-endian), data (size
// bytes).  Integers are written with the minimal-bytes rule: two's-complement
// bytes, lowest first, stopping after the byte that leaves a remaining value
// of zero when that byte's top bit is clear, and after w bytes in any case.
#ifndef ZEK_UTIL_BINARY_ITEM_H
#define ZEK_UTIL_BINARY_ITEM_H

#include <cstring>

#include "zek/base/exception.h"
#include "zek/base/throw.h"

namespace zek {
namespace detail {

// The minimal bytes of v, at most w (1 to 8) of them, into p; answers the
// number written.
inline unsigned long minimalBytes(char* p, unsigned long long v, unsigned long w) {
  if (w > 8) w = 8;
  for (unsigned long i = 0; i < w; ++i) {
    unsigned char const b = static_cast<unsigned char>(v & 0xFF);
    p[i] = static_cast<char>(b);
    v >>= 8;
    if (v == 0 && (b & 0x80) == 0) return i + 1;
  }
  return w;
}

// The first min(count, w) bytes at p as an unsigned little-endian number.
inline unsigned long long littleEndian(char const* p, unsigned long count, unsigned long w) {
  unsigned long n = count < w ? count : w;
  if (n > 8) n = 8;
  unsigned long long v = 0;
  for (unsigned long i = n; i > 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i - 1]);
  return v;
}

// Number item: head (1 | flag), size, minimal bytes.  Up to 10 bytes at p.
inline unsigned long numberItem(char* p, unsigned long long v, unsigned long w) {
  p[0] = 1;
  unsigned long const n = minimalBytes(p + 2, v, w);
  p[1] = static_cast<char>(n);
  return n + 2;
}

// Head and size of a byte-string item of n bytes; up to 5 bytes at p.  The
// size field is 4 bytes wide: a string of 4 GiB or more cannot be framed and
// is refused (never cut).
inline unsigned long stringHead(char* p, unsigned long n, unsigned char flag, char const* func) {
  if (n > 0xFFFFFFFFul)
    ZEK_THROW_MSG_AT(func, OutOfRangeException,
                     "byte string of 4 GiB or more does not fit the 4-byte size field");
  unsigned long const k = minimalBytes(p + 1, n, 4);
  p[0] = static_cast<char>(flag | k);
  return k + 1;
}

// The 4-byte wire fields of long and unsigned long: values outside 32 bits
// are refused (never cut).
inline unsigned long long checkedLong(long v, char const* func) {
  if (v < -2147483647L - 1 || v > 2147483647L)
    ZEK_THROW_MSG_AT(func, OutOfRangeException, "long value does not fit the 4-byte field");
  return static_cast<unsigned long long>(static_cast<long long>(v));
}
inline unsigned long long checkedUlong(unsigned long v, char const* func) {
  if (v > 0xFFFFFFFFul)
    ZEK_THROW_MSG_AT(func, OutOfRangeException,
                     "unsigned long value does not fit the 4-byte field");
  return v;
}

inline unsigned long long floatBits(float f) {
  unsigned int u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline unsigned long long doubleBits(double d) {
  unsigned long long u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}
inline float bitsFloat(unsigned long long v) {
  unsigned int const u = static_cast<unsigned int>(v);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
inline double bitsDouble(unsigned long long v) {
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

}  // namespace detail
}  // namespace zek

#endif  // ZEK_UTIL_BINARY_ITEM_H
