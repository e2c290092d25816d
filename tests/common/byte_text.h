// Byte strings in tests: built from a list of values, shown as hex pairs.
#ifndef ZEK_TESTS_COMMON_BYTE_TEXT_H
#define ZEK_TESTS_COMMON_BYTE_TEXT_H

#include <initializer_list>
#include <string>

#include "zek/string/istr.h"

namespace zek {
namespace testing {

// "01 02 FF": every byte as two upper-case digits, one blank between, no cut.
inline std::string hex(istr s) {
  static char const d[] = "0123456789ABCDEF";
  std::string r;
  for (unsigned long i = 0; i < s.size(); ++i) {
    unsigned char const c = static_cast<unsigned char>(s[i]);
    if (i) r += ' ';
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}

inline std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

}  // namespace testing
}  // namespace zek

#endif  // ZEK_TESTS_COMMON_BYTE_TEXT_H
