// Storing the library's value types in a unit and reading them back.
#include "zek/pml/ntv_stl.h"

#include <sstream>
#include <string>

#include "ntv_read.h"
#include "zek/string/codepage.h"
#include "zek/util/base64.h"

namespace zek {
namespace pml {
namespace ntv {

namespace {

// A wrapper read as its plain value type.
template <class W>
bool readWrapped(Unit const& u, W& v) {
  // The value goes through a temporary, so v keeps its old value when the read fails. The
  // qualified call picks the member operator of Unit, not the free operators of this namespace.
  typename W::value_type tmp{};
  if (!u.Unit::operator>>(tmp)) return false;
  v.value() = tmp;
  return true;
}

}  // namespace

void operator<<(Unit& u, Bit const& v) { u << v.value(); }
// Widened to int so that a number is stored, not a character: 'A' goes in as 65, and the reader
// below takes a number back.
void operator<<(Unit& u, Char const& v) { u << static_cast<int>(v.value()); }
void operator<<(Unit& u, Byte const& v) { u << static_cast<unsigned int>(v.value()); }
void operator<<(Unit& u, Short const& v) { u << v.value(); }
void operator<<(Unit& u, Ushort const& v) { u << v.value(); }
void operator<<(Unit& u, Long const& v) { u << v.value(); }
void operator<<(Unit& u, Ulong const& v) { u << v.value(); }
void operator<<(Unit& u, Longlong const& v) { u << v.value(); }
void operator<<(Unit& u, Ulonglong const& v) { u << v.value(); }
void operator<<(Unit& u, Float const& v) { u << v.value(); }
void operator<<(Unit& u, Double const& v) { u << v.value(); }
// The unit holds a plain count of microseconds, which the Time reader passes back to the
// constructor.
void operator<<(Unit& u, Time const& v) { u << v.toMicroSeconds(); }

void operator<<(Unit& u, Bytes const& v) {
  String text;
  // The size is passed along, so zero bytes inside the data do not end it.
  Base64::encode(istr(reinterpret_cast<char const*>(v.data()), v.size()), text);
  u.setValue(istr(text));
  u.type(istr("base64"));
}

void operator<<(Unit& u, iwstr v) {
  String text;
  wstringToAnsi(v, text);
  u.setValue(istr(text));
}
void operator<<(Unit& u, wstring const& v) { u << iwstr(v); }
void operator<<(Unit& u, unsigned short const* v) { u << iwstr(v); }

bool operator>>(Unit const& u, Bit& v) {
  // Read as a number: 0 gives false, 2 or -1 gives true, and a word such as yes fails and leaves v
  // alone.
  short n = 0;
  if (!detail::readLeaf<decltype(n)>(u, n)) return false;
  v.value() = n != 0;
  return true;
}

bool operator>>(Unit const& u, Char& v) {
  // Extracting straight into a char would take just the '6' of "65".
  short n = 0;
  if (!detail::readLeaf<decltype(n)>(u, n)) return false;
  v.value() = static_cast<char>(n);
  return true;
}

bool operator>>(Unit const& u, Byte& v) {
  unsigned short n = 0;
  if (!detail::readLeaf<decltype(n)>(u, n)) return false;
  // Only the low eight bits are kept: 300 becomes 44.
  v.value() = static_cast<unsigned char>(n);
  return true;
}

bool operator>>(Unit const& u, Short& v) { return readWrapped(u, v); }
bool operator>>(Unit const& u, Ushort& v) { return readWrapped(u, v); }
bool operator>>(Unit const& u, Long& v) { return readWrapped(u, v); }
bool operator>>(Unit const& u, Ulong& v) { return readWrapped(u, v); }
bool operator>>(Unit const& u, Longlong& v) { return readWrapped(u, v); }
bool operator>>(Unit const& u, Ulonglong& v) { return readWrapped(u, v); }
bool operator>>(Unit const& u, Float& v) { return readWrapped(u, v); }
bool operator>>(Unit const& u, Double& v) { return readWrapped(u, v); }

bool operator>>(Unit const& u, Time& v) {
  long long us = 0;
  bool const ok = detail::readLeaf<long long>(u, us);
  // Unlike the readers above, a failed read still writes v, setting it to time zero.
  v = Time(ok ? us : 0);
  return ok;
}

bool operator>>(Unit const& u, Bytes& v) {
  StringValue const* sv = u.stringValue();
  if (sv == nullptr) return false;
  // The unit's type is not consulted; true tells that a leaf was there, even an empty one.
  Base64::decode(istr(sv->data()), v);
  return true;
}

bool operator>>(Unit const& u, wstring& v) {
  StringValue const* sv = u.stringValue();
  if (sv == nullptr) return false;
  // The reverse of the conversion made on storing; v is untouched when the unit has no leaf.
  ansiToWstring(istr(sv->data()), v);
  return true;
}

}  // namespace ntv
}  // namespace pml
}  // namespace zek
