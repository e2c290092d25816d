// A small program that faults on purpose, run as a child process by the
// crash report tests: "crash_helper <mode>".  Built without optimisation and
// with debug information so that every fault site has its own frame, source
// file and line.  The "// fault:" markers let the tests find the lines.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/mlc/crash_report.h"
#include "zek/mlc/mlc_entry.h"
#include "zek/mt/function_thread.h"

namespace {

__attribute__((noinline)) void crashNullWrite() {
  volatile int* p = reinterpret_cast<volatile int*>(0x10);
  *p = 1;  // fault: null write
}

__attribute__((noinline)) int crashNullRead() {
  volatile int* p = reinterpret_cast<volatile int*>(0x20);
  return *p;  // fault: null read
}

volatile int g_depthLimit = 0x7FFFFFFF;  // never reached: the stack ends first

__attribute__((noinline)) int crashRecurse(int n) {
  volatile char pad[512];
  pad[0] = static_cast<char>(n);
  if (n == g_depthLimit) return 0;
  return crashRecurse(n + 1) + pad[0];
}

__attribute__((noinline)) int crashDivide(int d) {
  volatile int a = 7;
  return a / d;  // fault: divide
}

__attribute__((noinline)) void crashCallNull() {
  void (*volatile fn)() = nullptr;
  fn();  // fault: null call
}

__attribute__((noinline)) void crashIllegal() { __builtin_trap(); }

__attribute__((noinline)) void crashBreakpoint() { __asm__ volatile("int3"); }

void setMlc(bool on) { zek::logger_factory::instance("ZEK").mlcOn(on); }

// Caches 50 debug records for "<exe>.records.log" on the calling thread.
void cacheRecords(char const* exe) {
  zek::logger& log = zek::logger_factory::instance("CHILD");
  log.filename(zek::istr(std::string(exe) + ".records.log"));
  log.useDebugLogfile(false);
  log.debugOn(true);
  char msg[32];
  for (int i = 0; i < 50; ++i) {
    std::snprintf(msg, sizeof msg, "rec %05d", i);
    zek::writeDebugLog(log, __FILE__, __LINE__, "helper", msg, "HELPER.DEBUG");
  }
}

// overflow-<where>[-handler]: records cached, then the stack of the main
// thread, of a zek thread or of a thread of the application that logs (no
// call of its own to get an alternate stack) overflows.
int overflow(char const* exe, char const* mode) {
  std::string const m = mode;
  if (m.size() > 8 && m.compare(m.size() - 8, 8, "-handler") == 0)
    zek::MLC_Entry::logExceptionOnly();
  if (m.rfind("overflow-main", 0) == 0) {
    cacheRecords(exe);
    return crashRecurse(0);
  }
  int r = 0;
  if (m.rfind("overflow-zek", 0) == 0) {
    zek::FunctionThread::startOnce("helper.deep",
                                   [&](zek::SimpleThread&) {
                                     cacheRecords(exe);
                                     r = crashRecurse(0);
                                   })
        ->getThreadControl()
        .join();
  } else {
    std::thread t([&] {
      cacheRecords(exe);
      r = crashRecurse(0);
    });
    t.join();
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char const* mode = argv[1];
  if (!std::strcmp(mode, "null-write")) {
    zek::MLC_Entry::logExceptionOnly();
    crashNullWrite();
  } else if (!std::strcmp(mode, "entry-null-read")) {
    setMlc(true);
    zek::MLC_Entry entry;
    return crashNullRead();
  } else if (!std::strcmp(mode, "entry-off")) {
    setMlc(false);
    zek::MLC_Entry entry;
    crashNullWrite();
  } else if (!std::strcmp(mode, "recursion")) {
    zek::MLC_Entry::logExceptionOnly();
    return crashRecurse(0);
  } else if (!std::strcmp(mode, "thread-recursion")) {
    zek::MLC_Entry::logExceptionOnly();
    int r = 0;
    std::thread t([&r] {
      zek::crash::prepareThread();
      r = crashRecurse(0);
    });
    t.join();
    return r;
  } else if (!std::strncmp(mode, "overflow-", 9)) {
    return overflow(argv[0], mode);
  } else if (!std::strcmp(mode, "divide")) {
    zek::MLC_Entry::logExceptionOnly();
    return crashDivide(argc - 2);
  } else if (!std::strcmp(mode, "null-call")) {
    zek::MLC_Entry::logExceptionOnly();
    crashCallNull();
  } else if (!std::strcmp(mode, "illegal")) {
    zek::MLC_Entry::logExceptionOnly();
    crashIllegal();
  } else if (!std::strcmp(mode, "breakpoint")) {
    zek::MLC_Entry::logExceptionOnly();
    crashBreakpoint();
  }
  std::printf("no fault for mode %s\n", mode);
  return 3;
}
