// Current: order and the text form with its print prefix.
#include "zek/log/current.h"

#include <cstring>
#include <ostream>
#include <string>

#include "zek/string/string_ref.h"

namespace zek {

namespace {

// Unsigned byte-wise comparison of two C strings; null orders first.
int compareText(char const* a, char const* b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return std::strcmp(a, b);  // strcmp compares as unsigned char
}

// Width of the ruled lines of the reports.
constexpr std::size_t kLineWidth = 118;

}  // namespace

bool Current::operator<(Current const& o) const {
  int c = compareText(file_, o.file_);
  if (c != 0) return c < 0;
  if (line_ != o.line_) return line_ < o.line_;
  return compareText(func_, o.func_) < 0;
}

char const* Current::baseName(char const* path) {
  if (!path) return "";
  char const* name = path;
  for (char const* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

std::ostream& operator<<(std::ostream& os, Current const& c) {
  std::string s(c.func() ? c.func() : "");
  if (c.file()) {
    s += '(';
    s += Current::baseName(c.file());
    s += ':';
    s += std::to_string(c.line());
    s += ')';
  }
  istr const prefix = c.prefix();
  if (prefix.empty()) return os << s;
  std::size_t const room = prefix.size() < 119 ? 119 - prefix.size() : 0;
  os.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
  if (s.size() <= room) return os << s;
  os.write(s.data(), static_cast<std::streamsize>(room));
  os << '\n';
  // The rest, right-aligned on a line of blanks and preceded by a blank; a
  // rest longer than the line keeps its last 117 characters.
  char line[kLineWidth];
  StringRef ref(line, kLineWidth);
  ref.fill(' ', kLineWidth);
  ref.right(istr(s.data() + room, s.size() - room));
  return os.write(line, static_cast<std::streamsize>(kLineWidth));
}

}  // namespace zek
