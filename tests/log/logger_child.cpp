// The logger tests run this helper as a child process: it logs, then ends
// the way the test asks (a fault, abort, exit without close, a full disk),
// so that the test can read what reached the files.
//
//   logger_child MODE FILE N [ARG]
//
// ZEK_CHILD_ASYNC_WRITE_OUT=1 in the environment turns on asyncWriteOut.
//
// Modes:
//   segv, segv-handler, abort, exit, thread-segv   N debug records, then die
//   fsize LIMIT       N information records with the file size limited to
//                     LIMIT bytes (SIGXFSZ ignored), then the limit lifted
//                     and one more record
//   devfull [PAD]     N information records to FILE (/dev/full), each
//                     message PAD characters long, exit
//   rotate ID         N records "W<ID> S<seq>" to FILE, rotated at ARG2
//                     bytes, for the multi-process rotation test
//   storm COUNTERS [handler]
//                     N threads (the main thread one of them) log records
//                     "T<t> S<seq>" without end; after each write returns
//                     the thread stores seq + 1 in slot t of the file
//                     COUNTERS (mapped shared), so the test that kills the
//                     process from outside knows what was written before
//                     the signal; "handler" installs the crash handler
//   wait              N debug records, then FILE.ready is made and the
//                     process waits for a signal
//   apphandler        the application's own SIGTERM handler, installed
//                     before the first logger; N debug records, then
//                     raise(SIGTERM): exit 0 when that handler ran
//   xfsz LIMIT        the file size limited to LIMIT bytes with SIGXFSZ at
//                     its default action; N debug records, then flush
//   fork              four threads log without pause while the main thread
//                     forks N children; each child flushes the logger (the
//                     cached records it inherited) and ends; exit 1 when a
//                     child hung (ended by its alarm)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/mlc/mlc_entry.h"

namespace {

zek::logger& childLogger(char const* file) {
  zek::logger& log = zek::logger_factory::instance("CHILD");
  log.filename(zek::istr(file));
  log.useDebugLogfile(false);  // every record in FILE
  log.debugOn(true);
  // The tests run every mode with both kinds of write-out.
  if (char const* a = std::getenv("ZEK_CHILD_ASYNC_WRITE_OUT")) log.asyncWriteOut(*a == '1');
  return log;
}

void debugRecords(zek::logger& log, int n) {
  char msg[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(msg, sizeof msg, "rec %05d", i);
    zek::writeDebugLog(log, __FILE__, __LINE__, "child", msg, "CHILD.DEBUG");
  }
}

// pad > 0 lengthens each message to pad characters.
void infoRecords(zek::logger& log, int first, int n, std::size_t pad = 0) {
  char msg[64];
  std::string text;
  for (int i = first; i < first + n; ++i) {
    std::snprintf(msg, sizeof msg, "rec %05d payload-payload-payload", i);
    text = msg;
    if (text.size() < pad) text.append(pad - text.size(), 'p');
    zek::writeInfoLog(log, __FILE__, __LINE__, "child", text.c_str(), "INFO");
  }
}

// Logs "T<t> S<seq>" records for ever: mostly debug records, every 16th an
// information record (which writes the caches out at once).
[[noreturn]] void storm(zek::logger& log, int t, std::atomic<unsigned>* done) {
  char msg[64];
  for (unsigned seq = 0;; ++seq) {
    std::snprintf(msg, sizeof msg, "T%d S%08u", t, seq);
    if (seq % 16 == 15)
      zek::writeInfoLog(log, __FILE__, __LINE__, "child", msg, "INFO");
    else
      zek::writeDebugLog(log, __FILE__, __LINE__, "child", msg, "CHILD.DEBUG");
    done[t].store(seq + 1, std::memory_order_release);
  }
}

volatile sig_atomic_t g_appSignal = 0;
void onAppSignal(int) { g_appSignal = 1; }

[[noreturn]] void segv() {
  volatile int* p = nullptr;
  *p = 1;
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string const mode = argv[1];
  char const* file = argv[2];
  int const n = std::atoi(argv[3]);
  if (mode == "segv-handler") zek::MLC_Entry::logExceptionOnly();
  if (mode == "apphandler") ::signal(SIGTERM, &onAppSignal);  // before the first logger
  zek::logger& log = childLogger(file);
  if (mode == "segv" || mode == "segv-handler") {
    debugRecords(log, n);
    segv();
  } else if (mode == "thread-segv") {
    std::thread t([&log, n] {
      debugRecords(log, n);
      segv();
    });
    t.join();
  } else if (mode == "abort") {
    debugRecords(log, n);
    std::abort();
  } else if (mode == "apphandler") {
    debugRecords(log, n);
    ::raise(SIGTERM);
    // The application's handler ran, and the process goes on.
    return g_appSignal ? 0 : 5;
  } else if (mode == "xfsz" && argc >= 5) {
    struct rlimit small;
    ::getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = static_cast<rlim_t>(std::atoll(argv[4]));
    ::setrlimit(RLIMIT_FSIZE, &small);
    debugRecords(log, n);
    log.flush();
    return 0;
  } else if (mode == "wait") {
    debugRecords(log, n);
    {
      std::FILE* f = std::fopen((std::string(file) + ".ready").c_str(), "w");
      if (f) std::fclose(f);
    }
    for (;;) ::pause();
  } else if (mode == "exit") {
    debugRecords(log, n);
    std::exit(0);
  } else if (mode == "fsize" && argc >= 5) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim;
    ::getrlimit(RLIMIT_FSIZE, &lim);
    struct rlimit small = lim;
    small.rlim_cur = static_cast<rlim_t>(std::atoll(argv[4]));
    ::setrlimit(RLIMIT_FSIZE, &small);
    infoRecords(log, 0, n);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    infoRecords(log, n, 1);
    log.close();
    return 0;
  } else if (mode == "devfull") {
    infoRecords(log, 0, n, argc >= 5 ? std::strtoul(argv[4], nullptr, 10) : 0);
    log.close();
    return 0;
  } else if (mode == "rotate" && argc >= 6) {
    log.setMaxFileSize(std::strtoul(argv[5], nullptr, 10));
    if (argc >= 7) log.backupCount(static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)));
    log.setMaxNumofMsg(7);
    char msg[64];
    for (int i = 0; i < n; ++i) {
      std::snprintf(msg, sizeof msg, "W%s S%05d", argv[4], i);
      if (i % 5 == 4)
        zek::writeInfoLog(log, __FILE__, __LINE__, "child", msg, "INFO");
      else
        zek::writeDebugLog(log, __FILE__, __LINE__, "child", msg, "CHILD.DEBUG");
    }
    log.close();
    return 0;
  } else if (mode == "storm" && argc >= 5) {
    if (argc >= 6 && std::string(argv[5]) == "handler") zek::MLC_Entry::logExceptionOnly();
    // No rotation: the test reads FILE alone, and on a loaded machine the
    // threads may log past 10 MiB between the test's count and the
    // signal's write.
    log.setMaxFileSize(1ul << 30);
    int const fd = ::open(argv[4], O_RDWR);
    void* const map = fd < 0 ? MAP_FAILED
                             : ::mmap(nullptr, sizeof(unsigned) * static_cast<std::size_t>(n),
                                      PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return 4;
    auto* done = static_cast<std::atomic<unsigned>*>(map);
    for (int t = 1; t < n; ++t) std::thread([&log, t, done] { storm(log, t, done); }).detach();
    storm(log, 0, done);
  } else if (mode == "fork") {
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t)
      loggers.emplace_back([&log, &stop] {
        while (!stop.load()) debugRecords(log, 100);
      });
    int hung = 0;
    for (int i = 0; i < n; ++i) {
      pid_t const pid = ::fork();
      if (pid == 0) {
        ::alarm(10);
        log.flush();
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) ++hung;
    }
    stop.store(true);
    for (auto& t : loggers) t.join();
    log.close();
    if (hung > 0) std::fprintf(stderr, "%d of %d children hung\n", hung, n);
    return hung > 0 ? 1 : 0;
  }
  std::printf("bad mode %s\n", mode.c_str());
  return 3;
}
