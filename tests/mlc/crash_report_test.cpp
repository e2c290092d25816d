// Crash reports.  Every fault happens in a child process (tests/mlc/
// crash_helper, copied into a fresh directory per test so that its exception
// log "<exe>.exp.xml" is its own); the test runner itself never faults.
#include "zek/mlc/crash_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "zek/log/log_factory.h"
#include "zek/mlc/mlc_entry.h"

namespace fs = std::filesystem;

namespace {

// A file that is missing or can't be opened gives "" and no exception, so a child that left no log
// shows up as a failed comparison in the test.
std::string readFile(fs::path const& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The line of the helper's source that carries the marker "// fault: what".
unsigned lineOf(std::string const& what) {
  std::ifstream in(ZEK_CRASH_HELPER_SOURCE);
  std::string line;
  // Counting starts at 1 to agree with the line numbers in a stack entry. The marker is matched as
  // a substring and the first hit wins, so one marker text must not be the beginning of another
  // that stands earlier in the source. A marker that is not found gives 0.
  for (unsigned n = 1; std::getline(in, line); ++n)
    if (line.find("// fault: " + what) != std::string::npos) return n;
  return 0;
}

// The raw waitpid status together with what the child wrote. WTERMSIG has a meaning only after
// WIFSIGNALED has said yes, hence the order in signaled().
struct Child {
  int status = 0;
  std::string out, err;
  bool signaled(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zek_crash_XXXXXX";
    // mkdtemp writes the chosen name back into its argument, so tmpl has to be a writable array
    // and is read only after the call.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    exe_ = dir_ / "crash_helper";
    fs::copy_file(ZEK_CRASH_HELPER, exe_);
    log_ = exe_.string() + ".exp.xml";
  }
  void TearDown() override {
    // With the error_code overload a failed clean-up doesn't throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Starts the helper in the given mode, waits for its end and returns its status and output. The
  // log stays in place between calls, so a test that runs several modes must remove or prepare
  // log_ itself.
  Child run(char const* mode) {
    Child c;
    std::string const outName = (dir_ / "stdout").string(), errName = (dir_ / "stderr").string();
    pid_t const pid = ::fork();
    if (pid == 0) {
      struct rlimit none = {0, 0};
      ::setrlimit(RLIMIT_CORE, &none);  // no core files from the faults
      // O_TRUNC matters when one test calls run() repeatedly: each child's output replaces that of
      // the child before.
      int const o = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int const e = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(o, 1);
      ::dup2(e, 2);
      // Under the sanitizers the helper's own handlers must stay in charge.
      ::setenv("ASAN_OPTIONS",
               "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
               "handle_sigtrap=0:detect_leaks=0:allow_user_segv_handler=1",
               1);
      ::setenv("UBSAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0", 1);
      ::setenv("RDN_CLI_CFG_FILE", (dir_ / "none.pml").c_str(), 1);
      ::execl(exe_.c_str(), exe_.c_str(), mode, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    EXPECT_GT(pid, 0);
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polling with WNOHANG instead of a blocking wait lets the 15 second limit take effect. The
    // loop goes on while waitpid returns 0, that is, while the child is still running.
    while (::waitpid(pid, &c.status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &c.status, 0);
        // By now the hung child has been killed and reaped, so its status says SIGKILL and a
        // caller expecting another signal fails as well.
        ADD_FAILURE() << "helper did not end: " << mode;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read after the child has been reaped, so nothing more is being written to either file by it.
    c.out = readFile(outName);
    c.err = readFile(errName);
    return c;
  }

  fs::path dir_, exe_, log_;
};

// The first STACKENTRY naming the function, or "".
std::string entryFor(std::string const& record, std::string const& decl) {
  // decl goes into the pattern unescaped, so callers write parentheses as \\( and \\). The part
  // after it accepts the rest of the declaration, such as a parameter list, and excluding the
  // newline keeps a match within one entry.
  std::regex const re("<STACKENTRY decl=\"" + decl + "[^\"]*\"[^\n]*/>");
  std::smatch m;
  return std::regex_search(record, m, re) ? m.str() : std::string();
}

TEST_F(CrashTest, NullWriteLeavesRecordWithStackAndDiesBySignal) {
  Child const c = run("null-write");
  EXPECT_TRUE(c.signaled(SIGSEGV)) << c.status << c.err;
  std::string const rec = readFile(log_);
  std::regex const head(
      "^<EXCEPTION code=\"C0000005\" addr=\"[0-9A-F]{16}\" date=\"\\d\\d/\\d\\d/\\d\\d\" "
      "time=\"\\d\\d:\\d\\d:\\d\\d\" code_desc=\"ACCESS VIOLATION\" "
      "more_desc=\" write attempt to address 0x0000000000000010 \">\n");
  EXPECT_TRUE(std::regex_search(rec, head)) << rec;
  std::string const e = entryFor(rec, "\\(anonymous namespace\\)::crashNullWrite");
  ASSERT_FALSE(e.empty()) << rec;
  EXPECT_NE(e.find("srcfile=\"" ZEK_CRASH_HELPER_SOURCE "\""), std::string::npos) << e;
  // Ties the reported line to the marked statement itself, so the helper's source can be edited
  // without changing a number here.
  EXPECT_NE(e.find("line=\"" + std::to_string(lineOf("null write")) + "\""), std::string::npos)
      << e;
  EXPECT_TRUE(std::regex_search(e, std::regex("decl_offset=\"\\+\\d+\" ")));
  EXPECT_TRUE(std::regex_search(e, std::regex("line_offset=\"\\+\\d+\" ")));
  EXPECT_TRUE(std::regex_search(e, std::regex("module=\"crash_helper\" base=\"[0-9a-f]{16}\" /")));
  // The caller follows the faulting function, and the record is closed.
  EXPECT_LT(rec.find(e), rec.find("decl=\"main\""));
  // The expected ending is 15 characters long: two newlines, the 12 of the closing tag and one
  // more newline. The entry asserted above is longer than that, so the subtraction can't wrap.
  EXPECT_EQ(rec.substr(rec.size() - 15), "\n\n</EXCEPTION>\n");
  EXPECT_NE(c.err.find("*** Unhandled Exception!\n   ExpCode: 0xC0000005\n   ExpFlags: "),
            std::string::npos)
      << c.err;
  EXPECT_TRUE(
      std::regex_search(c.err, std::regex("ExpAddress: 0x[0-9A-F]{16}\n   Please report!")));
}

// Fault kinds: the signal the child dies by and the record's code.
TEST_F(CrashTest, FaultKindsMapToTheirCodes) {
  // One row per helper mode. Both recursion rows and the null read die by SIGSEGV, yet the first
  // two must be recorded as C00000FD and the last as C0000005, so the signal alone doesn't decide
  // the code.
  struct Case {
    char const* mode;
    int sig;
    char const* code;
    char const* desc;
    char const* frame;  // a function the walk must name
  } const cases[] = {
      {"recursion", SIGSEGV, "C00000FD", "STACK OVERFLOW", "crashRecurse"},
      {"thread-recursion", SIGSEGV, "C00000FD", "STACK OVERFLOW", "crashRecurse"},
      {"divide", SIGFPE, "C0000094", "INT DIVIDE BY ZERO", "crashDivide"},
      {"illegal", SIGILL, "C000001D", "ILLEGAL INSTRUCTION", "crashIllegal"},
      {"breakpoint", SIGTRAP, "80000003", "BREAKPOINT", "crashBreakpoint"},
      {"entry-null-read", SIGSEGV, "C0000005", "ACCESS VIOLATION", "crashNullRead"},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.mode);
    std::error_code ec;
    // A new record is appended to an existing log, while the check below wants it at the start of
    // the file. The log of the previous row therefore has to go first.
    fs::remove(log_, ec);
    Child const c = run(k.mode);
    EXPECT_TRUE(c.signaled(k.sig)) << c.status << c.err;
    std::string const rec = readFile(log_);
    // rfind with position 0 can match only at index 0, which makes it a test for a prefix.
    EXPECT_EQ(rec.rfind(std::string("<EXCEPTION code=\"") + k.code + "\"", 0), 0u) << rec;
    EXPECT_NE(rec.find(std::string("code_desc=\"") + k.desc + "\""), std::string::npos) << rec;
    EXPECT_FALSE(entryFor(rec, std::string("\\(anonymous namespace\\)::") + k.frame).empty())
        << rec.substr(0, 2000);
    EXPECT_NE(rec.find("</EXCEPTION>\n"), std::string::npos);
  }
  // The read detail of an access violation, and a bounded walk of an
  // overflowed stack.
  fs::remove(log_);
  run("entry-null-read");
  EXPECT_NE(readFile(log_).find("more_desc=\" read attempt to address 0x0000000000000020 \""),
            std::string::npos);
  fs::remove(log_);
  run("recursion");
  std::string const rec = readFile(log_);
  std::size_t entries = 0;
  // Each pass steps one character past the last hit, so an entry is counted once. The exact count
  // shows that the recursion went deeper than the limit and that the walk stopped there.
  for (std::size_t p = 0; (p = rec.find("<STACKENTRY", p)) != std::string::npos; ++p) ++entries;
  EXPECT_EQ(entries, zek::crash::kMaxFrames);
}

// A stack overflow of the main thread, of a zek thread or of an application
// thread that logs: the handlers run on the thread's alternate stack, so the
// cached records reach the file, and with the crash handler the overflow is
// recorded.
TEST_F(CrashTest, StackOverflowKeepsTheRecordsAndIsReported) {
  for (char const* where : {"main", "zek", "app"}) {
    // Three threads with and without the handler give six modes, for example "overflow-zek" and
    // "overflow-zek-handler".
    for (bool handler : {false, true}) {
      std::string const mode = std::string("overflow-") + where + (handler ? "-handler" : "");
      SCOPED_TRACE(mode);
      std::string const records = exe_.string() + ".records.log";
      std::error_code ec;
      fs::remove(log_, ec);
      // Left in place, the records of the previous mode could satisfy the count even if this child
      // wrote none.
      fs::remove(records, ec);
      Child const c = run(mode.c_str());
      EXPECT_TRUE(c.signaled(SIGSEGV)) << c.status << c.err;
      std::string const text = readFile(records);
      std::regex const re("rec (\\d{5})");
      int next = 0;
      // The numbers must run 0, 1, 2 and so on without a gap, a repeat or a swap: "rec 00007" has
      // to be the eighth match. Records lost at the end don't break this sequence, so the total of
      // 50 is checked after the loop.
      for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
           it != std::sregex_iterator(); ++it, ++next)
        ASSERT_EQ(std::stoi((*it)[1]), next) << text;
      EXPECT_EQ(next, 50) << text;
      if (handler) {
        EXPECT_NE(readFile(log_).find("code_desc=\"STACK OVERFLOW\""), std::string::npos);
        EXPECT_NE(c.err.find("ExpCode: 0xC00000FD"), std::string::npos) << c.err;
      }
    }
  }
}

TEST_F(CrashTest, CallThroughNullPointerGivesPcZeroEntryThenCaller) {
  Child const c = run("null-call");
  EXPECT_TRUE(c.signaled(SIGSEGV));
  std::string const rec = readFile(log_);
  // A program counter of zero belongs to no function, so the walk gives it a fixed entry without
  // file or line and must still find the caller behind it.
  std::size_t const zero = rec.find("<STACKENTRY decl=\"(-nosymbols- PC == 0)\"/>\n");
  ASSERT_NE(zero, std::string::npos) << rec;
  std::string const caller = entryFor(rec, "\\(anonymous namespace\\)::crashCallNull");
  ASSERT_FALSE(caller.empty()) << rec;
  EXPECT_GT(rec.find(caller), zero);
  EXPECT_NE(caller.find("line=\"" + std::to_string(lineOf("null call")) + "\""), std::string::npos)
      << caller;
}

TEST_F(CrashTest, FullLogMovesToOldBeforeTheNewRecord) {
  // Exactly kRotateSize bytes, so the test pins the boundary: reaching the size is enough to move
  // the log.
  std::string const big(zek::crash::kRotateSize, 'x');
  std::ofstream(log_, std::ios::binary) << big;
  std::string const oldName = log_.string() + ".old";
  // An older ".old" file is already there, and the move has to replace it, not fail on it or
  // append to it.
  std::ofstream(oldName) << "older";
  run("null-write");
  EXPECT_EQ(readFile(oldName), big);
  std::string const rec = readFile(log_);
  EXPECT_EQ(rec.rfind("<EXCEPTION code=\"C0000005\"", 0), 0u) << rec.substr(0, 200);

  // Below the limit the log is appended to.
  std::ofstream(log_, std::ios::binary | std::ios::trunc) << "kept\n";
  run("divide");
  std::string const appended = readFile(log_);
  EXPECT_EQ(appended.rfind("kept\n<EXCEPTION code=\"C0000094\"", 0), 0u) << appended.substr(0, 200);
  // Still the content from the first run, which shows that the second run left the old file alone.
  EXPECT_EQ(readFile(oldName), big);
}

TEST_F(CrashTest, UnwritableLogFallsBackToStandardOutput) {
  fs::create_directory(log_);  // a directory where the log would be
  // Opening a directory for writing fails for root too, which removing write permission would not
  // ensure.
  Child const c = run("null-write");
  EXPECT_TRUE(c.signaled(SIGSEGV));
  EXPECT_EQ(c.out.rfind("<EXCEPTION code=\"C0000005\"", 0), 0u) << c.out;
  EXPECT_NE(c.out.find("</EXCEPTION>\n"), std::string::npos);
}

TEST_F(CrashTest, EntryWithOptionOffInstallsNothing) {
  Child const c = run("entry-off");
  // The child still dies by the signal, but with no handler in place neither a log nor a message
  // on standard error appears.
  EXPECT_TRUE(c.signaled(SIGSEGV));
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_EQ(c.err.find("Unhandled Exception"), std::string::npos);
}

// In the test process itself: the counted activation (nothing faults).
TEST(MlcEntry, NestedEntriesInitialiseOnceAndShutDownOnce) {
  zek::logger& log = zek::logger_factory::instance("ZEK");
  bool const saved = log.mlcOn();

  log.mlcOn(false);
  // The counters belong to the whole process and may not start at zero, so later checks compare
  // with values taken here. The entry count, by contrast, is expected to be exact.
  unsigned const init0 = zek::crash::initialisations();
  {
    // With the option off the entry is counted all the same, but neither the handler nor the
    // walker is set up.
    zek::MLC_Entry off;
    EXPECT_EQ(zek::crash::entryCount(), 1u);
    EXPECT_FALSE(zek::crash::handlerInstalled());
    EXPECT_FALSE(zek::crash::walkerInitialised());
  }
  EXPECT_EQ(zek::crash::initialisations(), init0);
  EXPECT_EQ(zek::crash::entryCount(), 0u);

  log.mlcOn(true);
  unsigned const down0 = zek::crash::shutdowns();
  {
    zek::MLC_Entry outer;
    EXPECT_TRUE(zek::crash::handlerInstalled());
    EXPECT_TRUE(zek::crash::walkerInitialised());
    char exe[4096];
    // readlink doesn't end the text with a null character, so the string is built from the
    // returned length.
    ssize_t const n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string const path(exe, static_cast<std::size_t>(n));
    EXPECT_EQ(zek::crash::exceptionLogName(), path + ".exp.xml");
    EXPECT_EQ(zek::crash::leakLogName(), path + ".mem.xml-leaks");
    {
      zek::MLC_Entry inner;
      // The static pair counts like an object: outer, inner and this call make 3. The stop() below
      // takes back only this one, and inner's destructor takes the next, leaving outer's
      // activation in force.
      zek::MLC_Entry::start();
      EXPECT_EQ(zek::crash::entryCount(), 3u);
      zek::MLC_Entry::stop();
    }
    EXPECT_EQ(zek::crash::initialisations(), init0 + 1);
    EXPECT_EQ(zek::crash::shutdowns(), down0);
    EXPECT_TRUE(zek::crash::handlerInstalled());
  }
  // Shutdown happens when the last activation ends, once for the whole nest, and clears the
  // handler, the walker and the leak log's name.
  EXPECT_EQ(zek::crash::shutdowns(), down0 + 1);
  EXPECT_FALSE(zek::crash::handlerInstalled());
  EXPECT_FALSE(zek::crash::walkerInitialised());
  EXPECT_EQ(zek::crash::leakLogName(), "");
  zek::MLC_Entry::stop();  // unbalanced: ignored
  EXPECT_EQ(zek::crash::entryCount(), 0u);
  // The logger is shared with the other tests in this process, so its setting is put back.
  log.mlcOn(saved);
}

TEST(CrashRecord, CodeNamesAndEscaping) {
  // The texts are compared exactly, including the blank at the end of "DBG CONTROL C ". The last
  // row is a code without a name of its own and gets the fallback text.
  struct {
    unsigned code;
    char const* name;
  } const names[] = {{0xC0000005u, "ACCESS VIOLATION"},      {0xC00000FDu, "STACK OVERFLOW"},
                     {0xC0000094u, "INT DIVIDE BY ZERO"},    {0x40010005u, "DBG CONTROL C "},
                     {0x80000002u, "DATATYPE MISALIGNMENT"}, {0x12345678u, "<unkown exception>"}};
  for (auto const& n : names) EXPECT_STREQ(zek::crash::codeName(n.code), n.name) << n.code;
  EXPECT_EQ(zek::crash::xmlEscape("a<b>&\"c'd"), "a&lt;b&gt;&amp;&quot;c&apos;d");
  EXPECT_EQ(zek::crash::xmlEscape(nullptr), "");
}

}  // namespace
