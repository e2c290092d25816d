// Direct throws of the thread exception family (see zek/mt/thread_throw.h).
#include "zek/base/exception.h"
#include "zek/mt/thread_throw.h"

namespace zek {
namespace detail {

// Throws one exception type per function, passing on the caller's file, line and function name;
// none of them returns. Only the syscall variant carries an error code, and from Thread::start()
// that code may be 0, when creation reported success but left the handle null.
void throwThreadSyscall(char const* file, unsigned int line, char const* func, int error) {
  throw ThreadSyscallException(file, line, func, error);
}
void throwThreadLocked(char const* file, unsigned int line, char const* func) {
  throw ThreadLockedException(file, line, func);
}
void throwThreadStarted(char const* file, unsigned int line, char const* func) {
  throw ThreadStartedException(file, line, func);
}
void throwThreadNotStarted(char const* file, unsigned int line, char const* func) {
  throw ThreadNotStartedException(file, line, func);
}
void throwDeadlock(char const* file, unsigned int line, char const* func) {
  throw DeadlockException(file, line, func);
}
void throwNullHandle(char const* file, unsigned int line, char const* func) {
  throw NullHandleException(file, line, func);
}

}  // namespace detail
}  // namespace zek
