// Fault signals, the alternate signal stack, the fatal exit and the plain
// system calls of the crash record.  See crash_os.h.
//
// Everything reachable from the signal handler here is async-signal-safe:
// raw system calls, no allocation, no locks.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "crash_os.h"
#include "log_file_os.h"
#include "zek/os/thread_os.h"

namespace zek {
namespace os {

namespace {

// Exception codes of the crash record's table.
enum : unsigned int {
  kDatatypeMisalignment = 0x80000002u,
  kBreakpoint = 0x80000003u,
  kSingleStep = 0x80000004u,
  kAccessViolation = 0xC0000005u,
  kInPageError = 0xC0000006u,
  kIllegalInstruction = 0xC000001Du,
  kArrayBoundsExceeded = 0xC000008Cu,
  kFltDenormalOperand = 0xC000008Du,
  kFltDivideByZero = 0xC000008Eu,
  kFltInexactResult = 0xC000008Fu,
  kFltInvalidOperation = 0xC0000090u,
  kFltOverflow = 0xC0000091u,
  kFltUnderflow = 0xC0000093u,
  kIntDivideByZero = 0xC0000094u,
  kIntOverflow = 0xC0000095u,
  kPrivInstruction = 0xC0000096u,
  kStackOverflow = 0xC00000FDu,
};

int const kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
int const kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

std::size_t const kAltStackSize = 128 * 1024;
// A SIGSEGV whose address lies this close to the faulting thread's stack
// pointer hit the guard area that ends every thread stack (the main thread's
// guard gap or a pthread guard page): a stack overflow.
unsigned long long const kGuardReach = 64 * 1024;

// The reserved alternate stack of the thread that installs the handler.
alignas(64) char g_altStack[kAltStackSize];

std::atomic<bool> g_staticStackTaken{false};
std::atomic<CrashHandlerFn> g_handler{nullptr};
std::atomic<bool> g_installed{false};
struct sigaction g_previous[kSignalCount];
// The thread that is writing the record; a fault in another thread waits.
std::atomic<pid_t> g_owner{0};
std::atomic<long> g_utcOffset{0};

pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

std::size_t textLength(char const* s) {
  std::size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

bool altStackInUse() {
  stack_t cur;
  if (::sigaltstack(nullptr, &cur) != 0) return false;
  return (cur.ss_flags & SS_DISABLE) == 0;
}

bool setAltStack(void* base, std::size_t size) {
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = base;
  ss.ss_size = size;
  ss.ss_flags = 0;
  return ::sigaltstack(&ss, nullptr) == 0;
}

// The exception code for one fault, and the access detail when the kernel
// tells it (x86-64 page faults carry the write bit in the error code).
unsigned int classify(int sig, siginfo_t const* si, ucontext_t const* uc, int& access,
                      unsigned long long& accessAddress) {
  access = -1;
  accessAddress = reinterpret_cast<unsigned long long>(si->si_addr);
  switch (sig) {
    case SIGSEGV: {
#if defined(__x86_64__)
      greg_t const* g = uc->uc_mcontext.gregs;
      unsigned long long const sp = static_cast<unsigned long long>(g[REG_RSP]);
      if (si->si_code == SEGV_MAPERR || si->si_code == SEGV_ACCERR) {
        bool const nearSp = accessAddress + kGuardReach >= sp && accessAddress <= sp + kGuardReach;
        if (nearSp) return kStackOverflow;
      }
      if (g[REG_TRAPNO] == 14) access = (g[REG_ERR] & 2) ? 1 : 0;  // page fault
#else
      (void)uc;
#endif
      return kAccessViolation;
    }
    case SIGBUS:
      return si->si_code == BUS_ADRALN ? kDatatypeMisalignment : kInPageError;
    case SIGFPE:
      switch (si->si_code) {
        case FPE_INTDIV:
          return kIntDivideByZero;
        case FPE_INTOVF:
          return kIntOverflow;
        case FPE_FLTDIV:
          return kFltDivideByZero;
        case FPE_FLTOVF:
          return kFltOverflow;
        case FPE_FLTUND:
          return kFltUnderflow;
        case FPE_FLTRES:
          return kFltInexactResult;
        case FPE_FLTSUB:
          return kArrayBoundsExceeded;
#ifdef FPE_FLTUNK
        case FPE_FLTUNK:
          return kFltDenormalOperand;
#endif
        default:
          return kFltInvalidOperation;
      }
    case SIGILL:
      return (si->si_code == ILL_PRVOPC || si->si_code == ILL_PRVREG) ? kPrivInstruction
                                                                      : kIllegalInstruction;
    case SIGTRAP:
      return si->si_code == TRAP_TRACE ? kSingleStep : kBreakpoint;
    default:
      return 0;
  }
}

unsigned long long instructionAddress(ucontext_t const* uc) {
#if defined(__x86_64__)
  return static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_RIP]);
#else
  (void)uc;
  return 0;
#endif
}

void sleepMs(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void onSignal(int sig, siginfo_t* si, void* ctx) {
  // A signal sent from outside into a logger's lock is taken by another
  // thread (log_file_os.h).
  if (logFileDeferSentSignal(sig, si, ctx)) return;
  int const savedErrno = errno;
  pid_t const me = currentTid();
  pid_t expected = 0;
  if (!g_owner.compare_exchange_strong(expected, me)) {
    // Another thread is writing its record and will end the process; give it
    // time, then end the process from here.
    for (int i = 0; i < 100; ++i) sleepMs(50);
    crashFatalExit(sig, "*** Unhandled Exception! (while another fault was being reported)");
  }
  CrashHandlerFn const fn = g_handler.load();
  if (fn) {
    CrashFault f;
    ucontext_t const* uc = static_cast<ucontext_t const*>(ctx);
    f.code = classify(sig, si, uc, f.access, f.accessAddress);
    f.flags = si->si_code;
    f.signal = sig;
    f.address = instructionAddress(uc);
    f.context = ctx;
    fn(f);
  }
  errno = savedErrno;
  crashFatalExit(sig, "*** Unhandled Exception!");
}

}  // namespace

void crashInstallHandler(CrashHandlerFn fn) {
  g_handler.store(fn);
  crashNoteTimeZone();
  if (!altStackInUse()) {
    // The reserved stack serves one thread only; any other thread gets a
    // mapped stack of its own.
    if (g_staticStackTaken.exchange(true) || !setAltStack(g_altStack, sizeof g_altStack))
      crashPrepareThread();
  }
  if (g_installed.exchange(true)) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = &onSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // While the record is written every fault signal stays blocked: a second
  // fault inside the handler makes the kernel end the process at once.
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &sa, &g_previous[i]);
}

void crashRemoveHandler() {
  if (!g_installed.exchange(false)) return;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_handler.store(nullptr);
}

bool crashPrepareThread() { return ensureAltSignalStack(); }

void crashFatalExit(int sig, char const* text) {
  crashWriteAll(kCrashStderr, text, textLength(text));
  crashWriteAll(kCrashStderr, "\n", 1);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  ::syscall(SYS_tgkill, ::getpid(), currentTid(), sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  // Not reached for the fault signals; a signal whose default action does not
  // end the process still must not return into the faulting code.
  ::_exit(128 + sig);
}

namespace {
std::atomic<int> g_watchdogSignal{0};
void onWatchdog(int) {
  crashFatalExit(g_watchdogSignal.load(),
                 "*** Unhandled Exception! (the crash record did not finish in time)");
}
}  // namespace

void crashWatchdog(int signal, unsigned int seconds) {
  g_watchdogSignal.store(signal);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = &onWatchdog;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGALRM, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::alarm(seconds);
}

bool crashExecutablePath(char* buf, unsigned long size) {
  if (!buf || size < 2) return false;
  ssize_t const n = ::readlink("/proc/self/exe", buf, size - 1);
  if (n <= 0 || static_cast<unsigned long>(n) >= size - 1) {
    buf[0] = '\0';
    return false;
  }
  buf[n] = '\0';
  return true;
}

bool crashCurrentDirectory(char* buf, unsigned long size) {
  if (!buf || size == 0) return false;
  if (::getcwd(buf, size) == nullptr) {
    buf[0] = '\0';
    return false;
  }
  return true;
}

void crashNoteTimeZone() {
  time_t const now = ::time(nullptr);
  struct tm tm;
  if (::localtime_r(&now, &tm) != nullptr) g_utcOffset.store(tm.tm_gmtoff);
}

void crashLocalTime(CrashTime& t) {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  long long secs = static_cast<long long>(ts.tv_sec) + g_utcOffset.load();
  long long days = secs / 86400;
  long long rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem % 3600 / 60);
  t.second = static_cast<int>(rem % 60);
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  long long const z = days + 719468;
  long long const era = (z >= 0 ? z : z - 146096) / 146097;
  long long const doe = z - era * 146097;
  long long const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long const mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
}

int crashOpenLog(char const* name, unsigned long long rotateAt) {
  if (!name || !*name) return -1;
  int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) >= rotateAt) {
    ::close(fd);
    char old[4096 + 8];
    std::size_t const n = textLength(name);
    if (n + 5 > sizeof old) return -1;
    std::memcpy(old, name, n);
    std::memcpy(old + n, ".old", 5);
    ::unlink(old);
    ::rename(name, old);
    fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  return fd;
}

void crashWriteAll(int fd, char const* p, unsigned long n) {
  while (n > 0) {
    ssize_t const w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<unsigned long>(w);
  }
}

void crashClose(int fd) {
  if (fd > kCrashStderr) ::close(fd);
}

}  // namespace os
}  // namespace zek
