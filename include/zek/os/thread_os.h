// zek/os/thread_os.h - operating-system threads for zek::Thread and
// zek::ThreadControl.
//
// A thread handle is an opaque pointer to a record that this layer makes when
// it creates a thread.  The record is shared by the creator's handle and the
// running thread and is freed when both have let it go: the thread when its
// routine has returned, the handle by threadClose.  The record says whether
// the routine has returned (threadIsAlive) and whether the thread was joined,
// so a second join returns at once and closing an unjoined thread detaches it.
//
// currentThreadHandle() is a pseudo handle that always stands for the calling
// thread, whichever thread uses it; it needs no closing.
//
// Ids are the kernel's (gettid, getpid), cached per thread and per process and
// refreshed in the child after fork().
#ifndef ZEK_OS_THREAD_OS_H
#define ZEK_OS_THREAD_OS_H

#include <cstddef>

#include "zek/base/export.h"

// Thread-local storage of the library itself, in the initial-exec model: the
// library is linked into the program (never opened late), so its per-thread
// caches are reached without a call to __tls_get_addr.
#define ZEK_OS_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))
// The same for a trivially constructible slot that other translation units
// reach through an extern declaration: GNU __thread needs no TLS init wrapper,
// so every access is one load relative to the thread pointer.
#define ZEK_OS_THREAD_SLOT __thread __attribute__((tls_model("initial-exec")))

namespace zek {
namespace os {

typedef void* ThreadHandle;

// The calling thread's kernel id (gettid); fits 32 bits.
ZEK_API unsigned int currentThreadId() noexcept;
// The process id (getpid).
unsigned int processId() noexcept;

// The pseudo handle standing for the calling thread.
ThreadHandle currentThreadHandle() noexcept;

// Creates a running thread that calls routine(arg).  stackSize 0 means the
// system default; smaller sizes than the system minimum are raised to it.
// On success answers 0 and sets handle and the new thread's id; otherwise
// answers the error code and sets handle to null.  Exported, with threadJoin,
// only for the tests of HandleWrapper; the library's threads use zek::Thread.
ZEK_API int threadCreate(std::size_t stackSize, void (*routine)(void*), void* arg,
                         ThreadHandle& handle, unsigned int& id) noexcept;

// Waits without limit until the thread's routine has returned and the thread
// has ended.  Answers 0 (also for a thread joined before), EDEADLK for the
// calling thread itself, EINVAL for a null handle, or the error of the wait.
ZEK_API int threadJoin(ThreadHandle handle) noexcept;

// True while the thread's routine has not returned.  The pseudo handle is
// always alive; a null handle is not.
bool threadIsAlive(ThreadHandle handle) noexcept;

// Lets the handle go; an unjoined thread is detached.  Null and the pseudo
// handle are ignored.
ZEK_API void threadClose(ThreadHandle handle) noexcept;

// Milliseconds of the monotonic clock (CLOCK_MONOTONIC), for deadlines that
// must not follow changes of the wall clock.
long long monotonicMilliseconds() noexcept;

// Suspends the caller for the given milliseconds (restarted when a signal
// interrupts the sleep).  0 gives up the rest of the time slice.
void sleepMilliseconds(unsigned long long milliseconds) noexcept;

// Gives the calling thread an alternate signal stack of 128 KiB (with a
// guard page below it) unless it has one, so that a handler asked for with
// SA_ONSTACK - the logger's last write, the crash record - still runs when
// the thread's own stack has overflowed.  Every zek thread gets one before
// its routine runs, the main thread when the library is loaded, and any
// other thread on its first log record.  A stack set by the application is
// left alone.  Ours is taken down when the thread ends and kept for the
// next thread that needs one (up to 16 are kept, the others unmapped); the
// main thread keeps its own for the exit handlers.  After the first call a
// thread pays one thread-local load.  False when the thread has none (the
// mapping failed).
bool ensureAltSignalStack() noexcept;

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_THREAD_OS_H
