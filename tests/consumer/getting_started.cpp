// The program of docs/getting-started.md: it logs to a file, reads its
// settings, runs a timer and a worker thread as a unit of work, and shuts
// the library down.  scripts/test builds it against the installed package
// (find_package and pkg-config) and runs it.
#include <atomic>
#include <fstream>
#include <iostream>
#include <string>

#include "zek/timer/timer_T.h"
#include "zek/zek.h"

namespace {

// A worker thread: logs a few steps, then ends by itself.
class Worker : public zek::SimpleThread {
 public:
  Worker() : zek::SimpleThread(nullptr, "hello.worker") {}
  std::atomic<int> steps{0};

 protected:
  bool onLoop() override {  // called again while it answers true
    zek::logger& log = zek::logger_factory::instance("HELLO");
    ZEK_LOGF_INFO(log, "worker step {}", ++steps);  // fmt's fields: {:>3}, {:.2f} ...
    zek::sleep(20);
    return steps < 3;
  }
};

// The application: a unit of work with a timer and a worker.
class Hello : public zek::UowMain {
 public:
  Hello(int argc, char** argv, int ticks)
      : zek::UowMain(argc, argv), wanted_(ticks), timer_(1, 50, &Hello::onTick) {}

  void onTick(void*) { ++ticks_; }  // on the library's timer thread, every 50 ms

 protected:
  void on_init() override {
    worker_ = zek::Handle<Worker>(ZEK_NEW(Worker)());
    worker_->start();
    timer_.start(this, nullptr);
  }
  void on_loop() override {  // called again until stop()
    zek::sleep(10);
    if (ticks_ >= wanted_ && !worker_->getThreadControl().isAlive()) stop(0);
  }
  void on_fini() override {
    timer_.stop();
    worker_->stop();  // already done: joins it
    std::cout << "timer ticks: " << ticks_ << ", worker steps: " << worker_->steps << "\n";
    worker_ = nullptr;
  }

 private:
  int const wanted_;
  std::atomic<int> ticks_{0};
  zek::Timer_T<Hello> timer_;
  zek::Handle<Worker> worker_;
};

}  // namespace

int main(int argc, char** argv) {
  // The configuration file: RDN_CLI_CFG_FILE, else p2p_config.pml.
  zek::ConfigFile cfg;
  zek::String const greeting = cfg.value("app/greeting", "hello");
  int const ticks = cfg.value("app/ticks", 3);
  bool const verbose = cfg.value("app/verbose", false);

  // Every logger reads the file's "log" section when it is first used.
  zek::logger& log = zek::logger_factory::instance("HELLO");
  if (log.filename().empty()) log.filename(zek::istr("hello.log"));
  std::string const logFile = log.filename();
  // A level: below it no record is written and no argument is made
  // (the "log" section's minLevel sets it too).
  log.minLevel(verbose ? zek::LogLevel::info : zek::LogLevel::notice);
  // A sink beside the file: each record also goes to the systemd journal
  // (journalctl -t <program>; syslog in a build without libsystemd).
  log.journalOn(true);
  ZEK_LOGF_NOTICE(log, "{} (ticks {:>2}, verbose {})", greeting, ticks, verbose);

  int rc = 0;
  {
    Hello app(argc, argv, ticks);
    rc = app.start();  // on_init, on_loop until stop(), on_fini
  }

  // Shut down: no more timer callbacks, then the library's services in their
  // order (timer threads, loggers - which write their files - and the rest).
  zek::System::close();
  zek::System::shutdownServices();

  std::cout << greeting << " (ticks " << ticks << (verbose ? ", verbose" : "") << ")\n"
            << "log file " << logFile << ":\n";
  std::ifstream in(logFile);
  int records = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("[HELLO]") == std::string::npos) continue;
    ++records;
    std::cout << "  " << line << "\n";
  }
  // The greeting and, when verbose, three steps.
  bool const ok = rc == 0 && records >= (verbose ? 4 : 1);
  std::cout << (ok ? "done" : "FAILED") << "\n";
  return ok ? 0 : 1;
}
