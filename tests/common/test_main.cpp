// Shared main() of every test program.
//
// The whole run is covered by a MemLeakChecker::Helper, so every object that
// the library makes by tracked creation during the tests is recorded.  After
// the tests the library's process-wide services are shut down (each releases
// what it made), and a program whose tests passed still fails when anything
// is left: the leak report is printed on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "zek/log/console.h"
#include "zek/log/log_factory.h"
#include "zek/log/tracer.h"
#include "zek/mlc/mem_leak_checker.h"
#include "zek/mt/simple_thread.h"
// The timer service is joined to the build later than this file; until then
// there is nothing to stop.
#if __has_include("zek/timer/timer_manager.h")
#include "zek/timer/timer_manager.h"
#define ZEK_TEST_STOP_TIMER_MANAGER 1
#endif

namespace {

// Ends every process-wide service the tests may have started, in the order
// an application's shut-down would: the timer service with its threads,
// the loggers, the console, the thread factory, and last the tracer, which
// the others may still use.
void shutDownLibrary() {
  // Timers first: their threads log, and the loggers' write-out timers run
  // on them.
#ifdef ZEK_TEST_STOP_TIMER_MANAGER
  if (zek::TimerManager* timers = zek::TimerManager::existing()) timers->stop();
#endif
  zek::logger_factory::destroy();
  zek::console::destroy();
  zek::SimpleThread::destroyThreadFactory();
  zek::tracer::destroy();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int rc = 0;
  std::size_t leaked = 0;
  std::string report;
  {
    zek::MemLeakChecker::Helper leakChecker;
    rc = RUN_ALL_TESTS();
    shutDownLibrary();
    if (zek::MemLeakChecker* c = zek::MemLeakChecker::instance()) {
      leaked = c->size();
      if (leaked) {
        std::ostringstream os;
        c->dump(os);
        report = os.str();
      }
    }
  }
  // Writing the report re-created the default logger; end it again.
  shutDownLibrary();
  if (leaked) {
    std::fprintf(stderr, "%lu object(s) made by tracked creation were not released:\n%s\n",
                 static_cast<unsigned long>(leaked), report.c_str());
    if (rc == 0) rc = 1;
  }
  return rc;
}
