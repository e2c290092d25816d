// Util::split: a command line's first word and the rest; separated pieces.
#include "zek/util/split.h"

#include "../string/ctype_c.h"

namespace zek {
namespace {

// Splits text either into a first word and the rest of its line, or into pieces at a separator.
// Both ways use this helper to drop leading white space, and it stops at end so that it can't run
// into the next piece.
inline std::size_t skipSpace(String const& s, std::size_t i, std::size_t end) {
  while (i < end && ctype_c::isSpace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace

void Util::split(String const& s, String& first, String& rest) {
  std::size_t const blank = s.find(' ');
  if (blank == std::string::npos) {
    first = s;
    rest.clear();
    return;
  }
  // Both parts are built before either output changes, since first or rest may be s itself. "ls
  // -l\nx" gives "ls" and "-l".
  String head(s.substr(0, blank));
  std::size_t end = s.find('\n', blank + 1);
  if (end == std::string::npos) end = s.size();
  std::size_t const from = skipSpace(s, blank + 1, end);
  String tail(s.substr(from, end - from));
  first.swap(head);
  rest.swap(tail);
}

void Util::split(String const& s, std::vector<String>& out, char sep, bool keepSpaces) {
  std::size_t const n = s.size();
  std::size_t pos = 0;
  // Pieces are added to what out already holds. Empty pieces in the middle are kept but a final
  // separator adds none: "a,,b," gives "a", "" and "b".
  while (pos < n) {
    std::size_t end = s.find(sep, pos);
    std::size_t next;
    if (end == std::string::npos) {
      end = n;
      next = n;
    } else {
      next = end + 1;
    }
    std::size_t const from = keepSpaces ? pos : skipSpace(s, pos, end);
    out.push_back(String(s.substr(from, end - from)));
    pos = next;
  }
}

}  // namespace zek
