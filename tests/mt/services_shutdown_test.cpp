// After System::shutdownServices() nothing makes a service again: no timer
// thread starts, nothing tracked is made, and late reports go to standard
// error.  The shut-down is for the whole process and cannot be undone, so
// each case runs in a child process of its own.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/log/report.h"
#include "zek/log/trace.h"
#include "zek/mlc/mem_leak_checker.h"
#include "zek/mt/handle.h"
#include "zek/mt/simple_thread.h"
#include "zek/timer/timer_T.h"
#include "zek/timer/timer_manager.h"
#include "zek/util/system.h"

namespace {

using namespace std::chrono_literals;

struct Ticks {
  void onTick(void*) { ++n; }
  std::atomic<int> n{0};
};

class Napper : public zek::SimpleThread {
 public:
  Napper() : SimpleThread(nullptr, "napper") {}

 protected:
  bool onWait() override {
    wait(zek::Time::milliSeconds(5));
    return true;
  }
};

int threadsOfThisProcess() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

std::size_t trackedObjects() {
  zek::MemLeakChecker* c = zek::MemLeakChecker::instance();
  return c ? c->size() : 0;
}

// The child's body: exits 0 when every check held, else 1 with the failed
// checks on standard error.
[[noreturn]] void lateUseAfterShutdown() {
  bool ok = true;
  auto check = [&ok](bool cond, char const* what) {
    if (!cond) {
      std::fprintf(stderr, "check failed: %s\n", what);
      ok = false;
    }
  };
  // The threads there before any service runs, counted after one plain
  // thread has come and gone: ThreadSanitizer's runtime starts a thread of
  // its own with the first thread of the process.
  std::thread([] {}).join();
  int const threadsBefore = threadsOfThisProcess();
  // The services run: a timer (the timer threads), a simple thread (the
  // thread factory), the default logger.
  Ticks ticks;
  zek::Timer_T<Ticks> timer(1, 5, &Ticks::onTick);
  check(timer.start(&ticks, nullptr), "the timer starts");
  for (int i = 0; i < 2000 && ticks.n.load() == 0; ++i) std::this_thread::sleep_for(1ms);
  check(ticks.n.load() > 0, "the timer ticks");
  zek::Handle<zek::SimpleThread> early(new Napper);
  early->start();
  early->stop();

  {
    ZEK_TRACE_AT("test::lateUse", 3, nullptr);  // begun before the shut-down, ended after it
    zek::System::shutdownServices();
  }
  check(zek::System::servicesShutDown(), "the flag is set");

  // What used to bring the services back.
  early = nullptr;  // ~SimpleThread writes a trace entry
  timer.stop();     // its service is gone
  check(zek::TimerManager::existing() == nullptr, "no timer manager exists");
  check(zek::TimerManager::instance() == nullptr, "instance() makes no timer manager");
  zek::Timer_T<Ticks> late(2, 5, &Ticks::onTick);
  check(!late.start(&ticks, nullptr), "a late timer does not start");
  ZEK_LOG_INFO_AT("test::lateUse", "late information");
  ZEK_LOG_ERROR_AT("test::lateUse", "late error");
  try {
    throw zek::Exception(__FILE__, __LINE__, "test::lateUse", "late exception");
  } catch (zek::Exception const& e) {
    check(e.stack().container().empty(), "a late exception carries an empty stack");
  }
  zek::Handle<zek::SimpleThread> after(new Napper);
  after->start();
  after->stop();
  check(after->fullname().find("napper{") == 0, "a late thread still gets its thread-id text");
  after = nullptr;
  check(!zek::SimpleThread::current().sThreadId_.empty(), "the calling thread's lookup answers");

  if (trackedObjects() != 0) {
    if (zek::MemLeakChecker* c = zek::MemLeakChecker::instance()) c->dump(std::cerr);
  }
  check(trackedObjects() == 0, "nothing tracked is left (none made again)");
  check(threadsOfThisProcess() == threadsBefore, "no thread of the library is left running");
  std::fflush(stderr);
  std::_Exit(ok ? 0 : 1);
}

TEST(ServicesShutDown, NothingMakesAServiceAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(lateUseAfterShutdown(), ::testing::ExitedWithCode(0),
              "^zek: <ERROR> test::lateUse: late error\n$");
}

}  // namespace
