// zek/log/tracer.h - per-thread traced call stacks and trace entries.
//
// The tracer keeps, for every thread, the stack of source positions the
// thread is currently inside (a CallStack, zek/log/call_stack.h).  A function
// that wants to appear in it declares a TraceEntry for its scope, normally
// through the ZEK_TRACE macros of zek/log/trace.h:
//
//   void TimerManager::start() {
//     ZEK_TRACE_AT("zek::TimerManager::start", 3, nullptr);
//     ...
//   }
//
// The entry pushes the function's position on the calling thread's stack
// for the rest of the scope, always; when its log type asks for it and the
// logger's traceOn() is true it also writes an entry line and an exit line:
//
//   <date time><pid.tid>[ZEK] TRACE  .... f( info ) ...............
//   <date time><pid.tid>[ZEK] TRACE~ ____ f( info ) _______________
//
// (118-character ruled lines; four fill characters of indent per depth).
// Exceptions copy the stack when they are made, and framed log records print
// it.
//
// The stacks live in one process-wide table from thread id to CallStack,
// made on first use; each thread reads and changes only its own entry.  The
// table's lock is taken when a thread's entry is first looked up, made or
// removed; afterwards each thread reaches its own entry through a
// thread-local pointer (invalidated by destroy_current_stack and by
// tracer::destroy), so a trace entry that writes nothing takes no lock.
// That path is inline here, with the entry's push and pop: once the thread
// has its stack, a trace entry that writes nothing makes no call of its own
// (the macro form still asks for the default logger) and no allocation
// beyond the stack's own growth and an info text too long to keep inline.
// The table's nodes never move while other threads add or remove entries.
// tracer itself has no data: a stateless front for that table.
//
// Code: src/zek/log/log_tracer.cpp.
#ifndef ZEK_LOG_TRACER_H
#define ZEK_LOG_TRACER_H

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "zek/base/export.h"
#include "zek/log/call_stack.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
#include "zek/os/thread_os.h"
#include "zek/string/istr.h"
#include "zek/util/system.h"

namespace zek {

class dumper;

class ZEK_API tracer {
 public:
  // The singleton, made (with the table of stacks) on first call.
  static tracer*& instance();
  // Releases the tracer from the leak checker and deletes it, which destroys
  // the table of stacks.  Must not race with other users of the tracer.
  static void destroy();

  tracer();
  ~tracer();
  tracer(tracer const&) = delete;
  tracer& operator=(tracer const&) = delete;

  // The calling thread's stack, created empty on first use.  The reference
  // stays valid until destroy_current_stack() on this thread or destroy().
  CallStack& callStack();
  CallStack const& callStack() const;
  CallStack::container_type& container() { return callStack().container(); }
  CallStack::container_type const& container() const { return callStack().container(); }

  // The calling thread's stack separator.
  tracer const& separator(char const* s) const;
  istr separator() const;

  // Pushes Current(file, line, func) on the calling thread's stack.
  void push(char const* file, unsigned int line, char const* func);
  // Removes the top entry; nothing on an empty stack.
  void pop();
  // Removes the calling thread's entry from the table; the thread's next use
  // starts a new, empty stack.
  void destroy_current_stack();

  // The calling thread's stack in its text form.
  std::ostream& dump(std::ostream& os) const;
  // Block "zek::tracer" with the field "callStack()".
  dumper& dump(dumper& d) const;
};

// Makes sure the tracer exists and writes the calling thread's stack in its
// text form.
ZEK_API void printTraceStack(std::ostream& os);

namespace detail {

// The default logger and the gated log type of one tracing site.
struct TraceSite {
  logger* log;
  unsigned int type;
};

// A thread's way to its own stack without the table's lock: the node it
// found on its first lookup, valid while generation equals
// g_traceGeneration (bumped when the table is destroyed).
// destroy_current_stack clears stack.  Only the owning thread touches its
// slot.  A GNU thread-local (constant-initialised, initial-exec) so that
// inline code reaches it without an initialisation call.
struct TraceSlot {
  CallStack* stack;
  std::uint64_t generation;
};
extern ZEK_API ZEK_OS_THREAD_SLOT TraceSlot t_traceSlot;
extern ZEK_API std::atomic<std::uint64_t> g_traceGeneration;

// Looks up (or makes) the calling thread's entry under the table's lock,
// making the tracer first, and fills the thread's slot.
ZEK_API CallStack& lookupTraceStack();

// The calling thread's stack: through its slot when valid, else looked up.
inline CallStack& currentTraceStack() {
  TraceSlot const& slot = t_traceSlot;
  if (slot.stack && slot.generation == g_traceGeneration.load(std::memory_order_acquire))
    return *slot.stack;
  return lookupTraceStack();
}

}  // namespace detail

class ZEK_API TraceEntry {
 public:
  // Bit 1: write a line on entry; bit 2: write a line on exit.
  typedef unsigned int LogType;
  static const LogType logNone = 0;
  static const LogType logEntry = 1;
  static const LogType logExit = 2;
  static const LogType logBoth = 3;

  // Pushes (file, line, func) on the calling thread's stack, after writing
  // the entry line when type has bit 1 and log.traceOn() is true.  A null
  // info counts as empty.  file and func must be static strings; log must
  // outlive the entry.
  TraceEntry(logger& log, char const* file, unsigned int line, char const* func, LogType type,
             char const* info);
  // The form of the tracing macros: the logger and log type of site.
  TraceEntry(detail::TraceSite site, char const* file, unsigned int line, char const* func,
             char const* info);
  // When the calling thread's stack is not empty: writes the exit line for
  // the function on top (when type has bit 2 and traceOn()) and pops it.
  ~TraceEntry();
  // Copies logger, log type and info; pushes nothing, and so its end pops
  // nothing and writes no exit line (the entry it was copied from still
  // owns its place on the stack).
  TraceEntry(TraceEntry const& o);
  TraceEntry& operator=(TraceEntry const&) = delete;

  LogType& logType() { return type_; }
  LogType logType() const { return type_; }
  void addType(LogType t) { type_ |= t; }
  std::string& info() { return info_; }
  std::string const& info() const { return info_; }

  // Appends 4 * depth copies of c to s.
  static void indentString(std::string& s, unsigned long depth, char c);

 private:
  void writeLog(bool entry, char const* func, char fill, unsigned long depth);

  logger* log_;
  LogType type_;
  std::string info_;
  bool pushed_;  // false for a copy
};

// The entry and its end are inline: with nothing to write they only reach
// the thread's stack through its slot and push or pop one position; lines
// are built out of line (writeLog) and only when asked for.

inline TraceEntry::TraceEntry(logger& log, char const* file, unsigned int line, char const* func,
                              LogType type, char const* info)
    : TraceEntry(detail::TraceSite{&log, type}, file, line, func, info) {}

inline TraceEntry::TraceEntry(detail::TraceSite site, char const* file, unsigned int line,
                              char const* func, char const* info)
    : log_(site.log), type_(site.type), pushed_(true) {
  if (!log_) {
    pushed_ = false;
    return;
  }  // the services are shut down (traceSite)
  if (info && *info) info_.assign(info);
  CallStack::container_type& c = detail::currentTraceStack().container();
  if (type_ & logEntry) writeLog(true, func, '.', c.size());
  c.emplace(file, line, func);
}

inline TraceEntry::~TraceEntry() {
  if (!pushed_) return;
  CallStack::container_type& c = detail::currentTraceStack().container();
  if (c.empty()) return;
  // The function named is the one on top when the entry ends (not
  // necessarily this entry's after unbalanced pushes); its name is a static
  // string, so passing the pointer is as good as copying the position.
  if (type_ & logExit) writeLog(false, c.top().func(), '_', c.size() - 1);
  c.pop();
}

namespace detail {

// The default logger "ZEK" of the tracing macros.
inline logger& traceLogger() { return defaultLogger(); }
// t when the default logger's traceOn() is true, else 0.
inline TraceEntry::LogType traceType(TraceEntry::LogType t) {
  if (System::servicesShutDown()) return 0;
  return defaultLogger().traceOn() ? t : 0;
}
// Both at once: the default logger and traceType(t).
inline TraceSite traceSite(TraceEntry::LogType t) {
  if (System::servicesShutDown()) return TraceSite{nullptr, 0};  // no tracer made again
  logger& log = defaultLogger();
  return TraceSite{&log, log.traceOn() ? t : 0};
}

}  // namespace detail
}  // namespace zek

#endif  // ZEK_LOG_TRACER_H
