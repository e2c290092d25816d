// zek/util/split.h - Util, line and field splitting.
#ifndef ZEK_UTIL_SPLIT_H
#define ZEK_UTIL_SPLIT_H

#include <vector>

#include "zek/base/export.h"
#include "zek/string/string.h"

namespace zek {

class ZEK_API Util {
 public:
  // first = s up to its first blank (all of s without one; a newline does
  // not stop it); rest = the text after that blank up to the next newline,
  // without its leading whitespace (empty when there is none).
  static void split(String const& s, String& first, String& rest);
  // Appends to out every piece of s ending at the separator sep (consumed,
  // not kept) or at the end of s; without keepSpaces the leading whitespace
  // of each piece is removed.  An empty s appends nothing, a trailing
  // separator ends the last piece ("a,b," gives a and b), "a,,b" gives an
  // empty middle piece and a lone separator one empty piece.
  static void split(String const& s, std::vector<String>& out, char sep, bool keepSpaces);

 private:
  Util() = delete;
};

}  // namespace zek

#endif  // ZEK_UTIL_SPLIT_H
