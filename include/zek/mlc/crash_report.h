// zek/mlc/crash_report.h - the crash record written for an unhandled fault.
//
// While the fault handler is installed (zek/mlc/mlc_entry.h) a SIGSEGV,
// SIGBUS, SIGFPE, SIGILL or SIGTRAP of any thread appends one record to the
// exception log, "<executable path>.exp.xml" (the path from /proc/self/exe;
// "\exceptions.log" when it is unknown), then writes
//
//   *** Unhandled Exception!
//      ExpCode: 0xC0000005
//      ExpFlags: 2
//      ExpAddress: 0x000055D1C0DE1234
//      Please report!
//
// to standard error and ends the process by the signal's default action, so
// its exit status (and core dump) still tell the signal.
//
// The record (one per fault; 64-bit addresses in full, 16 hex digits):
//
//   <EXCEPTION code="C0000005" addr="000055D1C0DE1234" date="12/18/26"
//    time="11:42:07" code_desc="ACCESS VIOLATION"
//    more_desc=" write attempt to address 0x0000000000000010 ">
//   <STACKENTRY decl="crashNullWrite()" decl_offset="+18" srcfile="/src/app.cpp"
//    line="42" line_offset="+4" module="app" base="000055d1c0de0000" />
//   ...
//
//   </EXCEPTION>
//
// (each element on one line).  Signals map to the exception codes of
// codeName(); a SIGSEGV in the guard area next to the faulting thread's stack
// pointer is "STACK OVERFLOW".  ExpFlags is the signal's si_code.  A log of
// 1 MiB or more is renamed to "<log>.old" (replacing it) before the record;
// a log that cannot be opened gives way to standard output.
//
// The handler runs on a 128 KiB alternate signal stack: every zek thread,
// the main thread and every thread that has written a log record has one;
// any other thread calls crash::prepareThread() to have an overflow of its
// own stack reported.
// The record is written with plain system calls from stack buffers; only the
// stack walk (libdw) allocates, and it runs on a 1 MiB stack of its own
// (libdw's line-table reader needs more than the alternate stack holds).  A
// second fault inside the handler ends the process at once.
//
// Frames are unwound by libdw from the fault's registers; each names its
// function (demangled), source file and line when the module has debug
// information, and its module (file name) with the module's load address.
// For a frame without a line in a module that has debug information (other
// than the first frame) srcfile carries "SymGetLineFromAddr(): GetLastError =
// N" with libdw's error number.
#ifndef ZEK_MLC_CRASH_REPORT_H
#define ZEK_MLC_CRASH_REPORT_H

#include <string>

#include "zek/base/export.h"

namespace zek {
namespace crash {

// The exception log is rotated when it holds this many bytes or more.
static const unsigned long long kRotateSize = 1048576ull;
// A walk writes at most this many frames (an overflowed stack holds far more).
static const unsigned int kMaxFrames = 256;

// The name of an exception code of the record ("ACCESS VIOLATION"), or
// "<unkown exception>" for any other code.
ZEK_API char const* codeName(unsigned int code);

// The record's escaping: " & ' < > become &quot; &amp; &apos; &lt; &gt;.
ZEK_API std::string xmlEscape(char const* text);

// Gives the calling thread an alternate signal stack of its own (128 KiB) so
// that an overflow of its stack can be reported.  False when it failed.
ZEK_API bool prepareThread();

// State, for diagnostics and tests.
ZEK_API unsigned int entryCount();       // live MLC_Entry activations
ZEK_API bool handlerInstalled();         // the fault handler is in place
ZEK_API bool walkerInitialised();        // the stack walker is ready
ZEK_API unsigned int initialisations();  // times the walker was made ready
ZEK_API unsigned int shutdowns();        // times it was shut down
ZEK_API std::string exceptionLogName();  // as computed by the last initialisation
ZEK_API std::string leakLogName();       // "" while no activation holds it

}  // namespace crash
}  // namespace zek

#endif  // ZEK_MLC_CRASH_REPORT_H
