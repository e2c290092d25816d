// zek/string/length_diff.h - the comparison result of two lengths (private).
//
// The one form of "a - b" that the comparisons of the views and of the
// bounded text functions answer when one text is a prefix of the other.
#ifndef ZEK_SRC_STRING_LENGTH_DIFF_H
#define ZEK_SRC_STRING_LENGTH_DIFF_H

#include <climits>

namespace zek {
namespace detail {

// a - b as an int that keeps its sign for any sizes: a difference beyond
// INT_MAX is answered as INT_MAX or -INT_MAX.
inline int lengthDiff(unsigned long a, unsigned long b) {
  if (a >= b) {
    unsigned long const d = a - b;
    return d > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(d);
  }
  unsigned long const d = b - a;
  return d > static_cast<unsigned long>(INT_MAX) ? -INT_MAX : -static_cast<int>(d);
}

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_STRING_LENGTH_DIFF_H
