// traced_stack.h - the calling thread's traced call stack in a framed
// record, from the tracer.
//
// A framed record (an error, a warning, a throw) ends with the calling
// thread's traced call stack.  The tracer writes to the logger, so it sits
// above it and installs the writer of the stack here at load
// (ZEK_SEAM_PROVIDER, ../base/seam.h).  Without a writer (never, once the
// library is loaded) no stack is written, as when there is no tracer.
#ifndef ZEK_LOG_TRACED_STACK_H
#define ZEK_LOG_TRACED_STACK_H

#include <iosfwd>

namespace zek {
namespace detail {

// Writes the calling thread's stack on os, its entries separated by
// separator.
typedef void (*TracedStackWriter)(std::ostream& os, char const* separator);
// Installs the writer (null removes it).
void setTracedStackWriter(TracedStackWriter writer) noexcept;
void writeTracedStack(std::ostream& os, char const* separator);

}  // namespace detail
}  // namespace zek

#endif  // ZEK_LOG_TRACED_STACK_H
