// zek/mlc/mlc_entry.h - the switch of the crash reports.
//
// zek::MLC_Entry is a counted activation: the first live entry (object or
// start()) installs the fault handler and prepares the stack walker, the last
// one to end (destructor or stop()) removes them again.  Both happen only
// while the memory-leak-check option of the default logger "ZEK" is on
// (logger::mlcOn()); with the option off an entry only counts.
//
//   int main() {
//     zek::MLC_Entry crashReports;   // for the whole run
//     ...
//   }
//
// A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) then appends an XML
// record with a symbolic stack walk to "<executable path>.exp.xml" and ends
// the process by the signal (see zek/mlc/crash_report.h for the record).
//
// logExceptionOnly() installs the handler alone, whatever the option says;
// the walker is then set up by the first fault.
//
// Thread rules: entries are made and ended on the application's start-up and
// shut-down paths (the count is a plain counter, not a lock).
#ifndef ZEK_MLC_MLC_ENTRY_H
#define ZEK_MLC_MLC_ENTRY_H

#include "zek/base/export.h"

namespace zek {

struct ZEK_API MLC_Entry {
  MLC_Entry();   // start()
  ~MLC_Entry();  // stop()
  MLC_Entry(MLC_Entry const&) = delete;
  MLC_Entry& operator=(MLC_Entry const&) = delete;

  // Entry count + 1; the first activation initialises when mlcOn() is true.
  static void start();
  // Entry count - 1; the last one shuts down when mlcOn() is true.
  static void stop();
  // Installs the fault handler (once) without the rest.
  static void logExceptionOnly();
};

}  // namespace zek

#endif  // ZEK_MLC_MLC_ENTRY_H
