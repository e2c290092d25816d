// zek/base/scalar.h - the scalar value wrappers Bit, Char, Byte, Short,
// Ushort, Long, Ulong, Longlong, Ulonglong, Float and Double.
//
// Each wrapper holds exactly one field, the value, and gives every built-in
// numeric type the same small shape: construction from the value, from its
// two halves and from text; access to the halves; conversion to and from
// String; and a dump.  The encoders and the dumper treat all scalars alike
// through them.  Widths are fixed: Long and Ulong hold 32-bit integers,
// Longlong and Ulonglong 64-bit ones.
//
//   class      value     halves (two-part constructor, low(), high())
//   Bit        bool      -
//   Char       char      4-bit nibbles
//   Byte       uchar     4-bit nibbles (plus bit access)
//   Short      int16     8-bit bytes
//   Ushort     uint16    8-bit bytes
//   Long       int32     16-bit halves
//   Ulong      uint32    16-bit halves
//   Longlong   llong     32-bit halves   (long long, 64 bits)
//   Ulonglong  ullong    32-bit halves   (unsigned long long, 64 bits)
//   Float      float     -
//   Double     double    -
//
// Constants of the integer wrappers: MIN_VAL, MAX_VAL (the value type's
// limits), HALF_BITS, HALF_MASK (a half of all ones, in the half's type),
// LOW_MASK and HIGH_MASK (the value type with the low / high half all ones;
// negative for the signed types, e.g. Short::HIGH_MASK is -256).
//
// Text: reading is the standard stream extraction of a decimal number in the
// "C" locale (leading blanks skipped, reading stops at the first character
// that cannot continue the number).  An empty or unreadable text leaves the
// value unchanged; Bit, Char and Byte read into a zeroed temporary, so an
// unreadable text gives 0 (false) there.  Text-constructed wrappers start at
// zero.  toString() is the standard stream insertion (Char: the signed code).
// The text constructors are implicit, as in the interface (Long n = text;):
// a String given where a wrapper is expected is read as its number.
#ifndef ZEK_BASE_SCALAR_H
#define ZEK_BASE_SCALAR_H

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <type_traits>

#include "zek/base/export.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

namespace detail {

// Text reading and writing shared by the wrappers (standard streams, "C"
// locale).  read* answer false, leaving v unchanged, when no number can be
// read.
ZEK_API bool scalarRead(String const& s, short& v);
ZEK_API bool scalarRead(String const& s, unsigned short& v);
ZEK_API bool scalarRead(String const& s, int& v);
ZEK_API bool scalarRead(String const& s, unsigned int& v);
ZEK_API bool scalarRead(String const& s, long long& v);
ZEK_API bool scalarRead(String const& s, unsigned long long& v);
ZEK_API bool scalarRead(String const& s, float& v);
ZEK_API bool scalarRead(String const& s, double& v);
ZEK_API String scalarText(long long v);
ZEK_API String scalarText(unsigned long long v);
ZEK_API String scalarText(float v);
ZEK_API String scalarText(double v);
ZEK_API std::ostream& scalarWrite(std::ostream& os, long long v);
ZEK_API std::ostream& scalarWrite(std::ostream& os, unsigned long long v);
ZEK_API std::ostream& scalarWrite(std::ostream& os, float v);
ZEK_API std::ostream& scalarWrite(std::ostream& os, double v);
ZEK_API dumper& scalarDump(dumper& d, long long v);
ZEK_API dumper& scalarDump(dumper& d, unsigned long long v);
ZEK_API dumper& scalarDump(dumper& d, float v);
ZEK_API dumper& scalarDump(dumper& d, double v);

// The arithmetic type a value is widened to for text and dumps.
template <class T>
struct ScalarWide {
  typedef typename std::conditional<std::is_floating_point<T>::value, T,
                                    typename std::conditional<std::is_signed<T>::value, long long,
                                                              unsigned long long>::type>::type type;
};

// The type text is read as for each value type (the fixed-width types map
// to the stream's own overloads).
template <class T>
struct ScalarRead;
template <>
struct ScalarRead<std::int16_t> {
  typedef short type;
};
template <>
struct ScalarRead<std::uint16_t> {
  typedef unsigned short type;
};
template <>
struct ScalarRead<std::int32_t> {
  typedef int type;
};
template <>
struct ScalarRead<std::uint32_t> {
  typedef unsigned int type;
};
template <>
struct ScalarRead<long> {
  typedef long long type;
};
template <>
struct ScalarRead<unsigned long> {
  typedef unsigned long long type;
};
template <>
struct ScalarRead<long long> {
  typedef long long type;
};
template <>
struct ScalarRead<unsigned long long> {
  typedef unsigned long long type;
};
template <>
struct ScalarRead<float> {
  typedef float type;
};
template <>
struct ScalarRead<double> {
  typedef double type;
};

// The shape common to all wrappers but Bit: value access, text and dumps.
// D is the wrapper itself.
template <class D, class T>
class ScalarBase {
 public:
  typedef T value_type;

  operator T() const { return value_; }
  operator T&() { return value_; }
  T value() const { return value_; }
  T& value() { return value_; }

  // Decimal (or the standard floating-point form).
  String toString() const { return scalarText(static_cast<typename ScalarWide<T>::type>(value_)); }
  std::ostream& dump(std::ostream& os) const {
    return scalarWrite(os, static_cast<typename ScalarWide<T>::type>(value_));
  }
  // The value as a number.
  dumper& dump(dumper& d) const {
    return scalarDump(d, static_cast<typename ScalarWide<T>::type>(value_));
  }

  // Reads s as a number of the value type; an empty or unreadable text
  // leaves the value unchanged.
  D& fromString(String const& s) {
    if (!s.empty()) {
      typename ScalarRead<T>::type tmp;
      if (scalarRead(s, tmp)) value_ = static_cast<T>(tmp);
    }
    return self();
  }

 protected:
  ScalarBase() : value_(0) {}
  explicit ScalarBase(T v) : value_(v) {}
  D& self() { return static_cast<D&>(*this); }

  T value_;
};

// Integer wrappers: constants and halves.  H is the half's unsigned type,
// HB its width in bits.
template <class D, class T, class H, unsigned HB>
class IntegerScalar : public ScalarBase<D, T> {
  typedef typename std::make_unsigned<T>::type U;

 public:
  typedef H half_type;

  static constexpr T MIN_VAL = std::numeric_limits<T>::min();
  static constexpr T MAX_VAL = std::numeric_limits<T>::max();
  static constexpr unsigned HALF_BITS = HB;
  static constexpr H HALF_MASK = static_cast<H>((static_cast<unsigned long long>(1) << HB) - 1);
  static constexpr T LOW_MASK = static_cast<T>(static_cast<U>(HALF_MASK));
  static constexpr T HIGH_MASK = static_cast<T>(static_cast<U>(~static_cast<U>(HALF_MASK)));

  D& operator=(T v) {
    this->value_ = v;
    return this->self();
  }

  H low() const { return static_cast<H>(static_cast<U>(this->value_) & HALF_MASK); }
  H high() const { return static_cast<H>((static_cast<U>(this->value_) >> HB) & HALF_MASK); }
  // Replace one half, keeping the other.
  D& low(H b) {
    U const u = static_cast<U>(this->value_);
    this->value_ = static_cast<T>(static_cast<U>((u & static_cast<U>(~static_cast<U>(HALF_MASK))) |
                                                 (static_cast<U>(b) & HALF_MASK)));
    return this->self();
  }
  D& high(H b) {
    U const u = static_cast<U>(this->value_);
    this->value_ = static_cast<T>(static_cast<U>(
        (u & static_cast<U>(HALF_MASK)) | static_cast<U>((static_cast<U>(b) & HALF_MASK) << HB)));
    return this->self();
  }

 protected:
  IntegerScalar() {}
  explicit IntegerScalar(T v) : ScalarBase<D, T>(v) {}
  // high * 2^HB + low, each cut to a half.
  IntegerScalar(H low, H high)
      : ScalarBase<D, T>(
            static_cast<T>(static_cast<U>(static_cast<U>((static_cast<U>(high) & HALF_MASK) << HB) |
                                          (static_cast<U>(low) & HALF_MASK)))) {}
  // -value, wrapping at the type's width.
  D negated() const {
    return D(static_cast<T>(static_cast<U>(static_cast<U>(0) - static_cast<U>(this->value_))));
  }
};

}  // namespace detail

class ZEK_API Bit {
 public:
  typedef bool value_type;
  static constexpr bool MIN_VAL = false;
  static constexpr bool MAX_VAL = true;

  Bit() : value_(false) {}
  Bit(bool v) : value_(v) {}
  // Read as a 16-bit integer; value = (number != 0); unreadable gives false.
  Bit(String const& s) : value_(false) { fromString(s); }

  Bit& operator=(bool v) {
    value_ = v;
    return *this;
  }
  operator bool() const { return value_; }
  operator bool&() { return value_; }
  bool value() const { return value_; }
  bool& value() { return value_; }

  Bit& fromString(String const& s);
  // "0" or "1".
  String toString() const { return String(value_ ? "1" : "0"); }
  // "true" or "false".
  std::ostream& dump(std::ostream& os) const;
  dumper& dump(dumper& d) const;

 private:
  bool value_;
};

class ZEK_API Char : public detail::IntegerScalar<Char, char, unsigned char, 4> {
 public:
  Char() {}
  Char(char v) : IntegerScalar(v) {}
  // (high & 0xF) * 16 + (low & 0xF).
  Char(unsigned char low, unsigned char high) : IntegerScalar(low, high) {}
  // Read as a 16-bit integer and truncated ("65" gives 'A'); unreadable gives 0.
  Char(String const& s) { fromString(s); }
  using IntegerScalar::operator=;

  Char operator-() const { return negated(); }
  Char& fromString(String const& s);

  // value = the hexadecimal digit character of n & 0xF ('0'-'9', 'A'-'F').
  Char& fromHex(unsigned char n);
  // 0-15 for a hexadecimal digit of either case, 255 for anything else.
  unsigned char toHex() const;

  // "C" locale classification.
  bool isSpace() const;
  bool isPrint() const;
  bool isCntrl() const;
  bool isUpper() const;
  bool isLower() const;
  bool isAlpha() const;
  bool isDigit() const;
  bool isPunct() const;
  bool isXdigit() const;
  bool isAlnum() const;
  bool isGraph() const;
  Char toLower() const;
  Char toUpper() const;
  // True when value is NUL or occurs in s before its first NUL (never
  // reading past the view).
  bool in(istr s) const;

  // The character as Print writes it ("<LF>", "^A", "\177", ...).
  std::ostream& dump(std::ostream& os) const;
  using ScalarBase::dump;
};

class ZEK_API Byte : public detail::IntegerScalar<Byte, unsigned char, unsigned char, 4> {
 public:
  // A reference to one bit of a Byte; reads as bool, assigns a bool.
  class BitHelper {
   public:
    BitHelper(unsigned char& byte, unsigned char bit) : byte_(byte), bit_(bit) {}
    operator bool() const { return bit_ < 8 && ((byte_ >> bit_) & 1u) != 0; }
    BitHelper& operator=(bool b) {
      if (bit_ < 8) {
        byte_ = static_cast<unsigned char>(byte_ & ~(1u << bit_));
        if (b) byte_ = static_cast<unsigned char>(byte_ | (1u << bit_));
      }
      return *this;
    }
    BitHelper& operator=(BitHelper const& o) { return *this = static_cast<bool>(o); }
    BitHelper(BitHelper const&) = default;

   private:
    unsigned char& byte_;
    unsigned char bit_;
  };

  Byte() {}
  Byte(unsigned char v) : IntegerScalar(v) {}
  Byte(unsigned char low, unsigned char high) : IntegerScalar(low, high) {}
  // Read as an unsigned 16-bit integer and truncated; unreadable gives 0.
  Byte(String const& s) { fromString(s); }
  using IntegerScalar::operator=;

  Byte& fromString(String const& s);

  // Bit i, counted from 0 at the least significant bit.  Bits 8 and above
  // read as false and ignore writes.
  BitHelper operator[](unsigned char i) { return BitHelper(value_, i); }
  bool operator[](unsigned char i) const { return get(i); }
  bool get(unsigned char i) const { return i < 8 && ((value_ >> i) & 1u) != 0; }
  // Clears bit i, then sets it when b is true.
  Byte& set(unsigned char i, bool b) {
    BitHelper(value_, i) = b;
    return *this;
  }
  Byte& reset(unsigned char i) { return set(i, false); }

  // The character as Print writes it.
  std::ostream& dump(std::ostream& os) const;
  using ScalarBase::dump;
};

class ZEK_API Short : public detail::IntegerScalar<Short, std::int16_t, unsigned char, 8> {
 public:
  Short() {}
  Short(std::int16_t v) : IntegerScalar(v) {}
  Short(unsigned char low, unsigned char high) : IntegerScalar(low, high) {}
  Short(String const& s) { fromString(s); }
  using IntegerScalar::operator=;
  Short operator-() const { return negated(); }
};

class ZEK_API Ushort : public detail::IntegerScalar<Ushort, std::uint16_t, unsigned char, 8> {
 public:
  Ushort() {}
  Ushort(std::uint16_t v) : IntegerScalar(v) {}
  Ushort(unsigned char low, unsigned char high) : IntegerScalar(low, high) {}
  Ushort(String const& s) { fromString(s); }
  using IntegerScalar::operator=;
};

class ZEK_API Long : public detail::IntegerScalar<Long, std::int32_t, std::uint16_t, 16> {
 public:
  Long() {}
  Long(std::int32_t v) : IntegerScalar(v) {}
  Long(std::uint16_t low, std::uint16_t high) : IntegerScalar(low, high) {}
  Long(String const& s) { fromString(s); }
  using IntegerScalar::operator=;
  Long operator-() const { return negated(); }
};

class ZEK_API Ulong : public detail::IntegerScalar<Ulong, std::uint32_t, std::uint16_t, 16> {
 public:
  Ulong() {}
  Ulong(std::uint32_t v) : IntegerScalar(v) {}
  Ulong(std::uint16_t low, std::uint16_t high) : IntegerScalar(low, high) {}
  Ulong(String const& s) { fromString(s); }
  using IntegerScalar::operator=;
};

// Longlong and Ulonglong hold long long and unsigned long long (64 bits,
// checked below), the types written for 64-bit fields, so that a long long&
// or long long* can be taken from them.  (std::int64_t is long on this
// platform; it converts to and from them implicitly.)
static_assert(sizeof(long long) == 8 && sizeof(unsigned long long) == 8, "64-bit long long");

class ZEK_API Longlong : public detail::IntegerScalar<Longlong, long long, std::uint32_t, 32> {
 public:
  Longlong() {}
  Longlong(long long v) : IntegerScalar(v) {}
  Longlong(std::uint32_t low, std::uint32_t high) : IntegerScalar(low, high) {}
  Longlong(String const& s) { fromString(s); }
  using IntegerScalar::operator=;
  Longlong operator-() const { return negated(); }
};

class ZEK_API Ulonglong
    : public detail::IntegerScalar<Ulonglong, unsigned long long, std::uint32_t, 32> {
 public:
  Ulonglong() {}
  Ulonglong(unsigned long long v) : IntegerScalar(v) {}
  Ulonglong(std::uint32_t low, std::uint32_t high) : IntegerScalar(low, high) {}
  Ulonglong(String const& s) { fromString(s); }
  using IntegerScalar::operator=;
};

class ZEK_API Float : public detail::ScalarBase<Float, float> {
 public:
  Float() {}
  Float(float v) : ScalarBase(v) {}
  Float(String const& s) { fromString(s); }
  Float& operator=(float v) {
    value_ = v;
    return *this;
  }
  Float operator-() const { return Float(-value_); }
};

class ZEK_API Double : public detail::ScalarBase<Double, double> {
 public:
  Double() {}
  Double(double v) : ScalarBase(v) {}
  Double(String const& s) { fromString(s); }
  Double& operator=(double v) {
    value_ = v;
    return *this;
  }
  Double operator-() const { return Double(-value_); }
};

}  // namespace zek

#endif  // ZEK_BASE_SCALAR_H
