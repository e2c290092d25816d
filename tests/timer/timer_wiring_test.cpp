// The library's own timers: a logger's write-out timer must never reach a
// logger that was stopped and deleted, and the factory's destroy must be
// safe while write-outs are due.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/timer/timer_T.h"

namespace {

std::string scratch(std::string const& name) {
  auto const dir =
      std::filesystem::temp_directory_path() / ("zek_timer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::string readFile(std::string const& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A logger written out every millisecond by its own Timer_T, stopped and
// deleted while write-outs run: stop() waits for a running write-out, so
// the deleted logger is never touched (AddressSanitizer would tell).
TEST(TimerWiring, StoppedLoggerTimerNeverReachesADeletedLogger) {
  std::string const file = scratch("rounds.log");
  for (int round = 0; round < 40; ++round) {
    auto log = std::make_unique<zek::logger>();
    log->filename(zek::istr(file.c_str()));
    zek::Timer_T<zek::logger> timer(1, 1, &zek::logger::onTimer);
    ASSERT_TRUE(timer.start(log.get(), nullptr));
    for (int i = 0; i < 20; ++i) {
      log->write(zek::istr("round text\n"));
      std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 7)));
    }
    timer.stop();
    log.reset();
  }
  std::string const text = readFile(file);
  EXPECT_NE(std::string::npos, text.find("round text\n"));
  std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}

TEST(TimerWiring, FactoryDestroyWithWriteOutsPending) {
  std::string const file = scratch("destroy.log");
  for (int round = 0; round < 5; ++round) {
    zek::logger& l = zek::logger_factory::instance("TIMER.WIRING");  // starts its timer
    l.filename(zek::istr(file.c_str()));
    l.write(zek::istr("pending\n"));
    zek::logger_factory::destroy();  // stops the timer, writes the caches out
  }
  std::string const text = readFile(file);
  std::size_t n = 0;
  for (auto p = text.find("pending\n"); p != std::string::npos; p = text.find("pending\n", p + 1))
    ++n;
  EXPECT_EQ(5u, n) << text;
  std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}

}  // namespace
