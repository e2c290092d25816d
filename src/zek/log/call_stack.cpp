// CallStack: the text form (innermost entry first) and the dump form.
#include "zek/log/call_stack.h"

#include <ostream>
#include <string>

#include "zek/log/dumper.h"

namespace zek {

std::ostream& operator<<(std::ostream& os, CallStack const& s) {
  CallStack::container_type const& st = s.container();
  std::string const separator(s.separator());
  bool innermost = true;
  // Walks from the back, where the innermost entry sits: a container holding A, B, C prints C, B,
  // A.
  for (auto it = st.rbegin(); it != st.rend(); ++it) {
    if (innermost) {
      // The prefix is set on each entry before it is printed, and the first gets none, so
      // separators stand only between entries.
      it->prefix(nullptr);
      innermost = false;
    } else {
      it->prefix(separator.c_str());
    }
    os << *it;
  }
  return os;
}

dumper& CallStack::dump(dumper& d) const {
  DumpBlock block(d, "zek::CallStack");
  d.field("_v.container()", container_);
  d.field("_v.separator()", separator_);
  return d;
}

dumper& operator<<(dumper& d, CallStack const& s) { return s.dump(d); }

}  // namespace zek
