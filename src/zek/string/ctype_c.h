// ctype_c.h - the "C" locale's character classes and case mapping as tables
// of the library's own (private to the library's sources).
//
// The C library's <ctype.h> functions follow the global locale, which any
// program may change with setlocale(); the library's text results must not.
// Bytes 128-255 belong to no class in the C locale and map to themselves.
#ifndef ZEK_SRC_STRING_CTYPE_C_H
#define ZEK_SRC_STRING_CTYPE_C_H

namespace zek {
namespace ctype_c {

enum : unsigned char {
  kSpace = 0x01,
  kPrint = 0x02,
  kCntrl = 0x04,
  kUpper = 0x08,
  kLower = 0x10,
  kDigit = 0x20,
  kPunct = 0x40,
  kXdigit = 0x80
};

struct Table {
  unsigned char cls[256];
  constexpr Table() : cls() {
    for (int c = 0; c < 256; ++c) {
      unsigned char m = 0;
      if (c < 32 || c == 127) m |= kCntrl;
      if (c == ' ' || (c >= 9 && c <= 13)) m |= kSpace;
      if (c >= 32 && c < 127) m |= kPrint;
      if (c >= 'A' && c <= 'Z') m |= kUpper;
      if (c >= 'a' && c <= 'z') m |= kLower;
      if (c >= '0' && c <= '9') m |= kDigit | kXdigit;
      if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) m |= kXdigit;
      if (c > 32 && c < 127 && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') &&
          !(c >= '0' && c <= '9'))
        m |= kPunct;
      cls[c] = m;
    }
  }
};

inline constexpr Table kTable{};

// The C locale's toupper as a table (hot in case-insensitive comparison).
struct UpperTable {
  unsigned char map[256];
  constexpr UpperTable() : map() {
    for (int c = 0; c < 256; ++c)
      map[c] = static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  }
};

inline constexpr UpperTable kUpper256{};

inline bool is(unsigned char c, unsigned char mask) { return (kTable.cls[c] & mask) != 0; }
inline bool isSpace(unsigned char c) { return is(c, kSpace); }
inline bool isDigit(unsigned char c) { return is(c, kDigit); }
inline unsigned char toUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
inline unsigned char toLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace ctype_c
}  // namespace zek

#endif  // ZEK_SRC_STRING_CTYPE_C_H
