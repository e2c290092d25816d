// zek/pml/pml_chars.h - the byte classes of pml text (private to src/zek/pml).
//
//   kPlain    bytes that continue a plain token: everything but the NUL, the
//             three tags ( ) : and the two quotes;
//   kSpecial  the characters that are escaped in quoted text and that make a
//             name or value need quoting: ( ) : * \ ' "
//
//   lineColumnAt  the place of an error in a text held in memory.
//
// One copy for the lexer, the pull reader and the writers, so that what one
// writes is what the others read.
#ifndef ZEK_SRC_PML_PML_CHARS_H
#define ZEK_SRC_PML_PML_CHARS_H

namespace zek {
namespace pml {
namespace detail {

struct PlainTable {
  bool at[256];
  constexpr PlainTable() : at() {
    for (int i = 0; i < 256; ++i) at[i] = true;
    at[0] = at[static_cast<unsigned char>(':')] = at[static_cast<unsigned char>('(')] = false;
    at[static_cast<unsigned char>(')')] = at[static_cast<unsigned char>('\'')] = false;
    at[static_cast<unsigned char>('"')] = false;
  }
};
inline constexpr PlainTable kPlain;

struct SpecialTable {
  bool at[256];
  constexpr SpecialTable() : at() {
    at[static_cast<unsigned char>('(')] = at[static_cast<unsigned char>(')')] = true;
    at[static_cast<unsigned char>(':')] = at[static_cast<unsigned char>('*')] = true;
    at[static_cast<unsigned char>('\\')] = at[static_cast<unsigned char>('\'')] = true;
    at[static_cast<unsigned char>('"')] = true;
  }
};
inline constexpr SpecialTable kSpecial;

// Line and column (both from 1) of p in a text that starts at start; a
// column counts bytes.  For error places only: it walks the text up to p.
inline void lineColumnAt(char const* start, char const* p, unsigned long& line,
                         unsigned long& column) {
  line = column = 1;
  if (start == nullptr || p < start) return;
  for (char const* q = start; q < p; ++q) {
    if (*q == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

}  // namespace detail
}  // namespace pml
}  // namespace zek

#endif  // ZEK_SRC_PML_PML_CHARS_H
