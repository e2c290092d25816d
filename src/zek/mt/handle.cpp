// Type names for the site names of the handle and singleton templates, and
// the last release of a Shared object.
#include "zek/mt/type_name.h"

#include "zek/mlc/tracked.h"
#include "zek/mt/shared.h"

#include <cstring>

namespace zek {
namespace detail {

std::string typeNameFromSignature(char const* prettyFunction) {
  if (!prettyFunction) return std::string();
  std::string const s(prettyFunction);
  // g++: "[with T = X]" or "[with T = X; ...]"; clang: "[T = X]".
  std::size_t pos = s.find("[with T = ");
  std::size_t start;
  if (pos != std::string::npos) {
    start = pos + 10;
  } else {
    pos = s.find("[T = ");
    if (pos == std::string::npos) return s;
    start = pos + 5;
  }
  // The type ends at the closing bracket or at the ';' of a further
  // parameter, counting template brackets so that "A<B; C>" stays whole.
  int depth = 0;
  std::size_t end = start;
  for (; end < s.size(); ++end) {
    char const c = s[end];
    if (c == '<' || c == '(' || c == '[') {
      ++depth;
    } else if (c == '>' || c == ')') {
      --depth;
    } else if (c == ']') {
      if (depth == 0) break;
      --depth;
    } else if (c == ';' && depth == 0) {
      break;
    }
  }
  return s.substr(start, end - start);
}

}  // namespace detail
}  // namespace zek

namespace zek {

void Shared::lastRelease() {
  if (noDelete_.load(std::memory_order_acquire)) return;
  noDelete_.store(true, std::memory_order_relaxed);
  ZEK_DELETE_AT("zek::Shared::__decRef", this);
}

}  // namespace zek
