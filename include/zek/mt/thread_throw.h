// zek/mt/thread_throw.h - out-of-line direct throws of the thread exception
// family, for the inline code of the lock and thread headers.
//
// Each builds the exception with the given site and throws it without a
// record (the direct-throw convention of the Exception family).  Keeping the
// throw out of line keeps the fast paths of the locks small and lets those
// headers do without zek/base/exception.h.
//
// Code: src/zek/mt/threadexception.cpp.
#ifndef ZEK_MT_THREAD_THROW_H
#define ZEK_MT_THREAD_THROW_H

#include "zek/base/export.h"

namespace zek {
namespace detail {

// ThreadSyscallException carrying the operating system's error code.
[[noreturn]] ZEK_API void throwThreadSyscall(char const* file, unsigned int line, char const* func,
                                             int error);
[[noreturn]] ZEK_API void throwThreadLocked(char const* file, unsigned int line, char const* func);
[[noreturn]] void throwThreadStarted(char const* file, unsigned int line, char const* func);
[[noreturn]] void throwThreadNotStarted(char const* file, unsigned int line, char const* func);
[[noreturn]] void throwDeadlock(char const* file, unsigned int line, char const* func);
[[noreturn]] void throwNullHandle(char const* file, unsigned int line, char const* func);

}  // namespace detail
}  // namespace zek

#endif  // ZEK_MT_THREAD_THROW_H
