// Records that survive the end of the process and a failing disk, and a log
// file shared by several processes, shown by running tests/log/logger_child
// as a child process and reading what reached the files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_fixture.h"
#include "zek/log/log_call.h"
#include "zek/log/logger.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// The write-out the children use (asyncWriteOut); every test runs with
// both.
bool g_async = false;
struct AsyncMode {
  explicit AsyncMode(bool on)
      : trace(__FILE__, __LINE__, on ? "asyncWriteOut" : "default write-out") {
    g_async = on;
  }
  ~AsyncMode() { g_async = false; }
  ::testing::ScopedTrace trace;
};

struct Child {
  int status = -1;
  std::string err;
  bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool signaled(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

pid_t start(std::vector<std::string> const& args, std::string const& errName) {
  pid_t const pid = ::fork();
  if (pid == 0) {
    struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    int const e = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(e, 2);
    ::setenv("ASAN_OPTIONS",
             "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
             "handle_abort=0:detect_leaks=0:allow_user_segv_handler=1",
             1);
    ::setenv("UBSAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0", 1);
    // The crash handler's stack walk allocates (symbolisation) by design;
    // under ThreadSanitizer its report of that must not end the child.
    ::setenv("TSAN_OPTIONS", "report_signal_unsafe=0", 1);
    ::setenv("RDN_CLI_CFG_FILE", "/nonexistent/zek_none.pml", 1);
    ::setenv("ZEK_CHILD_ASYNC_WRITE_OUT", g_async ? "1" : "0", 1);
    // The child tests the end signals at their default action: a test run
    // started in the background of a shell inherits SIGINT and SIGQUIT
    // ignored (and exec keeps that), which would make it wait for an end
    // that never comes.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    std::vector<char*> argv;
    std::string const exe = ZEK_LOGGER_CHILD;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = -1;
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "child did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

Child run(zek_test::ScratchDir const& dir, std::vector<std::string> const& args) {
  std::string const errName = dir.file("stderr");
  Child c;
  c.status = waitFor(start(args, errName));
  c.err = zek_test::readFile(errName);
  return c;
}

std::vector<std::string> lines(std::string const& text) {
  std::vector<std::string> r;
  std::istringstream is(text);
  for (std::string l; std::getline(is, l);) r.push_back(l);
  return r;
}

// The numbers of the "rec NNNNN" records in text, in file order.
std::vector<int> recordNumbers(std::string const& text) {
  std::vector<int> r;
  std::regex const re("rec (\\d{5})");
  for (auto const& l : lines(text)) {
    std::smatch m;
    if (std::regex_search(l, m, re)) r.push_back(std::stoi(m[1]));
  }
  return r;
}

// What is wrong with the record numbers got against 0..n-1: the missing,
// the repeated and the first out of order.
std::string difference(std::vector<int> const& got, int n) {
  std::vector<int> seen(static_cast<std::size_t>(n), 0);
  std::ostringstream os;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] >= 0 && got[i] < n) ++seen[static_cast<std::size_t>(got[i])];
    if (i > 0 && got[i] <= got[i - 1]) os << "out of order at " << i << " (" << got[i] << "); ";
  }
  os << "missing:";
  for (int i = 0; i < n; ++i)
    if (seen[static_cast<std::size_t>(i)] == 0) os << " " << i;
  os << "; repeated:";
  for (int i = 0; i < n; ++i)
    if (seen[static_cast<std::size_t>(i)] > 1) os << " " << i;
  return os.str();
}

std::vector<int> upTo(int n) {
  std::vector<int> r;
  for (int i = 0; i < n; ++i) r.push_back(i);
  return r;
}

// Every way the process may end: the cached records of the last write-out
// reach the file, whole and once.  99 and 250 records leave texts in the
// cache (the limit is 100 texts); 10 never reach a write-out of their own;
// 5000 end with full caches still handed to the write-out thread, or being
// written by it, when the process ends.
TEST(LoggerSurvives, CachedRecordsReachTheFileWhenTheProcessEnds) {
  for (bool async : {false, true}) {
    AsyncMode mode(async);
    struct Case {
      char const* mode;
      int signal;  // 0: exit status 0
    } const cases[] = {{"segv", SIGSEGV},
                       {"segv-handler", SIGSEGV},
                       {"thread-segv", SIGSEGV},
                       {"abort", SIGABRT},
                       {"exit", 0}};
    for (Case const& k : cases) {
      for (int n : {10, 99, 250, 5000}) {
        zek_test::ScratchDir dir;
        std::string const file = dir.file("child.log");
        Child const c = run(dir, {k.mode, file, std::to_string(n)});
        SCOPED_TRACE(std::string(k.mode) + " " + std::to_string(n) + ": " + c.err);
        if (k.signal)
          EXPECT_TRUE(c.signaled(k.signal)) << c.status;
        else
          EXPECT_TRUE(c.exited(0)) << c.status;
        std::string const text = zek_test::readFile(file);
        EXPECT_EQ(recordNumbers(text), upTo(n))
            << difference(recordNumbers(text), n) << "\n"
            << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
      }
    }
  }
}

// A file that reaches the size limit: the file ends at a whole record, the
// failure and the recovery are reported once each, and the records that
// could not be written reach the file once writing works again.
TEST(LoggerSurvives, FullFileLeavesWholeRecordsAndCatchesUp) {
  for (bool async : {false, true}) {
    AsyncMode mode(async);
    for (char const* limit : {"5000", "5051", "20017"}) {
      zek_test::ScratchDir dir;
      std::string const file = dir.file("full.log");
      Child const c = run(dir, {"fsize", file, "400", limit});
      SCOPED_TRACE(std::string("limit ") + limit + ": " + c.err);
      EXPECT_TRUE(c.exited(0)) << c.status;
      std::string const text = zek_test::readFile(file);
      EXPECT_EQ(recordNumbers(text), upTo(401));
      for (auto const& l : lines(text))
        EXPECT_NE(l.find("[CHILD][INFO] rec "), std::string::npos) << l;
      std::regex const fail("zek logger \\[CHILD\\]: cannot write " + file +
                            ": file too large; its records are kept and written when writing "
                            "works again\n");
      std::regex const again("zek logger \\[CHILD\\]: writing " + file + " again\n");
      auto count = [&c](std::regex const& re) {
        return std::distance(std::sregex_iterator(c.err.begin(), c.err.end(), re),
                             std::sregex_iterator());
      };
      EXPECT_EQ(count(fail), 1);
      EXPECT_EQ(count(again), 1);
    }
  }
}

// The records cached before SIGTERM, SIGHUP, SIGINT (tried from outside in
// the test above) or SIGXFSZ reach the file, and the process still ends by
// the signal; an application's own handler is left in place.
TEST(LoggerSurvives, EndSignalsWriteTheCachesAndLeaveTheApplicationsHandler) {
  for (bool async : {false, true}) {
    AsyncMode mode(async);
    {
      zek_test::ScratchDir dir;
      std::string const file = dir.file("app.log");
      Child const c = run(dir, {"apphandler", file, "250"});
      EXPECT_TRUE(c.exited(0)) << c.status << " " << c.err;
      EXPECT_EQ(recordNumbers(zek_test::readFile(file)), upTo(250));
    }
    // A write that passes the file size limit: SIGXFSZ ends the process,
    // and the file ends at a whole record within the limit, with every
    // record before it.
    for (char const* limit : {"3000", "20017"}) {
      zek_test::ScratchDir dir;
      std::string const file = dir.file("xfsz.log");
      Child const c = run(dir, {"xfsz", file, "400", limit});
      SCOPED_TRACE(std::string("limit ") + limit + ": " + c.err);
      EXPECT_TRUE(c.signaled(SIGXFSZ)) << c.status;
      std::string const text = zek_test::readFile(file);
      EXPECT_LE(text.size(), std::stoul(limit));
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text.back(), '\n');
      std::vector<int> const got = recordNumbers(text);
      EXPECT_EQ(got, upTo(static_cast<int>(got.size())));
      EXPECT_GT(got.size(), 10u);
    }
  }
}

// ^C on the controlling terminal: SIGINT comes from the kernel (no sender
// process), and still ends the process by SIGINT after the cached records
// are written.
TEST(LoggerSurvives, InterruptFromTheTerminalEndsTheProcessAfterTheCachesAreWritten) {
  int const master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string const slave = ::ptsname(master);
  zek_test::ScratchDir dir;
  std::string const file = dir.file("tty.log");
  pid_t const pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int const tty = ::open(slave.c_str(), O_RDWR);  // the controlling terminal
    if (tty < 0) ::_exit(126);
    ::dup2(tty, 0);
    int const e = ::open(dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(e, 2);
    ::setenv("RDN_CLI_CFG_FILE", "/nonexistent/zek_none.pml", 1);
    ::signal(SIGINT, SIG_DFL);  // not inherited ignored from a background run
    std::string const exe = ZEK_LOGGER_CHILD;
    ::execl(exe.c_str(), exe.c_str(), "wait", file.c_str(), "250", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!zek_test::exists(file + ".ready") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(::write(master, "\x03", 1), 1);
  int const status = waitFor(pid);
  ::close(master);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(recordNumbers(zek_test::readFile(file)), upTo(250));
}

// A file that cannot be written up to the end: the failure is reported
// once, and the last write at exit says how many records and bytes are lost
// with it; the exit status is unchanged.
TEST(LoggerSurvives, WritesThatFailUntilTheEndAreReportedOnceAndCountedAtExit) {
  for (bool async : {false, true}) {
    AsyncMode mode(async);
    zek_test::ScratchDir dir;
    struct Case {
      std::string file, reason;
    } const cases[] = {{"/dev/full", "no space left on device"}, {dir.file(""), "is a directory"}};
    for (Case const& k : cases) {
      SCOPED_TRACE(k.file);
      Child const c = run(dir, {"devfull", k.file, "50"});
      EXPECT_TRUE(c.exited(0)) << c.status;
      std::regex const re("zek logger \\[CHILD\\]: cannot write " + k.file + ": " + k.reason +
                          "; its records are kept and written when writing works again\n"
                          "zek logger \\[CHILD\\]: 50 records \\(\\d+ bytes\\) could not be "
                          "written to " +
                          k.file + " at exit: " + k.reason + "\n");
      EXPECT_TRUE(std::regex_match(c.err, re)) << c.err;
    }
    // More than the kept 10 MiB: the oldest texts were dropped while the
    // writes failed, and the count at exit says so too.
    Child const c = run(dir, {"devfull", "/dev/full", "6000", "2000"});
    EXPECT_TRUE(c.exited(0)) << c.status;
    std::smatch m;
    std::regex const re(
        "zek logger \\[CHILD\\]: (\\d+) records \\(\\d+ bytes\\) could not be "
        "written to /dev/full at exit: no space left on device; (\\d+) older "
        "records were dropped while it failed\n");
    ASSERT_TRUE(std::regex_search(c.err, m, re)) << c.err;
    EXPECT_EQ(std::stoul(m[1]) + std::stoul(m[2]), 6000u) << c.err;
    EXPECT_GT(std::stoul(m[2]), 0u);
  }
}

// A log path that names a FIFO (with or without a reader) never holds the
// process: the path is refused, once on standard error, and nothing reaches
// a reader.  The null device stands in for a file.
TEST(LoggerSurvives, AFifoAsTheLogPathIsRefusedWithoutHanging) {
  for (int reader : {0, 1}) {
    SCOPED_TRACE(reader ? "with a reader" : "without a reader");
    zek_test::ScratchDir dir;
    std::string const fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    int const rfd = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    Child const c = run(dir, {"devfull", fifo, "20"});
    EXPECT_TRUE(c.exited(0)) << c.status;
    std::string const refused =
        "zek logger [CHILD]: cannot write " + fifo + ": not a regular file;";
    std::size_t const at = c.err.find(refused);
    EXPECT_NE(at, std::string::npos) << c.err;
    EXPECT_EQ(c.err.find(refused, at + 1), std::string::npos) << c.err;
    if (rfd >= 0) {
      char buf[64];
      EXPECT_LE(::read(rfd, buf, sizeof buf), 0);
      ::close(rfd);
    }
  }
  zek_test::ScratchDir dir;
  Child const c = run(dir, {"devfull", "/dev/null", "20"});
  EXPECT_TRUE(c.exited(0)) << c.status;
  EXPECT_EQ(c.err.find("cannot write"), std::string::npos) << c.err;
}

// Four processes share one file and rotate it once: every record is in the
// backup or the current file, once, in each writer's order.
TEST(LoggerSurvives, ProcessesSharingAFileLoseNoRecordAtRotation) {
  for (bool async : {false, true}) {
    AsyncMode mode(async);
    int const kWriters = 4, kRecords = 1500;
    // A record is about 64 bytes: 4 * 1500 * 64 = 384000 bytes in all, so one
    // rotation at 240000 bytes and none after it.
    std::string const rotateAt = "240000";
    for (int trial = 0; trial < 8; ++trial) {
      zek_test::ScratchDir dir;
      std::string const file = dir.file("shared.log");
      std::vector<pid_t> pids;
      for (int w = 0; w < kWriters; ++w)
        pids.push_back(
            start({"rotate", file, std::to_string(kRecords), std::to_string(w), rotateAt},
                  dir.file("stderr" + std::to_string(w))));
      for (pid_t p : pids) EXPECT_EQ(waitFor(p), 0);
      ASSERT_TRUE(zek_test::exists(file + ".bak")) << "trial " << trial;
      std::string const bak = zek_test::readFile(file + ".bak");
      std::string const cur = zek_test::readFile(file);
      EXPECT_LE(bak.size(), 240000u);
      std::map<int, std::vector<int>> seen;
      std::regex const re("\\] W(\\d) S(\\d{5})$");
      for (auto const& l : lines(bak + cur)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(l, m, re)) << "torn or mixed: " << l;
        seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
      }
      for (int w = 0; w < kWriters; ++w) EXPECT_EQ(seen[w], upTo(kRecords)) << "writer " << w;
    }
  }
}

// The same with numbered backups: four processes rotate one file several
// times, keeping every generation; the backups from the oldest to the
// current file hold every record once, in each writer's order.
TEST(LoggerSurvives, ProcessesSharingAFileKeepEveryGenerationWhole) {
  for (bool async : {false, true}) {
    AsyncMode mode(async);
    int const kWriters = 4, kRecords = 1500;
    // 384000 bytes in files of at most 60000: about seven rotations, all
    // kept with 12 generations.
    std::string const rotateAt = "60000", gens = "12";
    for (int trial = 0; trial < 4; ++trial) {
      zek_test::ScratchDir dir;
      std::string const file = dir.file("shared.log");
      std::vector<pid_t> pids;
      for (int w = 0; w < kWriters; ++w)
        pids.push_back(
            start({"rotate", file, std::to_string(kRecords), std::to_string(w), rotateAt, gens},
                  dir.file("stderr" + std::to_string(w))));
      for (pid_t p : pids) EXPECT_EQ(waitFor(p), 0);
      EXPECT_FALSE(zek_test::exists(file + ".bak"));
      EXPECT_FALSE(zek_test::exists(file + ".12")) << "more rotations than expected";
      ASSERT_TRUE(zek_test::exists(file + ".5")) << "trial " << trial;
      std::string all;
      for (int k = 11; k >= 1; --k) {
        std::string const g = file + "." + std::to_string(k);
        if (!zek_test::exists(g)) continue;
        std::string const text = zek_test::readFile(g);
        EXPECT_LE(text.size(), 60000u) << g;
        all += text;
      }
      all += zek_test::readFile(file);
      std::map<int, std::vector<int>> seen;
      std::regex const re("\\] W(\\d) S(\\d{5})$");
      for (auto const& l : lines(all)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(l, m, re)) << "torn or mixed: " << l;
        seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
      }
      for (int w = 0; w < kWriters; ++w) EXPECT_EQ(seen[w], upTo(kRecords)) << "writer " << w;
    }
  }
}

// fork() while other threads log (and the write-out thread writes): every
// child can write the logger's caches out at once; none finds a lock of the
// logger that its copy can never take.
TEST(LoggerSurvives, ChildOfAForkWhileOthersLogCanFlush) {
  for (bool async : {false, true}) {
    AsyncMode mode(async);
    zek_test::ScratchDir dir;
    Child const c = run(dir, {"fork", dir.file("fork.log"), "150"});
    EXPECT_TRUE(c.exited(0)) << c.status << " " << c.err;
  }
}

// In-process: a missing directory is made; a path that cannot be written
// keeps the records until it can.
TEST(LoggerSurvives, MissingDirectoryIsMadeAndUnwritableOneCatchesUp) {
  zek_test::ScratchDir dir;
  {
    zek::logger log;
    std::string const file = dir.file("a/b/c.log");
    log.filename(zek::istr(file));
    zek::writeInfoLog(log, __FILE__, __LINE__, "f", "rec 00000", "INFO");
    EXPECT_EQ(recordNumbers(zek_test::readFile(file)), upTo(1));
  }
  // A path that cannot be opened yet: a plain file stands where the
  // directory should be (this holds for root too, unlike permissions).
  std::string const blocker = dir.file("blocker");
  { std::ofstream(blocker) << "x"; }
  zek::logger log;
  std::string const file = blocker + "/x.log";
  log.filename(zek::istr(file));
  int const saved = ::dup(2);
  int const null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);  // the one failure report
  for (int i = 0; i < 3; ++i) {
    char msg[32];
    std::snprintf(msg, sizeof msg, "rec %05d", i);
    zek::writeInfoLog(log, __FILE__, __LINE__, "f", msg, "INFO");
  }
  ::dup2(saved, 2);
  ::close(saved);
  ::close(null);
  EXPECT_FALSE(zek_test::exists(file));
  std::filesystem::remove(blocker);
  log.flush();
  EXPECT_EQ(recordNumbers(zek_test::readFile(file)), upTo(3));
}

// In-process: a rotation that fails is told once on standard error (not on
// the console), tried again at most once a second, and its recovery is
// told; no record is lost meanwhile.
TEST(LoggerSurvives, AFailingRotationIsToldOnceAndSoIsItsRecovery) {
  zek_test::ScratchDir dir;
  std::string const file = dir.file("r.log"), bak = file + ".bak";
  std::filesystem::create_directories(bak + "/in");  // stands where the backup goes
  std::string const errName = dir.file("stderr");
  zek_test::CoutCapture out;
  int const saved = ::dup(2);
  int const e = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(e, 2);
  ::close(e);
  bool soon = false, heldBack = false;
  {
    zek::logger log;
    log.filename(zek::istr(file));
    log.setMaxFileSize(2000);
    auto records = [&log](int first, int n) {
      char msg[32];
      for (int i = first; i < first + n; ++i) {
        std::snprintf(msg, sizeof msg, "rec %05d", i);
        zek::writeInfoLog(log, __FILE__, __LINE__, "f", msg, "INFO");
      }
    };
    auto const t0 = std::chrono::steady_clock::now();
    records(0, 200);  // about 15 kB against 2000 bytes
    std::filesystem::remove_all(bak);
    records(200, 1);
    // The first failure came after t0: within a second of it nothing is
    // tried again.
    soon = std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(500);
    heldBack = !zek_test::exists(bak);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    records(201, 1);
  }
  ::dup2(saved, 2);
  ::close(saved);
  std::string const err = zek_test::readFile(errName);
  auto count = [&err](std::string const& what) {
    std::size_t n = 0;
    for (std::size_t p = 0; (p = err.find(what, p)) != std::string::npos; ++p) ++n;
    return n;
  };
  EXPECT_EQ(count("zek logger: rename log file to " + bak + " failure: "), 1u) << err;
  EXPECT_EQ(count("zek logger: rename log file to " + bak + " works again\n"), 1u) << err;
  EXPECT_EQ(out.text().find("rename log file"), std::string::npos) << out.text();
  if (soon) {
    EXPECT_TRUE(heldBack);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(bak));
  EXPECT_EQ(recordNumbers(zek_test::readFile(bak) + zek_test::readFile(file)), upTo(202));
}

// A fatal signal (SIGSEGV, SIGABRT, SIGBUS) or one that ends the process by
// its default action (SIGTERM, SIGHUP, SIGINT) sent from outside while
// eight threads log (the main thread
// among them, so that it is the one a signal to the process usually
// interrupts, asleep on a logger lock or inside a write-out), and while one
// thread logs (no other thread to take over a signal that found it inside
// a logger lock): the process always ends by the signal within a bounded
// time, and every record whose write returned before the signal is in the
// file, whole and once.  ZEK_SIGNAL_TRIALS sets the trials per signal,
// handler, mode and thread count (the reliability runs use 200).
TEST(LoggerSurvives, SignalFromOutsideDuringLoggingNeverHangsNorLoses) {
  // ThreadSanitizer runs a handler at its own safe points, with a context
  // of its own, not where the signal interrupted the thread: the put-off of
  // a signal that found a thread inside a logger lock cannot be shown under
  // it (and its allocator hangs the crash handler's walk).
  if (kThreadSanitizer) GTEST_SKIP() << "signal delivery is ThreadSanitizer's";
  int const kThreads = 8;
  int trials = 2;
  if (char const* t = std::getenv("ZEK_SIGNAL_TRIALS")) trials = std::atoi(t);
  std::mt19937 rng(std::random_device{}());
  std::map<std::string, int> hangs, losses;
  for (int threads : {kThreads, 1})
    for (bool async : {false, true}) {
      AsyncMode mode(async);
      for (bool handler : {false, true}) {
        // The signals that end a process without a fault are the logger's
        // own (the crash handler does not take them).
        std::vector<int> sigs = {SIGSEGV, SIGABRT, SIGBUS};
        if (!handler) sigs.insert(sigs.end(), {SIGTERM, SIGHUP, SIGINT});
        for (int sig : sigs) {
          std::string const what = std::to_string(threads) + " threads " +
                                   (handler ? "handler " : "") + strsignal(sig) +
                                   (async ? " async" : "");
          for (int trial = 0; trial < trials; ++trial) {
            SCOPED_TRACE(what + " trial " + std::to_string(trial));
            zek_test::ScratchDir dir;
            std::string const file = dir.file("storm.log");
            std::string const counters = dir.file("counters");
            {
              std::ofstream c(counters, std::ios::binary);
              c << std::string(sizeof(unsigned) * kThreads, '\0');
            }
            int const cfd = ::open(counters.c_str(), O_RDONLY);
            ASSERT_GE(cfd, 0);
            void* const map =
                ::mmap(nullptr, sizeof(unsigned) * kThreads, PROT_READ, MAP_SHARED, cfd, 0);
            ::close(cfd);
            ASSERT_NE(map, MAP_FAILED);
            auto const* done = static_cast<unsigned const volatile*>(map);
            std::vector<std::string> args = {"storm", file, std::to_string(threads), counters};
            if (handler) args.push_back("handler");
            pid_t const pid = start(args, dir.file("stderr"));
            // Kill after a random number of records (some before the first
            // write-out, most in full flow).
            unsigned const after =
                std::uniform_int_distribution<unsigned>(50, threads == 1 ? 8000 : 40000)(rng);
            auto total = [&] {
              unsigned n = 0;
              for (int t = 0; t < kThreads; ++t) n += done[t];
              return n;
            };
            auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (total() < after && std::chrono::steady_clock::now() < until)
              std::this_thread::yield();
            // The records whose write returned before the signal was sent.
            std::vector<unsigned> const written(done, done + kThreads);
            ::kill(pid, sig);
            int status = -1;
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            bool hung = false;
            while (::waitpid(pid, &status, WNOHANG) == 0) {
              if (std::chrono::steady_clock::now() > deadline) {
                hung = true;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ::munmap(map, sizeof(unsigned) * kThreads);
            if (hung) {
              ++hangs[what];
              ADD_FAILURE() << "the process hung after the signal";
              continue;
            }
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
                << status << " " << zek_test::readFile(dir.file("stderr"));
            std::vector<std::vector<unsigned>> seen(kThreads);
            std::regex const re("\\] T(\\d) S(\\d{8})$");
            bool torn = false;
            for (auto const& l : lines(zek_test::readFile(file))) {
              std::smatch m;
              if (!std::regex_search(l, m, re)) {
                torn = true;
                ADD_FAILURE() << "torn or mixed: " << l;
                continue;
              }
              seen[std::stoul(m[1])].push_back(static_cast<unsigned>(std::stoul(m[2])));
            }
            bool lost = torn;
            for (int t = 0; t < kThreads; ++t) {
              // 0, 1, ... with nothing missing or repeated, at least up to the
              // last record whose write returned before the signal was sent
              // (the threads go on logging until the signal's write has
              // taken the caches).
              std::vector<unsigned> const& s = seen[static_cast<std::size_t>(t)];
              bool ok = s.size() >= written[static_cast<std::size_t>(t)];
              for (std::size_t i = 0; ok && i < s.size(); ++i) ok = s[i] == i;
              if (!ok) {
                lost = true;
                ADD_FAILURE() << "thread " << t << ": " << s.size() << " records in the file, "
                              << written[static_cast<std::size_t>(t)] << " written; "
                              << zek_test::readFile(dir.file("stderr"));
              }
            }
            if (lost) ++losses[what];
          }
        }
      }
    }
  for (auto const& h : hangs) std::cerr << h.first << ": " << h.second << " hangs\n";
  for (auto const& l : losses) std::cerr << l.first << ": " << l.second << " with records lost\n";
}

}  // namespace
