// The console: queued output, write-out, prompts and line input.  Standard
// input is a pipe and standard output a string, never a real terminal.
#include "zek/log/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "log_fixture.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#if __has_include("zek/timer/timer_manager.h")
#include "zek/timer/timer_manager.h"
#endif

namespace {

using zek::console;
using zek_test::CoutCapture;

// Standard input replaced by a pipe for the scope.
class StdinPipe {
 public:
  StdinPipe() {
    saved_ = ::dup(0);
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    ::dup2(p[0], 0);
    ::close(p[0]);
    write_ = p[1];
  }
  ~StdinPipe() {
    closeWriter();
    ::dup2(saved_, 0);
    ::close(saved_);
  }
  void type(std::string const& s) {
    EXPECT_EQ(::write(write_, s.data(), s.size()), long(s.size()));
  }
  void closeWriter() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }

 private:
  int saved_ = -1;
  int write_ = -1;
};

long long msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
      .count();
}

TEST(Console, NothingIsShownBeforeAWriteOut) {
  CoutCapture out;
  console::print("a");
  console::println("b");
  console::print("cd", 1);
  console::println(zek::istr());
  EXPECT_EQ(out.text(), "");
  console::flush();
  EXPECT_EQ(out.text(), "ab\nc\n");
  console::flush();  // nothing pending: nothing written
  EXPECT_EQ(out.text(), "ab\nc\n");
}

// The default logger's console echo off for the scope.  A configuration
// read earlier in the run may have switched it on, and then the records of
// threads that start meanwhile (the timer service's "thread begin.", when
// a console write-out starts the service again) would reach the console
// among the texts a test compares.  Made before the capture, so that what
// was queued before goes out first.
class QuietDefaultLogger {
 public:
  QuietDefaultLogger() : def_(zek::logger_factory::instance("ZEK")), was_(def_.consoleOn()) {
    def_.consoleOn(false);
  }
  ~QuietDefaultLogger() { def_.consoleOn(was_); }
  QuietDefaultLogger(QuietDefaultLogger const&) = delete;
  QuietDefaultLogger& operator=(QuietDefaultLogger const&) = delete;

 private:
  zek::logger& def_;
  bool was_;
};

TEST(Console, PromptShownOncePerCycleAndOutputStartsOnANewLine) {
  QuietDefaultLogger quiet;
  StdinPipe in;
  CoutCapture out;
  zek::String line("untouched");
  auto const t0 = std::chrono::steady_clock::now();
  console::readline(line, "> ");
  EXPECT_GE(msSince(t0), 90);  // waited about a tenth of a second
  EXPECT_EQ(line, "untouched");
  console::readline(line, "> ");
  EXPECT_EQ(out.text(), "> ");  // shown once
  console::println("news");
  console::flush();
  EXPECT_EQ(out.text(), "> \nnews\n");  // output on a fresh line
  console::readline(line, "> ");
  EXPECT_EQ(out.text(), "> \nnews\n> ");  // and the prompt again

  // A typed line is returned without its line end; lines typed together
  // come one per call.
  in.type("hello\nworld\n");
  console::readline(line, "> ");
  EXPECT_EQ(line, "hello");
  console::readline(line, "> ");
  EXPECT_EQ(line, "world");
  EXPECT_EQ(out.text(), "> \nnews\n> > ");  // a line ends the prompt's cycle
  console::println("x");
  console::flush();
  EXPECT_EQ(out.text(), "> \nnews\n> > x\n");
  console::readline(line, "");  // an empty prompt is never shown
  console::readline(line, nullptr);
  console::flush();
  EXPECT_EQ(out.text(), "> \nnews\n> > x\n");
}

TEST(Console, EndOfInputCountsAsNoLine) {
  StdinPipe in;
  CoutCapture out;
  in.type("last without end");
  in.closeWriter();
  zek::String line;
  console::readline(line, nullptr);
  EXPECT_EQ(line, "last without end");
  line = "kept";
  auto const t0 = std::chrono::steady_clock::now();
  console::readline(line, nullptr);
  EXPECT_EQ(line, "kept");
  EXPECT_GE(msSince(t0), 90);
}

TEST(Console, CloseThenPrintStaysQueued) {
  CoutCapture out;
  console::open();
  console::close();
  console::print("queued");
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(out.text(), "");
  console::flush();
  EXPECT_EQ(out.text(), "queued");
}

TEST(Console, DestroyWritesOutEvenAfterOpenWithoutClose) {
  CoutCapture out;
  console::open();
  console::print("before destroy\n");
  console::destroy();
  EXPECT_EQ(out.text().substr(out.text().size() - 15), "before destroy\n");
  console::print("new instance\n");  // a later use makes a new console
  console::flush();
  EXPECT_EQ(out.text().substr(out.text().size() - 13), "new instance\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // no late timer call
}

#if __has_include("zek/timer/timer_manager.h")
TEST(Console, AfterOpenTextsAppearWithinATenthOfASecond) {
  CoutCapture out;
  console::open();
  zek::TimerManager* tm = zek::TimerManager::existing();
  if (!tm || !tm->started()) {
    console::close();
    GTEST_SKIP() << "the console's timer is not wired to the timer service";
  }
  console::print("soon");
  auto const t0 = std::chrono::steady_clock::now();
  while (out.text().empty() && msSince(t0) < 2000)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  console::close();
  EXPECT_EQ(out.text(), "soon");
  EXPECT_LE(msSince(t0), 400);
}
#endif

}  // namespace
