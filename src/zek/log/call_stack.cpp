// CallStack: the text form (innermost entry first).
#include "zek/log/call_stack.h"

#include <ostream>
#include <string>

namespace zek {

std::ostream& operator<<(std::ostream& os, CallStack const& s) {
  CallStack::container_type const& st = s.container();
  std::string const separator(s.separator());
  bool innermost = true;
  for (auto it = st.rbegin(); it != st.rend(); ++it) {
    if (innermost) {
      it->prefix(nullptr);
      innermost = false;
    } else {
      it->prefix(separator.c_str());
    }
    os << *it;
  }
  return os;
}

}  // namespace zek
