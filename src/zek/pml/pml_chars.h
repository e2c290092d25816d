// zek/pml/pml_chars.h - the byte classes of pml text (private to src/zek/pml).
//
//   kPlain    bytes that continue a plain token: everything but the NUL, the
//             three tags ( ) : and the two quotes;
//   kSpecial  the characters that are escaped in quoted text and that make a
//             name or value need quoting: ( ) : * \ ' "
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

}  // namespace detail
}  // namespace pml
}  // namespace zek

#endif  // ZEK_SRC_PML_PML_CHARS_H
