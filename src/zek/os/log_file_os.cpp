// The logger's file calls and its fatal-signal hook.  See log_file_os.h.
//
// Everything here but logFileCloseLater is async-signal-safe: raw system
// calls, buffers on the stack, no allocation, no locks of the process.
#include "log_file_os.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "time_os.h"

namespace zek {
namespace os {

namespace {

// Gives the logger its file access through raw system calls and runs a last write-out when a fatal
// signal arrives. A descriptor from logFileOpen is meant to be locked, checked with logFileAt,
// written or rotated, then unlocked, with failures handed back as errno values. Rotation hands the
// replaced file's descriptor to the caller, who can close it through logFileCloseLater. The signal
// half keeps process-wide state: logFileInstallFatalHook stores the hook and the earlier actions,
// and onFatal runs the hook through logFileRunFatalHook before it gives the signal to the earlier
// action.
std::size_t textLength(char const* s) {
  std::size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Creates every missing directory on the way to the file name (the last
// component is the file itself).
void makeParents(char const* name) {
  char path[4096];
  std::size_t const n = textLength(name);
  // A name that does not fit the stack buffer creates nothing; the second open in logFileOpen then
  // reports the error.
  if (n == 0 || n >= sizeof path) return;
  std::memcpy(path, name, n + 1);
  // Starts at 1 so that a leading '/' is not cut to an empty path: "/var/log/a.log" makes "/var",
  // then "/var/log".
  for (std::size_t i = 1; i < n; ++i) {
    if (path[i] != '/') continue;
    path[i] = '\0';
    // EEXIST is the normal case for the upper directories and must not stop the walk.
    if (::mkdir(path, 0755) != 0 && errno != EEXIST) {
      path[i] = '/';
      return;
    }
    path[i] = '/';
  }
}

}  // namespace

namespace {

bool sameText(char const* a, char const* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The devices a log path may name besides a regular file.
bool standsInForAFile(char const* name, struct stat const& st) {
  if (sameText(name, "/dev/stdout") || sameText(name, "/dev/stderr")) return true;
  if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != 1) return false;
  unsigned const minorNumber = minor(st.st_rdev);
  return minorNumber == 3 || minorNumber == 5 || minorNumber == 7;  // null, zero, full
}

}  // namespace

int logFileOpen(char const* name) {
  if (!name || !*name) return -ENOENT;
  int const flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
  int fd = ::open(name, flags, 0644);
  if (fd < 0 && errno == ENOENT) {
    makeParents(name);
    fd = ::open(name, flags, 0644);
  }
  if (fd < 0) {
    int const err = errno;
    // A FIFO without a reader (ENXIO) is refused as any FIFO is.
    struct stat st;
    if (err == ENXIO && ::stat(name, &st) == 0 && !S_ISREG(st.st_mode)) return -kLogFileNotRegular;
    return -err;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int const err = errno;
    ::close(fd);
    return -err;
  }
  if (!S_ISREG(st.st_mode) && !standsInForAFile(name, st)) {
    ::close(fd);
    return -kLogFileNotRegular;
  }
  // Writes block as usual (a pipe behind /dev/stdout that is full waits for
  // its reader, as every write to standard output does).
  if (!S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, O_APPEND);
  return fd;
}

void logFileClose(int fd) {
  if (fd >= 0) ::close(fd);
}

int logFileLock(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void logFileUnlock(int fd) { ::flock(fd, LOCK_UN); }

bool logFileAt(int fd, char const* name, long long& size, bool& regular) {
  struct stat a, b;
  size = 0;
  regular = false;
  if (::fstat(fd, &a) != 0) return false;
  if (!S_ISREG(a.st_mode)) return true;  // a device is never rotated
  regular = true;
  size = static_cast<long long>(a.st_size);
  // Taken after the fstat, so size and regular are already filled in when name has gone.
  if (::stat(name, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

unsigned long logFileWrite(int fd, char const* p, unsigned long n, int& err) {
  err = 0;
  unsigned long done = 0;
  while (done < n) {
    ssize_t const w = ::write(fd, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    // A write that takes nothing would repeat forever, so it ends the loop as a full device.
    if (w == 0) {
      err = ENOSPC;
      break;
    }
    done += static_cast<unsigned long>(w);
  }
  return done;
}

int logFileTruncate(int fd, long long size) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int logFileRotate(char const* from, char const* to, int& released) {
  released = -1;
  // O_NOFOLLOW refuses a symbolic link at to, and O_NONBLOCK keeps the open from hanging on a FIFO
  // without a writer.
  int const old = ::open(to, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (old >= 0) {
    struct stat st;
    if (::fstat(old, &st) == 0 && S_ISREG(st.st_mode) && ::unlink(to) == 0) {
      // The open descriptor keeps the unlinked inode alive until the caller closes it.
      released = old;
    } else {
      ::close(old);
    }
  }
  return ::rename(from, to) == 0 ? 0 : errno;
}

namespace {
// name + "." + k in buf (cut short rather than overrun; a name that does
// not fit is never a file the logger opened, its limit being PATH_MAX).
void backupName(char* buf, std::size_t size, char const* name, unsigned k) {
  std::size_t n = 0;
  for (char const* s = name; *s && n + 12 < size; ++s) buf[n++] = *s;
  buf[n++] = '.';
  char d[12];
  int m = 0;
  do {
    d[m++] = static_cast<char>('0' + k % 10);
    k /= 10;
  } while (k);
  while (m) buf[n++] = d[--m];
  buf[n] = '\0';
}
}  // namespace

void logFileShiftBackups(char const* name, unsigned n, int& released) {
  released = -1;
  char from[4096 + 16], to[4096 + 16];
  for (unsigned k = n - 1; k >= 1; --k) {
    backupName(from, sizeof from, name, k);
    backupName(to, sizeof to, name, k + 1);
    struct stat st;
    if (::lstat(from, &st) != 0) continue;  // no ".k" yet: nothing moves up to ".k+1"
    if (k == n - 1) {
      logFileRotate(from, to, released);
    } else {
      ::rename(from, to);
    }
  }
}

namespace {

// The rotation failures by file name (a 64-bit hash of it).  A slot is
// taken at a name's first failure and given back when its rename works
// again; with every slot taken a failure is reported and retried each time,
// as before.
struct RotationSlot {
  std::atomic<std::uint64_t> key{0};
  std::atomic<long long> retryAt{0};  // monotonic milliseconds
};
RotationSlot g_rotation[32];

std::uint64_t nameKey(char const* s) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (; s && *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ull;
  return h ? h : 1;
}

RotationSlot* rotationSlot(std::uint64_t key) {
  for (RotationSlot& r : g_rotation)
    if (r.key.load(std::memory_order_acquire) == key) return &r;
  return nullptr;
}

long long monotonicMillis() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Appends to a fixed buffer, cut short rather than overrun.
struct Line {
  char b[2 * 4096 + 512];
  std::size_t n = 0;
  Line& operator<<(char const* s) {
    while (s && *s && n < sizeof b) b[n++] = *s++;
    return *this;
  }
  Line& operator<<(int v) {
    char d[16];
    int k = 0;
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do {
      d[k++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0 && n < sizeof b) b[n++] = '-';
    while (k && n < sizeof b) b[n++] = d[--k];
    return *this;
  }
};

}  // namespace

int logFileRotateReported(char const* from, char const* to, int& released) {
  released = -1;
  std::uint64_t const key = nameKey(from);
  RotationSlot* slot = rotationSlot(key);
  long long const now = monotonicMillis();
  if (slot && now < slot->retryAt.load(std::memory_order_relaxed)) return -1;
  int const err = logFileRotate(from, to, released);
  if (err == 0) {
    std::uint64_t expected = key;
    if (slot && slot->key.compare_exchange_strong(expected, 0)) {
      Line m;
      m << "zek logger: rename log file to " << to << " works again\n";
      logFileStderr(m.b, m.n);
    }
    return 0;
  }
  if (!slot) {
    for (RotationSlot& r : g_rotation) {
      std::uint64_t expected = 0;
      if (r.key.compare_exchange_strong(expected, key)) {
        slot = &r;
        break;
      }
      if (expected == key) return err;  // another thread took it and reported
    }
    Line m;
    m << "zek logger: rename log file to " << to << " failure: (" << err << ") "
      << logFileErrorText(err) << "; " << from
      << " grows past its size limit until the rename works (tried again once a second)\n";
    logFileStderr(m.b, m.n);
  }
  if (slot) slot->retryAt.store(now + 1000, std::memory_order_relaxed);
  return err;
}

namespace {
// The descriptor travels inside the pointer value, so no memory has to be allocated or freed for
// the argument.
void* closeRoutine(void* arg) {
  ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(arg)));
  return nullptr;
}
}  // namespace

void logFileCloseLater(int fd) {
  if (fd < 0) return;
  pthread_attr_t attr;
  pthread_t t;
  bool started = false;
  // Detached, because nobody joins the helper; started stays false when any step fails, and the
  // caller's thread closes fd itself.
  if (::pthread_attr_init(&attr) == 0) {
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, 64 * 1024);
    started = ::pthread_create(&t, &attr, &closeRoutine,
                               reinterpret_cast<void*>(static_cast<std::intptr_t>(fd))) == 0;
    ::pthread_attr_destroy(&attr);
  }
  if (!started) ::close(fd);
}

char const* logFileErrorText(int err) {
  switch (err) {
    case 0:
      return "no error";
    case ENOSPC:
      return "no space left on device";
    case EFBIG:
      return "file too large";
    case EDQUOT:
      return "disk quota exceeded";
    case EACCES:
      return "permission denied";
    case EPERM:
      return "operation not permitted";
    case ENOENT:
      return "no such file or directory";
    case ENOTDIR:
      return "not a directory";
    case EISDIR:
      return "is a directory";
    case EROFS:
      return "read-only file system";
    case EIO:
      return "input/output error";
    case EBADF:
      return "bad file descriptor";
    case EMFILE:
      return "too many open files";
    case ENFILE:
      return "too many open files in system";
    case ENAMETOOLONG:
      return "file name too long";
    case ELOOP:
      return "too many levels of symbolic links";
    case EXDEV:
      return "cross-device link";
    case EBUSY:
      return "device or resource busy";
    case kLogFileNotRegular:
      return "not a regular file";
    default:
      return "system error";
  }
}

void logFileStderr(char const* p, unsigned long n) {
  int err;
  logFileWrite(2, p, n, err);
}

// --- the fatal-signal hook -------------------------------------------------------

namespace {

int const kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
int const kFatalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
// The signals that end a process by their default action without a fault:
// handled only where that default action is still in place when the hook
// is installed (an application's own handler, or SIG_IGN, is left alone).
int const kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGXFSZ};
int const kEndCount = sizeof(kEndSignals) / sizeof(kEndSignals[0]);
struct sigaction g_beforeEnd[kEndCount];

bool isEndSignal(int sig) {
  for (int s : kEndSignals)
    if (s == sig) return true;
  return false;
}

std::atomic<void (*)()> g_hook{nullptr};
// 0: not run, 1: running, 2: done.
std::atomic<int> g_hookState{0};
std::atomic<bool> g_hookInstalled{false};
struct sigaction g_before[kFatalCount];

std::atomic<bool (*)()> g_busy{nullptr};
// Set when a sent signal waits for a thread to leave the logger's locks.
std::atomic<std::atomic<bool>*> g_deferred{nullptr};
// The signal the calling thread put off (0: none).
thread_local __attribute__((tls_model("initial-exec"))) int tlsDeferred = 0;
// The last signal put off by any thread (0: none).
std::atomic<int> g_deferredSig{0};

void onFatal(int sig, siginfo_t* si, void* ctx) {
  if (logFileDeferSentSignal(sig, si, ctx)) return;
  int const savedErrno = errno;
  logFileRunFatalHook();
  for (int i = 0; i < kFatalCount; ++i) {
    if (kFatalSignals[i] == sig) ::sigaction(sig, &g_before[i], nullptr);
  }
  for (int i = 0; i < kEndCount; ++i) {
    if (kEndSignals[i] == sig) ::sigaction(sig, &g_beforeEnd[i], nullptr);
  }
  errno = savedErrno;
  // A fault of the instruction itself comes again when the handler returns
  // and meets the earlier action with its true details; a sent signal (abort,
  // kill) and a breakpoint are sent again, delivered as soon as this handler
  // returns.
  // A terminal's SIGINT or SIGHUP comes from the kernel (si_code SI_KERNEL,
  // greater than 0) but is no fault: the signals that end a process without
  // a fault are always sent again.
  bool const fault = si && si->si_code > 0 && sig != SIGTRAP && sig != SIGABRT && !isEndSignal(sig);
  if (!fault) ::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(::syscall(SYS_gettid)), sig);
}

}  // namespace

void logFileRunFatalHook() {
  int expected = 0;
  // The exchange from 0 to 1 lets exactly one caller run the hook. Later callers wait while the
  // state is 1, for at most 400 sleeps of 5 ms, about 2 seconds.
  if (g_hookState.compare_exchange_strong(expected, 1)) {
    if (void (*fn)() = g_hook.load()) fn();
    g_hookState.store(2);
    return;
  }
  // Another thread is writing: give it time to finish before this one ends
  // the process.
  for (int i = 0; i < 400 && g_hookState.load() == 1; ++i) timeSleepMillis(5);
}

void logFileInstallBusyCheck(bool (*busy)(), std::atomic<bool>* deferred) {
  g_deferred.store(deferred);
  g_busy.store(busy);
}

bool logFileDeferSentSignal(int sig, siginfo_t const* si, void* ctx) {
  // Sent by another process (SI_USER, SI_QUEUE and the like have si_code
  // <= 0; a fault of the instruction has si_code > 0): only such a signal
  // may wait, the interrupted code being no cause of it.
  // The signals that end a process without a fault may wait whoever sent
  // them (SIGXFSZ comes from the thread's own write).
  if (!si || !ctx) return false;
  if (!isEndSignal(sig) && (si->si_code > 0 || si->si_pid == ::getpid())) return false;
  bool (*busy)() = g_busy.load();
  std::atomic<bool>* const deferred = g_deferred.load();
  if (!busy || !deferred || !busy()) return false;
  int const savedErrno = errno;
  sigaddset(&static_cast<ucontext_t*>(ctx)->uc_sigmask, sig);
  tlsDeferred = sig;
  g_deferredSig.store(sig);
  deferred->store(true);
  ::kill(::getpid(), sig);
  errno = savedErrno;
  return true;
}

void logFileLockReleased() {
  int const sig = tlsDeferred;
  if (sig == 0) return;
  bool (*busy)() = g_busy.load();
  if (busy && busy()) return;
  tlsDeferred = 0;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void logFileAwaitDeferred() {
  int const sig = g_deferredSig.load();
  if (sig == 0) return;
  // Let it in on this thread when this thread put it off; else another
  // thread is handling it and ends the process when it is done.
  tlsDeferred = 0;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  for (int i = 0; i < 1000; ++i) timeSleepMillis(5);
  // Still running: end the process by the signal from here.
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  ::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(::syscall(SYS_gettid)), sig);
}

void logFileInstallFatalHook(void (*fn)()) {
  g_hook.store(fn);
  if (g_hookInstalled.exchange(true)) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = &onFatal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int s : kFatalSignals) sigaddset(&sa.sa_mask, s);
  for (int s : kEndSignals) sigaddset(&sa.sa_mask, s);
  for (int i = 0; i < kFatalCount; ++i) ::sigaction(kFatalSignals[i], &sa, &g_before[i]);
  for (int i = 0; i < kEndCount; ++i) {
    struct sigaction cur;
    if (::sigaction(kEndSignals[i], nullptr, &cur) != 0) continue;
    if ((cur.sa_flags & SA_SIGINFO) || cur.sa_handler != SIG_DFL) continue;
    g_beforeEnd[i] = cur;
    ::sigaction(kEndSignals[i], &sa, nullptr);
  }
}

void logFileInstallForkHooks(void (*prepare)(), void (*parent)(), void (*child)()) {
  ::pthread_atfork(prepare, parent, child);
}

}  // namespace os
}  // namespace zek
