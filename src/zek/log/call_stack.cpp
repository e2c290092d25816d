// CallStack: the text form (innermost entry first), and the seam through
// which exceptions take the calling thread's stack.
#include "zek/log/call_stack.h"

#include <atomic>
#include <ostream>
#include <string>

#include "../base/seam.h"
#include "call_stack_source.h"

namespace zek {

namespace detail {

namespace {
Seam<CallStackSource> g_source;
}  // namespace

void setCallStackSource(CallStackSource source) noexcept { g_source.set(source); }

CallStack const& currentCallStack() {
  if (CallStackSource const f = g_source.get()) return f();
  static CallStack const* const none = new CallStack;  // never destroyed
  return *none;
}

}  // namespace detail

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

}  // namespace zek
