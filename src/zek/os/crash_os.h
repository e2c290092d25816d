// zek/os/crash_os.h - the platform half of the crash reports (private).
//
// The crash record (zek/mlc/crash_report.h) is written by platform-neutral
// code; this header is what it needs from the system:
//
//   * fault handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP on an
//     alternate signal stack, each fault translated into the exception code
//     of the record's code table (CrashFault);
//   * a stack walk of the faulting thread from the fault's register context
//     with module, symbol, source file and line for every frame (CrashFrame),
//     through libdw of elfutils;
//   * the few file and clock operations of the record, as plain system calls;
//   * the fatal exit, which ends the process by the signal's default action so
//     that its exit status still tells the signal.
//
// Everything that runs inside the fault handler (the writer, the file calls,
// the clock) avoids allocation and locks.  The symbolisation library does
// allocate; it is only entered for the stack walk.
#ifndef ZEK_OS_CRASH_OS_H
#define ZEK_OS_CRASH_OS_H

namespace zek {
namespace os {

// One fault as the handler saw it.
struct CrashFault {
  unsigned int code;                 // exception code of the record's table
  int flags;                         // the signal's si_code (the record's ExpFlags)
  int signal;                        // the signal number
  unsigned long long address;        // address of the faulting instruction
  int access;                        // -1: not told, 0: read, 1: write
  unsigned long long accessAddress;  // the address the access was made to
  void* context;                     // the register context of the fault
};

// Called on the alternate stack for the first fault of the process; must not
// return (it ends with crashFatalExit).
typedef void (*CrashHandlerFn)(CrashFault const& fault);

// Installs the handler for the five fault signals and gives the calling
// thread the reserved 128 KiB alternate stack (when it has none).  The
// previous actions are kept for crashRemoveHandler.
void crashInstallHandler(CrashHandlerFn fn);
// Puts the actions back that were in place before crashInstallHandler.
void crashRemoveHandler();
// Gives the calling thread an alternate signal stack of 128 KiB of its own so
// that a stack overflow in it can still be reported (ensureAltSignalStack of
// thread_os.h).  Answers false when the stack could not be made.  Safe to
// call more than once.
bool crashPrepareThread();

// Ends the process: writes text and a line end to standard error, then
// raises the fault's signal with its default action.  Async-signal-safe.
[[noreturn]] void crashFatalExit(int signal, char const* text);

// Ends the process as crashFatalExit(signal, ...) would when it still runs
// after seconds: the bound of a crash record whose stack walk cannot finish
// (the symbolisation library allocates, and the fault may have interrupted
// the allocator holding its lock).  Uses SIGALRM and alarm(), replacing the
// application's: the process is ending.  Async-signal-safe.
void crashWatchdog(int signal, unsigned int seconds);

// The running executable's full path (from /proc/self/exe) into buf,
// NUL-terminated; false when it is not known or does not fit.
bool crashExecutablePath(char* buf, unsigned long size);

// The current working directory into buf; false when it is not known.
bool crashCurrentDirectory(char* buf, unsigned long size);

// The local date and time now, for the record's date and time fields.
// Async-signal-safe: it uses the offset from UTC taken when the handler was
// installed (crashNoteTimeZone).
struct CrashTime {
  int year, month, day, hour, minute, second;
};
void crashNoteTimeZone();
void crashLocalTime(CrashTime& t);

// The exception log: opened for appending; when it holds rotateAt bytes or
// more it is renamed to name + ".old" (replacing that file) and a new one is
// started.  Answers the descriptor, or -1 when it cannot be opened.
int crashOpenLog(char const* name, unsigned long long rotateAt);
void crashWriteAll(int fd, char const* p, unsigned long n);
void crashClose(int fd);
enum { kCrashStdout = 1, kCrashStderr = 2 };

// One frame of a stack walk; the texts are valid during the frame callback.
struct CrashFrame {
  unsigned long long pc;  // 0 for a call through a null pointer
  char const* symbol;     // "" when unknown
  long symbolOffset;      // pc - symbol start (0 when unknown)
  enum LineState { LineKnown, LineUnknown, LineError } lineState;
  char const* file;               // LineKnown: the source file
  unsigned long line;             // LineKnown: the line number
  long lineOffset;                // LineKnown: pc - first address of the line
  unsigned long lineError;        // LineError: the library's error number
  char const* module;             // null when no module contains pc
  unsigned long long moduleBase;  // load address of the module
};
typedef void (*CrashFrameFn)(CrashFrame const& frame, void* arg);

// The symbolisation session: crashSymbolsOpen starts it (answers 0, or the
// error number when it cannot start); crashSymbolsClose ends it.
// crashSymbolsOpened tells whether a session is running.
unsigned long crashSymbolsOpen();
bool crashSymbolsOpened();
void crashSymbolsClose();
// Reports the process's modules to the session (the first walk does it);
// false when that failed.
bool crashSymbolsLoadModules();

// Walks the stack of the faulting thread from context (a CrashFault's),
// calling fn for each frame, innermost first, at most maxFrames frames.
void crashWalkStack(void* context, unsigned int maxFrames, CrashFrameFn fn, void* arg);

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_CRASH_OS_H
