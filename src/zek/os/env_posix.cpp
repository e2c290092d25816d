// The process environment.
#include "env_posix.h"

#include <stdlib.h>

namespace zek {
namespace os {

bool envGet(char const* name, std::string& out) {
  char const* v = ::getenv(name);
  if (!v) return false;
  out = v;
  return true;
}

}  // namespace os
}  // namespace zek
