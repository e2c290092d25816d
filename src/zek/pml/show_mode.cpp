// The printed names of the show modes and patterns.
#include "zek/pml/show_mode.h"

namespace zek {
namespace pml {

// Gives show modes and show patterns a printable form, which the stream operators write out; a
// mode maps to one fixed string, with a fallback for unknown values.
char const* showModeName(ShowMode const& m) {
  switch (m.get()) {
    case ShowMode::COMPACT:
      return "COMPACT";
    case ShowMode::SIMPLE:
      return "SIMPLE";
    case ShowMode::MIXED:
      return "MIXED";
    case ShowMode::FORMATTED:
      return "FORMATTED";
    default:
      return "<UnknownShowMode>";
  }
}

// Joins the names in fixed order with single spaces, so path and value give "PATH VALUE". Nonzero
// data for which no test holds gives an empty string.
std::string showPatternName(ShowPattern const& p) {
  if (p.data() == 0) return "NONE";
  std::string s;
  auto add = [&s](char const* n) {
    if (!s.empty()) s += ' ';
    s += n;
  };
  if (p.show_path()) add("PATH");
  if (p.show_name()) add("NAME");
  if (p.show_type()) add("TYPE");
  if (p.show_value()) add("VALUE");
  return s;
}

std::ostream& operator<<(std::ostream& os, ShowMode const& m) { return os << showModeName(m); }
std::ostream& operator<<(std::ostream& os, ShowPattern const& p) {
  return os << showPatternName(p);
}

}  // namespace pml
}  // namespace zek
