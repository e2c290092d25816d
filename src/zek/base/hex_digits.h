// zek/base/hex_digits.h - the digits of hexadecimal text (private).
//
// The one digit table of the library's hex writers: the dumper's hex pairs,
// hex numbers and hex blocks, HexToChar, and the crash record's addresses
// and codes.  Constant data and a plain load, so it may be used inside a
// signal handler.
#ifndef ZEK_SRC_BASE_HEX_DIGITS_H
#define ZEK_SRC_BASE_HEX_DIGITS_H

namespace zek {
namespace detail {

// The digit of n mod 16: "0123456789ABCDEF", or "0123456789abcdef" when
// upper is false.
constexpr char hexDigit(unsigned n, bool upper = true) {
  return "0123456789ABCDEF0123456789abcdef"[(n & 0xFu) | (upper ? 0u : 16u)];
}

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_BASE_HEX_DIGITS_H
