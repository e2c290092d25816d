// Scalar wrappers: text reading and writing in the "C" locale.
#include "zek/base/scalar.h"

#include <charconv>
#include <locale>
#include <ostream>
#include <sstream>

#include "zek/util/util_func.h"

namespace zek {
namespace detail {

namespace {

// Standard stream extraction of one number, independent of the global locale.
template <class T>
bool readNumber(String const& s, T& v) {
  std::istringstream is(s);
  is.imbue(std::locale::classic());
  // Extraction goes into a temporary because a failed read stores zero or a limit value in its
  // target; v must keep its old value then.
  T tmp;
  is >> tmp;
  // Only the start of the text has to be a number: "12abc" reads as 12, since what follows is not
  // checked. A number outside T's range fails, such as "70000" for a short.
  if (is.fail()) return false;
  v = tmp;
  return true;
}

// The stream's default precision of six significant digits applies, so 3.14159265 becomes
// "3.14159" and the text need not read back to the same value.
template <class T>
String floatText(T v) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << v;
  return String(os.str());
}

template <class T>
String integerText(T v) {
  // The longest 64-bit texts, such as "-9223372036854775808", take 20 characters, so the
  // conversion cannot run out of room and r.ec needs no check. to_chars writes no NUL; the length
  // comes from r.ptr.
  char buf[24];
  std::to_chars_result const r = std::to_chars(buf, buf + sizeof buf, v);
  return String(std::string(buf, static_cast<std::size_t>(r.ptr - buf)));
}

}  // namespace

bool scalarRead(String const& s, short& v) { return readNumber(s, v); }
bool scalarRead(String const& s, unsigned short& v) { return readNumber(s, v); }
bool scalarRead(String const& s, int& v) { return readNumber(s, v); }
bool scalarRead(String const& s, unsigned int& v) { return readNumber(s, v); }
bool scalarRead(String const& s, long long& v) { return readNumber(s, v); }
bool scalarRead(String const& s, unsigned long long& v) { return readNumber(s, v); }
bool scalarRead(String const& s, float& v) { return readNumber(s, v); }
bool scalarRead(String const& s, double& v) { return readNumber(s, v); }

String scalarText(long long v) { return integerText(v); }
String scalarText(unsigned long long v) { return integerText(v); }
String scalarText(float v) { return floatText(v); }
String scalarText(double v) { return floatText(v); }

// These write straight to the caller's stream, so its flags, width and locale apply, unlike in
// scalarText: after std::hex, 255 comes out as ff.
std::ostream& scalarWrite(std::ostream& os, long long v) { return os << v; }
std::ostream& scalarWrite(std::ostream& os, unsigned long long v) { return os << v; }
std::ostream& scalarWrite(std::ostream& os, float v) { return os << v; }
std::ostream& scalarWrite(std::ostream& os, double v) { return os << v; }

}  // namespace detail

Bit& Bit::fromString(String const& s) {
  if (!s.empty()) {
    short n = 0;
    // Text that is not a number in short's range gives false, and that includes the word "true";
    // "2" gives true. Empty text leaves the value alone.
    value_ = detail::scalarRead(s, n) && n != 0;
  }
  return *this;
}

std::ostream& Bit::dump(std::ostream& os) const { return os << (value_ ? "true" : "false"); }

Char& Char::fromString(String const& s) {
  if (!s.empty()) {
    // The text is a character code, not a character: "65" gives 'A', while "A" fails to read and
    // gives NUL. Reading into a char would take the first character instead.
    short n = 0;
    value_ = detail::scalarRead(s, n) ? static_cast<char>(n) : '\0';
  }
  return *this;
}

Char& Char::fromHex(unsigned char n) {
  value_ = HexToChar(n);
  return *this;
}

unsigned char Char::toHex() const { return HexFromChar(value_); }

bool Char::isSpace() const { return CharIsSpace(value_); }
bool Char::isPrint() const { return CharIsPrint(value_); }
bool Char::isCntrl() const { return CharIsCntrl(value_); }
bool Char::isUpper() const { return CharIsUpper(value_); }
bool Char::isLower() const { return CharIsLower(value_); }
bool Char::isAlpha() const { return CharIsAlpha(value_); }
bool Char::isDigit() const { return CharIsDigit(value_); }
bool Char::isPunct() const { return CharIsPunct(value_); }
bool Char::isXdigit() const { return CharIsXdigit(value_); }
bool Char::isAlnum() const { return CharIsAlnum(value_); }
bool Char::isGraph() const { return CharIsGraph(value_); }
Char Char::toLower() const { return Char(CharToLower(value_)); }
Char Char::toUpper() const { return Char(CharToUpper(value_)); }

bool Char::in(istr s) const {
  // NUL counts as a member of every set, even a null view, much as strchr finds the terminator.
  if (value_ == '\0') return true;
  if (!s.data()) return false;
  // The set ends at its first NUL, so characters behind an embedded one never match.
  for (unsigned long i = 0; i < s.size() && s[i] != '\0'; ++i)
    if (s[i] == value_) return true;
  return false;
}

std::ostream& Char::dump(std::ostream& os) const { return Print(os, value_); }

Byte& Byte::fromString(String const& s) {
  if (!s.empty()) {
    unsigned short n = 0;
    // Codes above 255 keep their low eight bits: "300" gives 44.
    value_ = detail::scalarRead(s, n) ? static_cast<unsigned char>(n) : 0;
  }
  return *this;
}

std::ostream& Byte::dump(std::ostream& os) const { return Print(os, static_cast<char>(value_)); }

}  // namespace zek
