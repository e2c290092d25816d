// Storing the library's value types in a unit and reading them back.
#include "zek/pml/ntv_stl.h"

#include <sstream>
#include <string>

#include "zek/string/codepage.h"

namespace zek {
namespace pml {
namespace ntv {

namespace detail {

// Private stand-in for zek::Base64 until the shared encoder is in the tree:
// the same text (RFC 4648 alphabet, '=' padding, CR LF every 76 characters)
// and the same lenient decoding (foreign characters dropped, '=' ends a
// group's bytes, a short last group counts as zero bits).
struct Base64 {
  static void encode(istr in, String& out) {
    static char const abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (in.empty()) return;
    std::string t;
    unsigned char const* p = reinterpret_cast<unsigned char const*>(in.data());
    unsigned long const n = in.size();
    for (unsigned long i = 0; i < n; i += 3) {
      unsigned int const b0 = p[i];
      unsigned int const b1 = i + 1 < n ? p[i + 1] : 0;
      unsigned int const b2 = i + 2 < n ? p[i + 2] : 0;
      t += abc[b0 >> 2];
      t += abc[((b0 & 3) << 4) | (b1 >> 4)];
      t += i + 1 < n ? abc[((b1 & 15) << 2) | (b2 >> 6)] : '=';
      t += i + 2 < n ? abc[b2 & 63] : '=';
    }
    out.clear();
    for (std::size_t i = 0; i < t.size(); i += 76) {
      if (i != 0) out += "\r\n";
      out.append(t, i, 76);
    }
  }
  static unsigned int value(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned int>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned int>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<unsigned int>(c - '0' + 52);
    if (c == '+') return 62;
    return 63;
  }
  static bool isBase64(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '/' || c == '=';
  }
  static void decode(istr in, Bytes& out) {
    std::string t;
    for (unsigned long i = 0; i < in.size(); ++i)
      if (isBase64(in.data()[i])) t += in.data()[i];
    std::string bytes;
    for (std::size_t i = 0; i < t.size(); i += 4) {
      char const c0 = t[i];
      char const c1 = i + 1 < t.size() ? t[i + 1] : 'A';
      char const c2 = i + 2 < t.size() ? t[i + 2] : 'A';
      char const c3 = i + 3 < t.size() ? t[i + 3] : 'A';
      unsigned int const d0 = value(c0), d1 = value(c1), d2 = value(c2), d3 = value(c3);
      bytes += static_cast<char>(((d0 << 2) | (d1 >> 4)) & 0xFF);
      if (c2 != '=') bytes += static_cast<char>(((d1 << 4) | (d2 >> 2)) & 0xFF);
      if (c3 != '=') bytes += static_cast<char>(((d2 << 6) | d3) & 0xFF);
    }
    out.assign(istr(bytes.data(), bytes.size()));
  }
};

}  // namespace detail

namespace {

using detail::Base64;

// Standard stream extraction of the leaf text as T; false (out unchanged)
// without a leaf, for an empty text or when nothing can be read.
template <class T>
bool readLeaf(Unit const& u, T& out) {
  StringValue const* sv = u.stringValue();
  if (sv == nullptr || sv->data().empty()) return false;
  std::istringstream in(sv->data());
  T tmp{};
  in >> tmp;
  if (in.fail()) return false;
  out = tmp;
  return true;
}

// A wrapper read as its plain value type.
template <class W>
bool readWrapped(Unit const& u, W& v) {
  typename W::value_type tmp{};
  if (!u.Unit::operator>>(tmp)) return false;
  v.value() = tmp;
  return true;
}

}  // namespace

void operator<<(Unit& u, Bit const& v) { u << v.value(); }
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
void operator<<(Unit& u, Time const& v) { u << v.toMicroSeconds(); }

void operator<<(Unit& u, Bytes const& v) {
  String text;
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
  short n = 0;
  if (!readLeaf(u, n)) return false;
  v.value() = n != 0;
  return true;
}

bool operator>>(Unit const& u, Char& v) {
  short n = 0;
  if (!readLeaf(u, n)) return false;
  v.value() = static_cast<char>(n);
  return true;
}

bool operator>>(Unit const& u, Byte& v) {
  unsigned short n = 0;
  if (!readLeaf(u, n)) return false;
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
  bool const ok = readLeaf(u, us);
  v = Time(ok ? us : 0);
  return ok;
}

bool operator>>(Unit const& u, Bytes& v) {
  StringValue const* sv = u.stringValue();
  if (sv == nullptr) return false;
  Base64::decode(istr(sv->data()), v);
  return true;
}

bool operator>>(Unit const& u, wstring& v) {
  StringValue const* sv = u.stringValue();
  if (sv == nullptr) return false;
  ansiToWstring(istr(sv->data()), v);
  return true;
}

}  // namespace ntv
}  // namespace pml
}  // namespace zek
