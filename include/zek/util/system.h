// zek/util/system.h - the process-wide shut-down flag and the shut-down of
// the library's services.
//
// System::close() marks the process as closing; nothing resets it.  From then
// on the leak checker is no longer created on first use and queued timer
// callbacks are dropped instead of run.  Safe to call and read from any
// thread.
//
// Library load and unload.  The library has no initialisation call; its
// static objects do the work, and none of them depends on the order in which
// the others are constructed:
//   - constant-initialised at load (ready before any constructor runs): this
//     flag, every StaticMutex and the registry's guard lock (zek/mt/
//     staticmutex.h), the main-unit pointer's storage;
//   - constructed at load: the static-mutex registry and the library's
//     constant strings; made on first use: String::null(), the interned site
//     names, every Singleton_T and its lock, the default logger "ZEK"
//     (looked up by the reporting seam, so a source file needs no logger-name
//     string of its own);
//   - at unload, after the application's own static objects are gone and in
//     reverse order of construction, the registry deletes every static lock
//     it made.  Singleton locks are kept to the end of the process, so a
//     destroy() from a late static destructor still works.
// An application's static constructors and destructors may therefore use
// static mutexes, app(), System and the singletons.
#ifndef ZEK_UTIL_SYSTEM_H
#define ZEK_UTIL_SYSTEM_H

#include <atomic>

#include "zek/base/export.h"

namespace zek {

class ZEK_API System {
 public:
  static void close() { closing_.store(true, std::memory_order_release); }
  static bool closing() { return closing_.load(std::memory_order_acquire); }

  // Ends the library's process-wide services in the one safe order: the
  // timer service with its threads (they log, and the loggers' write-out
  // timers run on them), the loggers, the console, the thread factory and
  // last the tracer, which the others may still use.  Call it once no thread
  // of the application logs any more.  A later call ends whatever was made
  // since (it is safe to call it twice).
  //
  // From the start of the call on, nothing of the library makes a service
  // again, so that what runs after it (the destructor of a thread object, a
  // late report, a static destructor) neither starts threads nor leaves
  // objects behind:
  //   - TimerManager::instance() answers null; Timer_T::start answers false;
  //   - thread-factory lookups (thread-id texts, cached times) use a table
  //     of the process that is never destroyed and not tracked;
  //   - trace entries push and write nothing, and exceptions carry an empty
  //     call stack;
  //   - errors, warnings and throw reports go to standard error as one line
  //     (reportAfterShutdown); information and debug records are dropped.
  // Does not set the closing flag.
  static void shutdownServices();
  // True from the start of shutdownServices() on; never reset.
  static bool servicesShutDown() { return servicesShutDown_.load(std::memory_order_acquire); }
  // Where the library's reports go once the services are shut down: when
  // `failure` (an error, a warning, a throw, a leak report) one line
  // "zek: " + mark + " " + func + ": " + text on standard error, written
  // with a single write; otherwise nothing.  Any argument may be null.
  ZEK_API static void reportAfterShutdown(bool failure, char const* mark, char const* func,
                                          char const* text);

 private:
  static std::atomic<bool> closing_;
  static std::atomic<bool> servicesShutDown_;
};

}  // namespace zek

#endif  // ZEK_UTIL_SYSTEM_H
