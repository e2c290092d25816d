// A small program that faults on purpose, run as a child process by the
// crash report tests: "crash_helper <mode>".  Built without optimisation and
// with debug information so that every fault site has its own frame, source
// file and line.  The "// fault:" markers let the tests find the lines.
#include <cstdio>
#include <cstring>
#include <thread>

#include "zek/log/log_factory.h"
#include "zek/mlc/crash_report.h"
#include "zek/mlc/mlc_entry.h"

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
