// call_stack_source.h - the calling thread's traced call stack, for the
// exceptions, from the tracer.
//
// Every zek exception copies the calling thread's traced call stack when it
// is made (detail::currentCallStack, zek/log/call_stack.h).  The exceptions
// are part of the core, and the tracer that keeps the stacks sits above the
// logger, so the tracer installs the source here at load
// (ZEK_SEAM_PROVIDER, ../base/seam.h).  Without a source (never, once the
// library is loaded) the stack is empty.
#ifndef ZEK_LOG_CALL_STACK_SOURCE_H
#define ZEK_LOG_CALL_STACK_SOURCE_H

namespace zek {

class CallStack;

namespace detail {

// The calling thread's stack, made when it has none.
typedef CallStack const& (*CallStackSource)();
// Installs the source (null removes it).
void setCallStackSource(CallStackSource source) noexcept;

}  // namespace detail
}  // namespace zek

#endif  // ZEK_LOG_CALL_STACK_SOURCE_H
