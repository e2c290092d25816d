// The logger: switches, categories, file naming, caches, write-out,
// rotation, opening lines, callbacks, copies and the dump.
#include "zek/log/logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log_fixture.h"
#include "zek/log/console.h"
#include "zek/log/dumper.h"
#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/pml/pml_stream.h"
#if __has_include("zek/timer/timer_manager.h")
#include "zek/timer/timer_manager.h"
#endif

namespace {

using zek::logger;
using zek::String;
using zek_test::readFile;
using zek_test::readFileOnce;
using zek_test::ScratchDir;

// No file name is set and no text is written, so the test touches neither disk nor console; it
// looks only at the switches and at how one gates another.
TEST(Logger, DefaultsAndDebugGating) {
  logger l;
  // Category queries are gated by debugOn; the plain ones are not.
  EXPECT_FALSE(l.debugOn());
  EXPECT_FALSE(l.dataLogOn());
  EXPECT_FALSE(l.debugLogOn());
  EXPECT_FALSE(l.appLogOn());
  EXPECT_TRUE(l.useLogfile());
  EXPECT_TRUE(l.useDebugLogfile());
  EXPECT_FALSE(l.consoleOn());
  EXPECT_FALSE(l.mlcOn());
  EXPECT_EQ(l.filename(), "");
  EXPECT_EQ(l.id(), "");
  l.debugOn(true);
  // Defaults true: data, debug, app; false: trace, diag, cmd, comm, hb, msg.
  EXPECT_TRUE(l.dataLogOn());
  EXPECT_TRUE(l.debugLogOn());
  EXPECT_TRUE(l.appLogOn());
  EXPECT_FALSE(l.traceOn());
  EXPECT_FALSE(l.traceLogOn());
  EXPECT_FALSE(l.diagLogOn());
  EXPECT_FALSE(l.cmdLogOn());
  EXPECT_FALSE(l.commLogOn());
  EXPECT_FALSE(l.hbLogOn());
  EXPECT_FALSE(l.msgLogOn());
  // The trace switch keeps its own value, but the query combines it with debugOn: set to true
  // here, it reads false again as soon as debugOn goes off.
  l.traceOn(true);
  EXPECT_TRUE(l.traceOn());
  l.debugOn(false);
  EXPECT_FALSE(l.traceOn());
}

// A name has three states: set on, set off and never set. logOn and logOff are therefore not
// opposites once the gates are open, and a caller that wants the default for an unset name must
// ask both.
TEST(Logger, NamedCategories) {
  logger l;
  l.logOn("TIMER.DEBUG", true);
  l.logOn("TIMER.TRACE", false);
  // While debugOn is off every name is off and "off".
  EXPECT_FALSE(l.logOn("TIMER.DEBUG"));
  EXPECT_TRUE(l.logOff("TIMER.DEBUG"));
  EXPECT_TRUE(l.logOff("NEVER.SET"));
  l.debugOn(true);
  struct {
    char const* name;
    bool on, off;
  } const cases[] = {
      {"TIMER.DEBUG", true, false},
      {"TIMER.TRACE", false, true},
      {"NEVER.SET", false, false},  // neither on nor off
  };
  for (auto const& c : cases) {
    EXPECT_EQ(l.logOn(c.name), c.on) << c.name;
    EXPECT_EQ(l.logOff(c.name), c.off) << c.name;
  }
  // appLogOn is a second gate for named categories. Closing it has the same effect as
  // debugOn(false): a name set on reads as off, and a name never set reports "off" as well.
  l.appLogOn(false);
  EXPECT_FALSE(l.logOn("TIMER.DEBUG"));
  EXPECT_TRUE(l.logOff("NEVER.SET"));

  // Message categories follow msgLogOn, off by default.
  l.msgOn("MSG.A", true);
  EXPECT_FALSE(l.msgOn("MSG.A"));
  l.msgLogOn(true);
  EXPECT_TRUE(l.msgOn("MSG.A"));
  EXPECT_FALSE(l.msgOff("MSG.A"));
  // With both gates open, a message name that was never set is not "off", the same rule as for
  // NEVER.SET above.
  EXPECT_FALSE(l.msgOff("MSG.B"));
}

TEST(Logger, DebugFileNameFollowsMainName) {
  struct {
    char const* name;
    char const* debugName;
  } const cases[] = {
      {"app.log", "app.debug.log"},     {"app", "app.debug"},   {"APP.LOG", "APP.LOG.debug"},
      {"dir/x.log", "dir/x.debug.log"}, {".log", ".debug.log"},
  };
  for (auto const& c : cases) {
    logger l;
    l.filename(c.name);
    EXPECT_EQ(l.filename(), c.name);
    EXPECT_EQ(l.debugFilename(), c.debugName) << c.name;
  }
  logger l;
  l.filename("a.log");
  l.debugFilename("other.txt");
  EXPECT_EQ(l.filename(), "a.log");
  EXPECT_EQ(l.debugFilename(), "other.txt");
}

TEST(Logger, CountLimitWritesTheCache) {
  ScratchDir dir;
  logger l;
  l.filename(dir.file("a.log"));
  for (int i = 0; i < 99; ++i) l.write(std::string("t") + std::to_string(i) + "\n");
  EXPECT_EQ(readFile(dir.file("a.log")), "");  // 99 stay cached
  l.write("t99\n");  // the 100th writes them all (these loggers have no timer)
  // The 390 bytes are t0 to t9 with 3 bytes each (30) and t10 to t99 with 4 bytes each (360),
  // newlines included.
  std::string const f = readFileOnce(dir.file("a.log"), 390);
  EXPECT_EQ(f.substr(0, 6), "t0\nt1\n");
  EXPECT_EQ(f.substr(f.size() - 8), "t98\nt99\n");
  // The write-out starts the count anew, so this text is the first of the next hundred and stays
  // in the cache until the flush.
  l.write("next\n");
  EXPECT_EQ(readFile(dir.file("a.log")), f);
  l.flush();
  EXPECT_EQ(readFile(dir.file("a.log")), f + "next\n");
}

TEST(Logger, ByteLimitWritesTheCache) {
  ScratchDir dir;
  logger l;
  l.filename(dir.file("a.log"));
  l.write("small\n");
  std::string const big(32768, 'x');
  // The 6 bytes of "small\n" and these 32768 make 32774, over the default limit of 32768. The
  // count is only 2, so it is the byte limit that writes the cache out.
  l.write(big);  // brings the total past 32768 bytes
  EXPECT_EQ(readFileOnce(dir.file("a.log"), 6 + big.size()), "small\n" + big);
  // A smaller limit set at run time applies to the next text.
  l.setMaxCacheSize(10);
  // Ten bytes in an empty cache meet the limit of 10 exactly, and that is enough for a write-out:
  // the limit counts as reached at equality.
  l.write("0123456789");
  EXPECT_EQ(readFileOnce(dir.file("a.log"), 6 + big.size() + 10).size(), 6 + big.size() + 10);
  // The byte limit is raised out of reach at the same time, so that only the count of 1 can cause
  // the next write-out. The file then grows by the 4 bytes of "one\n", from 10 to 14 past the
  // first two texts.
  l.setMaxNumofMsg(1);
  l.setMaxCacheSize(1 << 20);
  l.write("one\n");
  EXPECT_EQ(readFileOnce(dir.file("a.log"), 6 + big.size() + 14).substr(6 + big.size() + 10),
            "one\n");
}

// The count and byte limits, main and debug cache, checked after every
// text against the cache rule (append; below the count limit add the size
// and stay cached while the bytes are below the byte limit; else write the
// cache out).  By default the write-out is done when the write that reached
// a limit returns; with asyncWriteOut the file is at every moment a
// prefix of that, and all of it after flush().
TEST(Logger, LimitsWriteTheCacheBeforeTheWriteReturns) {
  struct Row {
    char const* what;
    unsigned long maxNum, maxBytes;
    std::vector<std::size_t> sizes;  // one text per size
  };
  auto repeat = [](std::size_t n, std::size_t size) { return std::vector<std::size_t>(n, size); };
  std::vector<Row> const rows = {
      {"defaults, the 100th text", 100, 32768, repeat(250, 10)},
      {"defaults, the byte limit", 100, 32768, repeat(80, 1000)},
      {"a text that reaches the byte limit exactly", 100, 30, repeat(7, 10)},
      {"one text beyond the byte limit", 100, 32768, {5, 40000, 5, 5}},
      {"count 0", 0, 32768, repeat(5, 8)},
      {"count 1", 1, 32768, repeat(5, 8)},
      {"bytes 0", 100, 0, repeat(5, 8)},
      {"mixed", 5, 50, {1, 2, 30, 3, 17, 4, 4, 4, 4, 4, 60, 1}},
  };
  for (bool async : {false, true}) {
    for (bool debug : {false, true}) {
      for (Row const& r : rows) {
        SCOPED_TRACE(std::string(r.what) + (debug ? ", debug" : ", main") +
                     (async ? ", asyncWriteOut" : ""));
        ScratchDir dir;
        logger l;
        l.asyncWriteOut(async);
        l.filename(dir.file("a.log"));
        l.setMaxNumofMsg(r.maxNum);
        l.setMaxCacheSize(r.maxBytes);
        std::string const file = dir.file(debug ? "a.debug.log" : "a.log");
        std::string all, written;
        std::size_t count = 0;
        unsigned long bytes = 0;
        for (std::size_t i = 0; i < r.sizes.size(); ++i) {
          std::string t = std::to_string(i) + ":";
          t.resize(r.sizes[i] - 1, 'x');
          t += '\n';
          if (debug)
            l.writeDebug(t);
          else
            l.write(t);
          all += t;
          ++count;
          bool full = count >= r.maxNum;
          if (!full) {
            bytes += t.size();
            full = bytes >= r.maxBytes;
          }
          if (full) {
            written = all;
            count = 0;
            bytes = 0;
          }
          std::string const f = readFile(file);
          if (async) {
            // (A read while the write-out thread writes may end inside a
            // text.)
            ASSERT_EQ(f, written.substr(0, f.size())) << "text " << i;
          } else {
            ASSERT_EQ(f, written) << "text " << i;
          }
        }
        l.flush();
        EXPECT_EQ(readFile(file), all);
        EXPECT_EQ(readFile(dir.file(debug ? "a.log" : "a.debug.log")), "");
      }
    }
  }
}

// Texts cached while the logger had no file name go out with the next
// write-out: the next text that reaches a limit writes all of them.
TEST(Logger, TextsWaitingForAFileNameGoOutAtTheNextWrite) {
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "asyncWriteOut" : "default");
    ScratchDir dir;
    logger l;
    l.asyncWriteOut(async);
    std::string expected;
    for (int i = 0; i < 150; ++i) {
      std::string const t = "w" + std::to_string(i) + "\n";
      l.write(t);
      expected += t;
    }
    l.filename(dir.file("late.log"));
    l.write("next\n");
    expected += "next\n";
    if (async) l.flush();
    EXPECT_EQ(readFile(dir.file("late.log")), expected);
  }
}

// A file that ends inside a record (its writer was killed in the middle of
// a write) gets a line end before the first text of a logger that opens it;
// an empty file or one that ends in a line end gets nothing.
TEST(Logger, OpeningAFileThatEndsInsideARecordStartsANewLine) {
  struct Case {
    char const* before;
    char const* after;
  } const cases[] = {{"", "rec 1\n"},
                     {"old\n", "old\nrec 1\n"},
                     {"old\ntorn re", "old\ntorn re\nrec 1\n"},
                     {"x", "x\nrec 1\n"}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.before);
    ScratchDir dir;
    std::string const file = dir.file("a.log");
    { std::ofstream(file, std::ios::binary) << c.before; }
    logger l;
    l.filename(file);
    l.write("rec 1\n");
    l.flush();
    EXPECT_EQ(readFile(file), c.after);
    // Written again through the open file: no more line ends.
    l.write("rec 2\n");
    l.flush();
    EXPECT_EQ(readFile(file), std::string(c.after) + "rec 2\n");
  }
}

TEST(Logger, DebugTextsGoToTheDebugFileUnlessSwitchedOff) {
  ScratchDir dir;
  logger l;
  l.filename(dir.file("a.log"));
  l.writeOrPrint("debug 1\n");
  l.write("main 1\n");
  l.flush();
  EXPECT_EQ(readFile(dir.file("a.debug.log")), "debug 1\n");
  EXPECT_EQ(readFile(dir.file("a.log")), "main 1\n");
  // From here debug texts go into the main cache and share its file. What the debug file already
  // holds is left as it is.
  l.useDebugLogfile(false);
  l.writeOrPrint("debug 2\n");
  l.flush();
  EXPECT_EQ(readFile(dir.file("a.log")), "main 1\ndebug 2\n");
  EXPECT_EQ(readFile(dir.file("a.debug.log")), "debug 1\n");
}

TEST(Logger, ConsoleEcho) {
  ScratchDir dir;
  logger l;
  l.filename(dir.file("a.log"));
  zek_test::CoutCapture out;
  // writeOrPrint echoes only with useLogfile off and consoleOn on.
  struct {
    bool useLogfile, consoleOn, echoed;
  } const cases[] = {
      {true, false, false}, {true, true, false}, {false, false, false}, {false, true, true}};
  for (auto const& c : cases) {
    l.useLogfile(c.useLogfile);
    l.consoleOn(c.consoleOn);
    out.clear();
    l.writeOrPrint("dbg\n");
    zek::console::flush();
    EXPECT_EQ(out.text(), c.echoed ? "dbg\n" : "") << c.useLogfile << c.consoleOn;
  }
  // writeAndPrint echoes whenever consoleOn, write never.
  l.useLogfile(true);
  l.consoleOn(true);
  out.clear();
  l.writeAndPrint("both\n");
  l.write("file only\n");
  zek::console::flush();
  EXPECT_EQ(out.text(), "both\n");
  l.consoleOn(false);
  l.flush();
  EXPECT_EQ(readFile(dir.file("a.log")), "both\nfile only\n");
  EXPECT_EQ(readFile(dir.file("a.debug.log")), "dbg\ndbg\ndbg\ndbg\n");
}

TEST(Logger, WithoutFileNameTextsWaitForOne) {
  ScratchDir dir;
  logger l;
  for (int i = 0; i < 150; ++i) l.write("w\n");  // passes the count limit: nowhere to go
  // Cached texts are not bound to a name when they are written; they go to the file whose name is
  // set by the time of the flush, in their old order.
  l.filename(dir.file("late.log"));
  l.flush();
  std::string expected;
  for (int i = 0; i < 150; ++i) expected += "w\n";
  EXPECT_EQ(readFile(dir.file("late.log")), expected);
}

TEST(Logger, WithoutFileNameTheCacheIsBounded) {
  ScratchDir dir;
  logger l;
  std::string const chunk(1 << 20, 'c');  // 1 MiB texts, each writes the cache out
  for (int i = 0; i < 14; ++i) l.write(chunk);
  l.write("last\n");
  l.filename(dir.file("b.log"));
  l.flush();
  // The newest texts are kept, about 10 MiB of them, and the last is whole.
  std::string const f = readFile(dir.file("b.log"));
  std::string const bak = dir.file("b.log.bak");
  auto const total = f.size() + (zek_test::exists(bak) ? std::filesystem::file_size(bak) : 0);
  EXPECT_LE(total, logger::MAX_FILE_SIZE + chunk.size());
  EXPECT_GE(total, logger::MAX_FILE_SIZE - chunk.size());
  EXPECT_EQ(f.substr(f.size() - 5), "last\n");
}

// Standard error of the process, into a file for the scope.
class StderrCapture {
 public:
  StderrCapture() : saved_(::dup(2)) {
    std::fflush(stderr);
    int const fd = ::open(dir_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() { restore(); }
  std::string text() {
    restore();
    return readFile(dir_.file("err"));
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  ScratchDir dir_;
  int saved_;
};

// A logger without a file name keeps the newest 10 MiB of each cache and
// says once, on standard error, that it dropped older ones and what sends
// them somewhere.
TEST(Logger, WithoutFileNameDroppingIsToldOnce) {
  ScratchDir dir;
  logger l;
  StderrCapture err;
  std::string const chunk(1 << 19, 'c');
  for (int i = 0; i < 60; ++i) {
    l.write(chunk);
    l.writeDebug(chunk);
  }
  std::string const e = err.text();
  std::regex const main(
      "zek logger \\[\\]: no file name: the main cache keeps its newest 10 MiB and dropped "
      "\\d+ records \\(\\d+ bytes\\); set a file name \\(filename\\) to write them; this "
      "is told once\n");
  std::regex const debug(
      "zek logger \\[\\]: no debug file name: the debug cache keeps its newest 10 MiB and "
      "dropped \\d+ records \\(\\d+ bytes\\); name a debug file \\(debugFilename, "
      "filenameDebug\\) or set useDebugLogfile\\(0\\) to write debug records to the main "
      "file; this is told once\n");
  auto count = [&e](std::regex const& re) {
    return std::distance(std::sregex_iterator(e.begin(), e.end(), re), std::sregex_iterator());
  };
  EXPECT_EQ(count(main), 1) << e;
  EXPECT_EQ(count(debug), 1) << e;
  l.filename(dir.file("n.log"));
  l.flush();
  EXPECT_EQ(readFile(dir.file("n.log")), std::string(20 * chunk.size(), 'c'));  // 10 MiB
}

// A configuration that names the main file but no debug file, with
// useDebugLogfile at its default: the debug records stay in memory, which
// is told once.
TEST(Logger, DebugRecordsWithOnlyAMainFileNameAreToldOnce) {
  ScratchDir dir;
  logger l;
  zek::pml::stream in{zek::istr("cfg(filename(" + dir.file("m.log") + "))")};
  l.codec(in);
  ASSERT_EQ(l.debugFilename(), "");
  StderrCapture err;
  for (int i = 0; i < 250; ++i) l.writeDebug("dbg\n");
  l.flush();
  EXPECT_EQ(err.text(), "zek logger []: debug records are kept in memory: the main file is " +
                            dir.file("m.log") +
                            " but no debug file is named (debugFilename, filenameDebug) and "
                            "useDebugLogfile is on; name one, or set useDebugLogfile(0) to "
                            "write them to the main file\n");
  EXPECT_EQ(readFile(dir.file("m.log")), "");
}

TEST(Logger, UnwritableFileLosesTheTextsWithoutError) {
  ScratchDir dir;
  logger l;
  l.filename(dir.file("no/such/dir/a.log"));
  l.write("lost\n");
  // The flush comes before the name changes, so the first text has left the cache under the first
  // path and must not turn up in a.log.
  EXPECT_NO_THROW(l.flush());
  l.filename(dir.file("a.log"));
  l.write("kept\n");
  l.flush();
  EXPECT_EQ(readFile(dir.file("a.log")), "kept\n");  // the cache was cleared
}

TEST(Logger, RotationBeforeTheFilePassesTenMiB) {
  ScratchDir dir;
  std::string const name = dir.file("r.log");
  {
    std::ofstream f(name, std::ios::binary);
    f << std::string(10485700, 'o');
    std::ofstream b(name + ".bak", std::ios::binary);
    b << "older backup\n";
  }
  logger l;
  l.filename(name);
  std::string const text = std::string(99, 'n') + "\n";
  l.write(text);
  l.flush();
  EXPECT_EQ(std::filesystem::file_size(name + ".bak"), 10485700u);  // old backup replaced
  EXPECT_EQ(readFile(name), text);                                  // the text starts anew

  // A file that stays within the limit with the text is not rotated.
  {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f << std::string(10485660, 'o');
  }
  l.write(text);
  l.flush();
  EXPECT_EQ(std::filesystem::file_size(name), 10485760u);
}

// Every rotation replaces the backup and lets go of the old one: after many
// rotations the backup holds the newest texts and no descriptor of a
// replaced backup stays open (they are closed by helper threads, so that is
// awaited).
TEST(Logger, RotationsReleaseTheReplacedBackups) {
  ScratchDir dir;
  std::string const name = dir.file("many.log");
  // Descriptors of this process open on a removed backup of that file.
  auto heldBackups = [&name] {
    // An open descriptor follows its file through a rename, and Linux shows a replaced file as its
    // path with " (deleted)" after it. Comparing only the start of the target therefore finds
    // replaced backups too.
    std::size_t n = 0;
    for (auto const& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      // A descriptor may be closed by another thread between the listing and the reading of its
      // link; the error code lets such an entry be skipped instead of throwing.
      std::error_code ec;
      std::string const target = std::filesystem::read_symlink(e.path(), ec).string();
      if (!ec && target.find(name + ".bak") == 0) ++n;
    }
    return n;
  };
  logger l;
  l.filename(name);
  // Three texts of 300 bytes fit (900) and a fourth would make 1200, so each rotation leaves a
  // backup of 900 bytes. 200 texts give 66 rotations and leave two texts in the current file.
  l.setMaxFileSize(1000);
  std::string const text = std::string(299, 'r') + "\n";
  for (int i = 0; i < 200; ++i) {
    l.write(text);
    l.flush();
  }
  EXPECT_EQ(std::filesystem::file_size(name + ".bak"), 900u);  // three texts each time
  EXPECT_EQ(readFile(name).size() % text.size(), 0u);
  std::size_t held = heldBackups();
  // Waits up to about five seconds for the helper threads and stops early once no descriptor is
  // left.
  for (int i = 0; i < 5000 && held > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    held = heldBackups();
  }
  EXPECT_EQ(held, 0u);
}

// Kept backups: 1 is the single ".bak"; n > 1 keeps ".1" (the newest) to
// ".n", oldest dropped.  Each file holds three numbered texts; read from the
// oldest backup to the current file they are the newest texts in order.
TEST(Logger, RotationKeepsTheGenerationsAskedFor) {
  for (unsigned gens : {1u, 2u, 3u}) {
    SCOPED_TRACE(gens);
    ScratchDir dir;
    std::string const name = dir.file("gen.log");
    logger l;
    l.filename(name);
    l.setMaxFileSize(30);
    l.backupCount(gens);
    EXPECT_EQ(l.backupCount(), gens);
    int const kTexts = 20;  // 20 texts: six rotations, two texts left
    for (int i = 0; i < kTexts; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "text %03d\n", i);  // 9 bytes
      l.write(text);
      l.flush();
    }
    std::vector<std::string> files;
    if (gens == 1) {
      files.push_back(name + ".bak");
    } else {
      for (unsigned k = gens; k >= 1; --k) files.push_back(name + "." + std::to_string(k));
    }
    files.push_back(name);
    std::string all;
    for (std::string const& f : files) {
      ASSERT_TRUE(zek_test::exists(f)) << f;
      all += readFile(f);
    }
    // Nothing beyond the generations kept, and no ".bak" beside numbered ones.
    EXPECT_FALSE(zek_test::exists(name + "." + std::to_string(gens + 1)));
    EXPECT_EQ(zek_test::exists(name + ".bak"), gens == 1);
    if (gens > 1) {
      EXPECT_FALSE(zek_test::exists(name + ".1.1"));
    }
    std::string expected;
    int const kept = 2 + 3 * static_cast<int>(gens);
    for (int i = kTexts - kept; i < kTexts; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "text %03d\n", i);
      expected += text;
    }
    EXPECT_EQ(all, expected);
  }
}

TEST(Logger, RenameLargeFileChecks) {
  ScratchDir dir;
  std::string const name = dir.file("c.log");
  struct {
    // A file is rotated when size > maxSize - addSize. The values are unsigned, so 200 - 500 would
    // wrap to a huge number; the last two cases pin down that the room left then counts as zero,
    // and that an empty file is never moved.
    unsigned long size, maxSize, addSize;
    bool rotated;
  } const cases[] = {
      {100, 200, 50, false},  // 100 <= 150
      {151, 200, 50, true},   // 151 > 150
      {1, 200, 500, true},    // addSize >= maxSize: any non-empty file
      {0, 200, 500, false},
  };
  for (auto const& c : cases) {
    // Without this, the backup of an earlier case would make a later one look rotated.
    std::filesystem::remove(name + ".bak");
    {
      std::ofstream f(name, std::ios::binary | std::ios::trunc);
      f << std::string(c.size, 'z');
    }
    logger::renameLargeFile(String(name), c.maxSize, c.addSize);
    EXPECT_EQ(zek_test::exists(name + ".bak"), c.rotated) << c.size << " " << c.addSize;
    // After a rotation the file must exist again and be empty: file_size would throw if the name
    // were left without a file.
    EXPECT_EQ(std::filesystem::file_size(name), c.rotated ? 0u : c.size);
  }
}

TEST(Logger, FailedRotationIsPrintedAndLoggingContinues) {
  ScratchDir dir;
  std::string const name = dir.file("f.log");
  std::filesystem::create_directories(name + ".bak/blocker");  // rename cannot replace it
  {
    std::ofstream f(name, std::ios::binary);
    f << std::string(300, 'o');
  }
  // The failure is told on standard error, not on the console.
  zek_test::CoutCapture out;
  std::string const errName = dir.file("stderr");
  int const saved = ::dup(2);
  int const e = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(e, 2);
  ::close(e);
  {
    std::ofstream f(name, std::ios::app);
    logger::renameLargeFile(f, String(name), 200, 10);
    f << "more\n";
  }
  ::dup2(saved, 2);
  ::close(saved);
  zek::console::flush();
  std::string const err = readFile(errName);
  EXPECT_EQ(err.rfind("zek logger: rename log file to " + name + ".bak failure: (21) ", 0), 0u)
      << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(readFile(name), std::string(300, 'o') + "more\n");
}

TEST(Logger, OpeningLinesGoToTheDefaultLogger) {
  ScratchDir dir;
  zek::logger& def = zek::logger_factory::instance("ZEK");
  // The "ZEK" logger is shared by the whole process, so only the texts of this thread are counted.
  zek_test::LogCapture seen(def, zek_test::LogCapture::kMain, zek_test::LogCapture::thisThread());
  logger l;
  l.consoleOn(true);  // no "console output disabled" line
  std::string const a = dir.file("a.log"), b = dir.file("b.log");
  l.useLogfile(a.c_str());
  l.useLogfile(b.c_str());
  l.open(b.c_str());
  l.open(nullptr);
  auto const t = seen.texts();
  // Three openings of five lines each: rule, file name, rule, version, build time. They begin at
  // 0, 5 and 10, which puts the name lines at 1, 6 and 11. open(nullptr) adds no line and keeps
  // the name b.
  ASSERT_EQ(t.size(), 15u);
  // Cuts off the record prefix up to and including "[ZEK] ", which is 6 characters long.
  auto body = [&](std::size_t i) { return t[i].substr(t[i].find("[ZEK] ") + 6); };
  std::string const rule = std::string(77, '=') + "\n";
  EXPECT_EQ(body(0), rule);
  EXPECT_EQ(body(1), "log file is " + a + "\n");
  EXPECT_EQ(body(2), rule);
  EXPECT_EQ(body(3).rfind("zek version ", 0), 0u);
  EXPECT_EQ(body(4).rfind("zek compiled at ", 0), 0u);
  EXPECT_EQ(body(6), "log file " + a + " changed to " + b + "\n");
  EXPECT_EQ(body(11), "log file is " + b + "\n");
  EXPECT_EQ(l.filename(), b);
  EXPECT_EQ(l.debugFilename(), dir.file("b.debug.log"));
}

TEST(Logger, ConsoleDisabledLineWhenNoEcho) {
  zek_test::CoutCapture out;
  logger l;
  l.useLogfile("x.log");
  zek::console::flush();
  EXPECT_NE(out.text().find("console output disabled, log file is x.log\n"), std::string::npos);
}

// No file name is set and nothing is flushed: a callback runs when a text is written, not when the
// cache goes to disk. It belongs to the cache that takes the text, so "e" reaches the main one
// once debug texts share the main file.
TEST(Logger, CallbacksSeeEveryTextOfTheirCache) {
  logger l;
  zek_test::LogCapture main(l, zek_test::LogCapture::kMain), debug(l, zek_test::LogCapture::kDebug);
  l.write("a\n");
  l.writeAndPrint("b\n");
  l.writeDebug("c\n");
  l.writeOrPrint("d\n");
  l.useDebugLogfile(false);
  l.writeOrPrint("e\n");
  l.setCallback(nullptr);
  l.write("f\n");
  EXPECT_EQ(main.all(), "a\nb\ne\n");
  EXPECT_EQ(debug.all(), "c\nd\n");
}

TEST(Logger, CopyTakesSettingsAndCaches) {
  // Declared before the loggers and so destroyed after them: b still holds its copy of the text at
  // the end, and its destructor writes it out.
  ScratchDir dir;
  logger a;
  a.debugOn(true);
  a.logOn("X", true);
  a.consoleOn(false);
  a.setMaxNumofMsg(7);
  a.filename(dir.file("copy.log"));
  a.write("cached\n");
  logger b(a);
  EXPECT_TRUE(b.debugOn());
  EXPECT_TRUE(b.logOn("X"));
  EXPECT_EQ(b.filename(), dir.file("copy.log"));
  logger c;
  c = b;
  EXPECT_TRUE(c.logOn("X"));
  c.flush();
  // Each copy has a cache of its own. Flushing c writes the text once and leaves a's cache
  // untouched, so the flush of a below writes it a second time.
  EXPECT_EQ(readFile(dir.file("copy.log")), "cached\n");
  a.flush();
  EXPECT_EQ(readFile(dir.file("copy.log")), "cached\ncached\n");
}

TEST(Logger, DestructorWritesTheCaches) {
  ScratchDir dir;
  {
    // No flush follows: the end of this block is the only thing that can bring the two texts to
    // their files.
    logger l;
    l.filename(dir.file("d.log"));
    l.write("main\n");
    l.writeDebug("debug\n");
  }
  EXPECT_EQ(readFile(dir.file("d.log")), "main\n");
  EXPECT_EQ(readFile(dir.file("d.debug.log")), "debug\n");
}

TEST(Logger, DumpShowsEveryFieldInOrder) {
  logger l;
  l.debugOn(true);
  l.logOn("TIMER.DEBUG", true);
  l.filename("app.log");
  l.write("pending\n");
  zek::dumper d;
  l.dump(d);
  std::string const s = d.str();
  EXPECT_EQ(s.rfind("@zek::logger {", 0), 0u) << s;
  char const* const labels[] = {"debugOn_ = true",
                                "traceOn_ = false",
                                "dataLogOn_ = true",
                                "debugLogOn_",
                                "traceLogOn_",
                                "diagLogOn_",
                                "cmdLogOn_",
                                "commLogOn_",
                                "hbLogOn_",
                                "appLogOn_ = true",
                                "appLogs_ = @zek::map {",
                                "TIMER.DEBUG : true",
                                "msgLogOn_",
                                "msgLogs_",
                                "useLogfile_ = true",
                                "filename_ = \"app.log\"",
                                "useDebugLogfile_",
                                "filenameDebug_ = \"app.debug.log\"",
                                "maxNumofMsg_ = 100",
                                "maxCacheSize_ = 32768",
                                "consoleOn_",
                                "mlcOn_",
                                "cache_ = @zek::list {",
                                "\"pending",
                                "currSize_ = 8",
                                "cacheDebug_",
                                "currSizeDebug_ = 0",
                                "id_",
                                "inited_ = false"};
  std::size_t at = 0;
  for (char const* label : labels) {
    std::size_t const p = s.find(label, at);
    ASSERT_NE(p, std::string::npos) << label << "\n" << s;
    at = p;
  }
  std::ostringstream os;
  os << l;
  EXPECT_EQ(os.str(), s);
}

#if __has_include("zek/timer/timer_manager.h")
TEST(Logger, RecordsReachTheFileWithinASecondWithoutFlush) {
  ScratchDir dir;
  logger& l = zek::logger_factory::instance("LOGGER.TIMED");  // init starts the timer
  zek::TimerManager* tm = zek::TimerManager::existing();
  if (!tm || !tm->started())
    GTEST_SKIP() << "the write-out timer is not wired to the timer service";
  l.filename(dir.file("timed.log"));
  l.write("soon\n");
  auto const t0 = std::chrono::steady_clock::now();
  while (readFile(dir.file("timed.log")).empty() &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(readFile(dir.file("timed.log")), "soon\n");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
  l.close();  // the timer is stopped: later texts wait for a flush
  l.write("later\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_EQ(readFile(dir.file("timed.log")), "soon\n");
  l.flush();
}
#endif

// setCallback returns only when no call of the old callback is running on
// another thread, so the old object may go at once; a callback that removes
// itself does not wait for its own call.
TEST(Logger, SetCallbackWaitsForRunningCalls) {
  struct Slow : zek::LoggerCallback {
    std::atomic<bool> inside{false};
    std::atomic<int> calls{0};
    void onLog(zek::istr const&) override {
      inside = true;
      ++calls;
      // Keeps the call running long enough for setCallback on the other thread to meet it halfway.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      inside = false;
    }
  };
  zek::logger log;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) log.write("x\n");
  });
  for (int round = 0; round < 10; ++round) {
    auto cb = std::make_unique<Slow>();
    log.setCallback(cb.get());
    while (!cb->inside) std::this_thread::yield();
    // The loop above has seen a call under way, so this must wait for that call to end. If it
    // returned earlier, the reset below would destroy an object whose onLog is still running on
    // the writer thread.
    log.setCallback(nullptr);
    EXPECT_FALSE(cb->inside) << "round " << round;
    cb.reset();
  }
  stop = true;
  writer.join();

  struct SelfRemoving : zek::LoggerCallback {
    zek::logger* log = nullptr;
    // A plain int is enough here: the writer has been joined, so onLog runs on this thread only.
    int calls = 0;
    void onLog(zek::istr const&) override {
      ++calls;
      // Called from inside the callback's own call; waiting for that call to end would never
      // finish.
      log->setCallback(nullptr);
    }
  } self;
  self.log = &log;
  log.setCallback(&self);
  log.write("a\n");
  log.write("b\n");
  // The first text runs the callback, which removes itself, so the second finds none.
  EXPECT_EQ(self.calls, 1);
}

}  // namespace
