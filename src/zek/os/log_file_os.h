// zek/os/log_file_os.h - the platform half of the logger's write-out (private).
//
// The logger writes its caches through these plain system calls so that the
// same code serves the normal write-out, the write at process exit and the
// write from a fatal-signal handler: nothing here allocates or takes a lock
// of the process (the advisory file lock is the kernel's, on the file).
//
// Errors are answered as errno values (0 for success); the callers keep the
// first one for their report.
#ifndef ZEK_OS_LOG_FILE_OS_H
#define ZEK_OS_LOG_FILE_OS_H

#include <signal.h>

#include <atomic>

namespace zek {
namespace os {

// Opens name for appending (created with mode 0644).  When the directory of
// name does not exist it is created first, parents included (mode 0755).
// Only a regular file is taken, or one of the devices that stand in for one
// and never block: /dev/stdout, /dev/stderr, and the null, zero and full
// devices under any name.  Anything else (a FIFO with or without a reader, a
// socket, a terminal, a disk) answers -kLogFileNotRegular: the open itself
// never waits (O_NONBLOCK), so a FIFO without a reader cannot hold the
// writing thread for good.  Answers the descriptor, or -errno.
int logFileOpen(char const* name);
// The error of a path that is not a regular file (beyond every errno value).
enum { kLogFileNotRegular = 0x10000 };
void logFileClose(int fd);

// The advisory lock of the whole file (flock): every process that writes
// through the logger takes it around its size check, rotation and writes.
// Blocking; answers 0 or errno.
int logFileLock(int fd);
void logFileUnlock(int fd);

// Whether name still names the file open on fd (same device and inode);
// false when name does not exist.  A file renamed away by another process's
// rotation answers false.  A device (not a regular file) always answers
// true.  The same calls give the file's size (0 for a device or when fstat
// fails) and whether it is a regular file (a device such as /dev/full
// cannot be truncated or rotated): one fstat and one stat per check.
bool logFileAt(int fd, char const* name, long long& size, bool& regular);

// Writes n bytes; answers the bytes written before the first error (n when
// all went) and sets err to the error (0 when none).  A short write is
// continued; EINTR is retried.
unsigned long logFileWrite(int fd, char const* p, unsigned long n, int& err);

// Cuts the file back to size bytes; answers 0 or errno.
int logFileTruncate(int fd, long long size);

// The rotation's rename: from replaces to.  A regular file at to is opened
// and unlinked first, and its descriptor handed back in released (-1 when
// there was none), so that the release of the old file - dropping its
// pages and freeing its blocks, milliseconds for a 10 MiB backup, and on
// ext4 a rename over an existing file also starts the write-back of the
// renamed one - happens when released is closed, not inside the rename.
// Between the unlink and the rename (under the writer's file lock) to does
// not exist.  When to cannot be unlinked it is replaced by the plain
// rename.  Answers 0 or errno of the rename.
int logFileRotate(char const* from, char const* to, int& released);
// The rotation of a log file as the logger makes it: logFileRotate, with
// its failures told once.  The first failure for from writes on standard
// error "zek logger: rename log file to TO failure: (E) TEXT; FROM grows
// past its size limit until the rename works (tried again once a second)";
// for a second after it a call does nothing and answers -1 (released -1),
// so a file that cannot be rotated costs one rename a second, not one per
// record; the first rename that works again writes "zek logger: rename log
// file to TO works again".  Answers 0, -1, or errno of the failed rename.
// The state is kept per name in a small table of atomics
// (async-signal-safe).
int logFileRotateReported(char const* from, char const* to, int& released);
// The older backups of a rotation that keeps n > 1 of them: name + ".k" is
// renamed to name + ".k+1" for k = n-1 down to 1 (a missing one is passed
// over), the one at name + ".n" replaced as logFileRotate replaces its
// target (its descriptor handed back in released, -1 when there was none).
// Afterwards name + ".1" does not exist unless a rename failed.  For the
// caller that holds the file's lock; async-signal-safe.
void logFileShiftBackups(char const* name, unsigned n, int& released);
// Closes fd on a short-lived helper thread, so that the caller does not
// wait for the release of a large unlinked file; closes it at once when no
// thread can be started.  Not for a signal handler (close fd there).
void logFileCloseLater(int fd);

// The text of an errno value, for the logger's reports (async-signal-safe:
// a fixed table, no locale).
char const* logFileErrorText(int err);

// Writes a text to standard error, whole (async-signal-safe).
void logFileStderr(char const* p, unsigned long n);

// Runs fn once at the first fatal signal of the process (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGABRT) on the faulting thread, then hands the
// signal on to the action that was in place before (the default action ends
// the process as before, with the same status).  SIGTERM, SIGHUP, SIGINT
// and SIGXFSZ are handled the same way (fn, then the default action again,
// so the exit status still tells the signal) where their default action is
// in place when the hook is installed; a handler of the application (or
// SIG_IGN) is left alone.  Installed once; a crash
// handler installed later keeps this one as its previous action and calls
// logFileRunFatalHook itself.
void logFileInstallFatalHook(void (*fn)());
// Runs the hook now if it has not run yet (the crash handler's call).
void logFileRunFatalHook();

// A fatal signal sent from outside the process (kill by another process:
// no fault of the instruction, not the process's own abort or raise) that
// interrupts a thread holding one of the logger's locks would find that
// lock held by the very thread that must write the caches.  Such a signal
// is passed on instead of handled there:
//   - logFileInstallBusyCheck: busy answers whether the calling thread holds
//     a lock that the write at a fatal signal takes (async-signal-safe);
//   - logFileDeferSentSignal, called first by every fatal-signal handler:
//     when the signal was sent from outside and busy() is true, it blocks
//     the signal in the interrupted thread (in the context the handler
//     returns to), sends it to the process again, so that another thread
//     takes it, and answers true: the handler returns at once and the
//     thread finishes its work under the lock;
//   - logFileLockReleased, called by the logger's locks when they are given
//     back while a signal waits so (*deferred, set here): once the
//     calling thread that put it off holds none of those locks it unblocks
//     the signal, which the kernel then delivers to it unless another
//     thread took it already.  So a process with no other thread to take
//     the signal still ends by it.
void logFileInstallBusyCheck(bool (*busy)(), std::atomic<bool>* deferred);
bool logFileDeferSentSignal(int sig, siginfo_t const* si, void* ctx);
void logFileLockReleased();
// At exit: when a signal was put off so, the process must still end by it,
// not by the exit: lets it in on the calling thread and waits (at most 5 s)
// for the thread handling it to end the process, then ends it by the
// signal's default action itself.  Nothing when no signal was put off.
void logFileAwaitDeferred();

// Runs prepare in the thread that calls fork() just before the process is
// copied, and parent or child (in the new process, its only thread) just
// after.  For locks that another thread may hold at the moment of the copy.
void logFileInstallForkHooks(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_LOG_FILE_OS_H
