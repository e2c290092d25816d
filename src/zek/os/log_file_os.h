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

namespace zek {
namespace os {

// Opens name for appending (created with mode 0644).  When the directory of
// name does not exist it is created first, parents included (mode 0755).
// Answers the descriptor, or -errno.
int logFileOpen(char const* name);
void logFileClose(int fd);

// The advisory lock of the whole file (flock): every process that writes
// through the logger takes it around its size check, rotation and writes.
// Blocking; answers 0 or errno.
int logFileLock(int fd);
void logFileUnlock(int fd);

// Whether name still names the file open on fd (same device and inode);
// false when name does not exist.  A file renamed away by another process's
// rotation answers false.
bool logFileIsPath(int fd, char const* name);

// The size of the file open on fd, -1 on error; regular tells whether it is a
// regular file (a device such as /dev/full cannot be truncated or rotated).
long long logFileSize(int fd, bool& regular);

// Writes n bytes; answers the bytes written before the first error (n when
// all went) and sets err to the error (0 when none).  A short write is
// continued; EINTR is retried.
unsigned long logFileWrite(int fd, char const* p, unsigned long n, int& err);

// Cuts the file back to size bytes; answers 0 or errno.
int logFileTruncate(int fd, long long size);

// rename(from, to); answers 0 or errno.
int logFileRename(char const* from, char const* to);

// The text of an errno value, for the logger's reports (async-signal-safe:
// a fixed table, no locale).
char const* logFileErrorText(int err);

// Writes a text to standard error, whole (async-signal-safe).
void logFileStderr(char const* p, unsigned long n);

// Runs fn once at the first fatal signal of the process (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGABRT) on the faulting thread, then hands the
// signal on to the action that was in place before (the default action ends
// the process as before, with the same status).  Installed once; a crash
// handler installed later keeps this one as its previous action and calls
// logFileRunFatalHook itself.
void logFileInstallFatalHook(void (*fn)());
// Runs the hook now if it has not run yet (the crash handler's call).
void logFileRunFatalHook();

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_LOG_FILE_OS_H
