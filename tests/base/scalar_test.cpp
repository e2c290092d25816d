// Scalar wrappers: constants, halves, text reading rules, text and dumps.
#include "zek/base/scalar.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

#include "zek/log/dumper.h"

namespace zek {
namespace {

// Collects what a wrapper writes to a plain std::ostream, so that dump() can be compared apart
// from toString(). The two differ for some types: Bit(true) dumps as "true" but converts to "1".
template <class T>
std::string streamDump(T const& v) {
  std::ostringstream os;
  v.dump(os);
  return os.str();
}

TEST(Scalar, ConstantsAndWidths) {
  // Both masks cover the bits 0xFF00. Read as a signed 16-bit value that is -256, read as an
  // unsigned one it is 65280, so the sign of the mask follows the wrapped type.
  EXPECT_EQ(-256, Short::HIGH_MASK);
  EXPECT_EQ(65280, Ushort::HIGH_MASK);
  EXPECT_EQ(-128, Char::MIN_VAL);
  EXPECT_EQ(127, Char::MAX_VAL);
  EXPECT_EQ(0xF, Char::HALF_MASK);
  EXPECT_EQ(4u, Byte::HALF_BITS);
  EXPECT_EQ(0xF0, Byte::HIGH_MASK);
  EXPECT_EQ(0x0F, Byte::LOW_MASK);
  EXPECT_EQ(0xFFu, Short::HALF_MASK);
  EXPECT_EQ(0x00FF, Short::LOW_MASK);
  EXPECT_EQ(-65536, Long::HIGH_MASK);
  EXPECT_EQ(0xFFFFu, Ulong::HALF_MASK);
  EXPECT_EQ(0xFFFFFFFFu, Longlong::HALF_MASK);
  EXPECT_EQ(32u, Ulonglong::HALF_BITS);
  // The upper 32 bits set in a signed 64-bit value give -(2^32), the same pattern as the unsigned
  // mask on the next line.
  EXPECT_EQ(-4294967296LL, Longlong::HIGH_MASK);
  EXPECT_EQ(0xFFFFFFFF00000000ULL, Ulonglong::HIGH_MASK);
  EXPECT_EQ(2147483647, Long::MAX_VAL);
  EXPECT_EQ(4294967295u, Ulong::MAX_VAL);
  EXPECT_FALSE(Bit::MIN_VAL);
  EXPECT_TRUE(Bit::MAX_VAL);
  // One field each, of the fixed width.
  EXPECT_EQ(1u, sizeof(Bit));
  EXPECT_EQ(2u, sizeof(Short));
  EXPECT_EQ(4u, sizeof(Long));
  EXPECT_EQ(4u, sizeof(Ulong));
  EXPECT_EQ(8u, sizeof(Longlong));
  EXPECT_EQ(4u, sizeof(Float));
  EXPECT_EQ(8u, sizeof(Double));
}

TEST(Scalar, Halves) {
  // The low half comes first in the constructor: 0x34 is the low byte and 0x12 the high byte,
  // giving 0x1234. Swapping the arguments would still compile and give 0x3412.
  Short s(0x34, 0x12);
  EXPECT_EQ(0x1234, s);
  s.low(0xFF);
  EXPECT_EQ(0x12FF, s);
  EXPECT_EQ(0x12, s.high());
  s.high(0xAB);
  // 0xABFF is 44031, above the signed 16-bit maximum. The cast turns the expected value into the
  // same negative number, -21505, that the wrapper holds.
  EXPECT_EQ(static_cast<short>(0xABFF), s.value());
  EXPECT_EQ(0xFF, s.low());

  Char c(0xA, 0x3);
  EXPECT_EQ(0x3A, c);
  Char wide(0xFA, 0xF3);  // each half kept to its nibble
  EXPECT_EQ(0x3A, wide);
  c.high(0x7);
  EXPECT_EQ(0x7A, c);
  EXPECT_EQ(0xA, c.low());

  // The halves of a 32-bit wrapper are 16 bits wide and those of a 64-bit one 32 bits, so
  // Longlong(1u, 2u) is 2 * 2^32 + 1.
  EXPECT_EQ(0x12345678, Long(0x5678, 0x1234));
  EXPECT_EQ(0x0000000200000001LL, Longlong(1u, 2u));
  EXPECT_EQ(0xFFFFFFFF00000000ULL, Ulonglong(0u, 0xFFFFFFFFu).value());
  Ulong u(0xFFFF, 0x8000);
  EXPECT_EQ(0x8000FFFFu, u);
  EXPECT_EQ(0x8000u, u.high());
  Ushort us(0x01, 0x02);
  EXPECT_EQ(0x0201, us);
  Byte b(0x5, 0xC);
  EXPECT_EQ(0xC5, b);
}

TEST(Scalar, ValueAccessAndUnaryMinus) {
  Short s = 7;
  // The conversion yields a reference to the stored field, not to a copy, so the 9 written through
  // ref is what s.value() then returns.
  short& ref = s;
  ref = 9;
  EXPECT_EQ(9, s.value());
  s.value() = 11;
  EXPECT_EQ(11, static_cast<short>(s));
  s = static_cast<short>(-32768);
  // Negating -32768 gives 32768 as an int. Cut back to 16 bits, it becomes -32768 again.
  EXPECT_EQ(-32768, (-s).value());  // wraps at the width
  EXPECT_EQ(5, (-Long(-5)).value());
  // The lowest 32-bit value has no positive counterpart, and negating it as a plain int would be
  // signed overflow. The wrapper has to give the same value back instead.
  EXPECT_EQ(-2147483647 - 1, (-Long(-2147483647 - 1)).value());
  EXPECT_EQ(-1.5f, (-Float(1.5f)).value());
  EXPECT_EQ(2.25, (-Double(-2.25)).value());
  EXPECT_EQ(-3, (-Longlong(3)).value());
  EXPECT_EQ(-'a', (-Char('a')).value());
}

TEST(Scalar, TextReading) {
  // Reading skips leading blanks and stops at the first character that does not belong to the
  // number, so "12abc" gives 12 and the rest is no error.
  EXPECT_EQ(12, Short(String("12abc")).value());
  EXPECT_EQ(-7, Short(String("  -7")).value());
  EXPECT_EQ(0, Short(String("")).value());     // text-constructed: starts at 0
  EXPECT_EQ(0, Short(String("abc")).value());  // unreadable
  Short s(5);
  // From here s starts at 5 to show that a failed read keeps the old value. The constructor cases
  // above could not tell "kept" from "set to 0".
  s.fromString(String(""));
  EXPECT_EQ(5, s);
  s.fromString(String("xyz"));
  EXPECT_EQ(5, s);
  s.fromString(String("70000"));  // does not fit: unchanged
  EXPECT_EQ(5, s);
  // fromString returns the wrapper, so the call can be chained. The value read last, -1, replaces
  // the 7.
  EXPECT_EQ(-1, Short(String("7")).fromString(String("-1")).value());

  EXPECT_EQ(2147483647, Long(String("2147483647")).value());
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so it must be read as unsigned to
  // come out whole.
  EXPECT_EQ(4000000000u, Ulong(String("4000000000")).value());
  EXPECT_EQ(-9000000000LL, Longlong(String("-9000000000")).value());
  EXPECT_EQ(18446744073709551615ULL, Ulonglong(String("18446744073709551615")).value());
  EXPECT_EQ(65535, Ushort(String("65535")).value());
  EXPECT_FLOAT_EQ(2.5f, Float(String("2.5x")).value());
  EXPECT_DOUBLE_EQ(-1e10, Double(String(" -1e10")).value());
  // Floating-point wrappers follow the same rule as Short: unreadable text leaves the 4.0 in
  // place.
  Double d(4.0);
  d.fromString(String("nothing"));
  EXPECT_EQ(4.0, d.value());

  // Bit, Char and Byte read into a zeroed temporary.
  EXPECT_TRUE(Bit(String("5")).value());
  EXPECT_FALSE(Bit(String("0")).value());
  // Starting from true shows the difference from Short: unreadable text does not keep the old
  // value but resets it to false. Char and Byte do the same further down.
  Bit bit(true);
  bit.fromString(String("junk"));
  EXPECT_FALSE(bit.value());
  EXPECT_EQ('A', Char(String("65")).value());
  // 321 is 256 + 65, and the low 8 bits leave 65, the code of 'A'. Unlike Short, which refuses
  // 70000, this type cuts a value that is too large.
  EXPECT_EQ(static_cast<char>(0x41), Char(String("321")).value());  // truncated to 8 bits
  Char c('z');
  c.fromString(String("?"));
  EXPECT_EQ(0, c.value());
  EXPECT_EQ(200, Byte(String("200")).value());
  // 300 - 256 is 44, or 0x2C.
  EXPECT_EQ(0x2C, Byte(String("300")).value());
  Byte b(9);
  b.fromString(String("x"));
  EXPECT_EQ(0, b.value());
}

TEST(Scalar, TextWriting) {
  EXPECT_EQ("1", Bit(true).toString());
  EXPECT_EQ("0", Bit().toString());
  // toString treats a Char as a small number, while dump to a stream writes the character itself.
  EXPECT_EQ("65", Char('A').toString());
  EXPECT_EQ("-1", Char(static_cast<char>(-1)).toString());
  EXPECT_EQ("255", Byte(255).toString());
  EXPECT_EQ("-32768", Short(static_cast<short>(-32768)).toString());
  EXPECT_EQ("4294967295", Ulong(4294967295u).toString());
  // The lowest 64-bit value is written as a subtraction because 9223372036854775808 does not fit a
  // long long literal.
  EXPECT_EQ("-9223372036854775808", Longlong(-9223372036854775807LL - 1).toString());
  EXPECT_EQ("1.5", Float(1.5f).toString());
  // Six significant digits are written, so the text does not read back to exactly the same double.
  EXPECT_EQ("0.333333", Double(1.0 / 3).toString());

  EXPECT_EQ("true", streamDump(Bit(true)));
  EXPECT_EQ("false", streamDump(Bit(false)));
  EXPECT_EQ("a", streamDump(Char('a')));
  // Characters that cannot be printed are spelled out: a line feed by name, and code 127 as a
  // backslash with its octal digits, 177.
  EXPECT_EQ("<LF>", streamDump(Char('\n')));
  EXPECT_EQ("\\177", streamDump(Byte(127)));
  EXPECT_EQ("-12", streamDump(Short(-12)));
  EXPECT_EQ("2.5", streamDump(Double(2.5)));

  dumper d(true);
  // The pieces are "true", "-3", "7", "65", "9" and "0.5", joined without separators. A dumper
  // writes Char('A') as its number 65, where the stream form would write the letter.
  d << Bit(true) << Short(-3) << Byte(7) << Char('A') << Ulonglong(9u) << Double(0.5);
  EXPECT_EQ("true-376590.5", d.str());
}

TEST(Scalar, CharExtras) {
  EXPECT_EQ(7, Char('7').toHex());
  EXPECT_EQ(11, Char('b').toHex());
  EXPECT_EQ(15, Char('F').toHex());
  // 255 marks a character that is no hex digit. It cannot be mistaken for a result, since digits
  // give 0 to 15.
  EXPECT_EQ(255, Char('g').toHex());
  // Digits above 9 come out in upper case. 0x10 gives '0', the same as 0 would, rather than an
  // error.
  EXPECT_EQ('B', Char().fromHex(11).value());
  EXPECT_EQ('0', Char().fromHex(0x10).value());
  EXPECT_TRUE(Char(' ').isSpace());
  EXPECT_TRUE(Char('x').isPrint());
  EXPECT_TRUE(Char('\x01').isCntrl());
  EXPECT_TRUE(Char('Q').isUpper());
  EXPECT_TRUE(Char('q').isLower());
  EXPECT_TRUE(Char('q').isAlpha());
  EXPECT_TRUE(Char('5').isDigit());
  EXPECT_TRUE(Char('!').isPunct());
  EXPECT_TRUE(Char('e').isXdigit());
  EXPECT_TRUE(Char('e').isAlnum());
  EXPECT_TRUE(Char('~').isGraph());
  // 0xE9 is a letter in Latin-1 but not in the C locale. Where char is signed it is also negative,
  // and the <cctype> functions accept no negative value except EOF.
  EXPECT_FALSE(Char('\xE9').isAlpha());  // C locale
  EXPECT_EQ('a', Char('A').toLower().value());
  EXPECT_EQ('A', Char('a').toUpper().value());
  EXPECT_TRUE(Char('b').in(istr("abc")));
  EXPECT_FALSE(Char('z').in(istr("abc")));
  // A NUL counts as found in "abc", as with strchr, which treats the terminator as part of the
  // string. The empty view at the end finds nothing.
  EXPECT_TRUE(Char('\0').in(istr("abc")));
  EXPECT_FALSE(Char('c').in(istr("ab\0c", 4)));  // only up to the first NUL
  EXPECT_FALSE(Char('c').in(istr("abcd", 2)));   // never past the view
  EXPECT_FALSE(Char('a').in(istr()));
}

TEST(Scalar, ByteBits) {
  Byte b(0);
  // Bits are numbered from the lowest, so bit 3 has the value 8.
  b.set(3, true);
  EXPECT_EQ(8, b.value());
  EXPECT_TRUE(b[3]);
  EXPECT_TRUE(b.get(3));
  EXPECT_FALSE(b.get(2));
  b.reset(3);
  EXPECT_EQ(0, b.value());
  // On a Byte that is not const, the index gives a proxy that writes into the byte. Bits 0 and 7
  // together make 0x01 + 0x80 = 0x81.
  b[0] = true;
  b[7] = true;
  EXPECT_EQ(0x81, b.value());
  // Assigning one proxy to another must copy the bit's value, not make the left side refer to bit
  // 0. Bit 1 becomes set, and 0x81 turns into 0x83.
  b[1] = b[0];
  EXPECT_EQ(0x83, b.value());
  Byte const cb(0x10);
  EXPECT_TRUE(cb[4]);
  b.set(9, true);  // no such bit: nothing
  EXPECT_EQ(0x83, b.value());
  // Reading a bit number past 7 gives false, just as setting one changes nothing.
  EXPECT_FALSE(b.get(200));
}

}  // namespace
}  // namespace zek
