// sample_app.cpp - the sample application's unit of work.
#include "sample_app.h"

#include <csignal>
#include <exception>
#include <filesystem>
#include <fstream>

#include "record.h"
#include "sample_log.h"
#include "zek/log/config_file.h"
#include "zek/mlc/tracked.h"
#include "zek/mt/handle.h"
#include "zek/mt/scoped_lock.h"
#include "zek/pml/pml_show.h"
#include "zek/pml/pml_stream.h"
#include "zek/timer/timer_manager.h"
#include "zek/util/system.h"

namespace sample {

namespace {

// Set by SIGINT / SIGTERM; the main loop polls it.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int) { g_interrupted = 1; }

// The whole text is a decimal number not above max.
bool parseCount(std::string const& text, unsigned long max, long& out) {
  if (text.empty() || text.size() > 9) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > max) return false;
  out = static_cast<long>(v);
  return true;
}

// User timer ids of the sample's timers.
enum : unsigned long { kTickTimer = 1, kReportTimer = 2, kDeadlineTimer = 3 };

}  // namespace

char const* SampleApp::usage() {
  return "usage: zek_sample [--seconds N] [--config FILE] [--help]\n"
         "  --seconds N    run for N seconds (default: runSeconds of the configuration, 3);\n"
         "                 0 runs until Ctrl-C\n"
         "  --config FILE  the configuration file (default: $RDN_CLI_CFG_FILE, else the\n"
         "                 zek_sample.pml next to the program)\n"
         "  --help         this text\n";
}

SampleApp::SampleApp(int argc, char** argv)
    : zek::UowMain(argc, argv), workers_(zek::istr("sample.workers")) {
  auto needValue = [this](std::string const& option, std::string& value) {
    value = argNext();
    if (argLeft() == 0) {
      optionError_ = option + " needs a value";
      return false;
    }
    return true;
  };
  while (argLeft() > 0 && optionError_.empty()) {
    std::string const arg = argCurrent();
    std::string value;
    if (arg == "--help" || arg == "-h") {
      help_ = true;
    } else if (arg == "--seconds") {
      if (needValue(arg, value) && !parseCount(value, 86400, secondsOption_)) {
        optionError_ = "--seconds needs a number of seconds from 0 to 86400, not '" + value + "'";
      }
    } else if (arg == "--config") {
      if (needValue(arg, value)) config_ = value;
      if (optionError_.empty() && config_.empty()) optionError_ = "--config needs a file name";
    } else {
      optionError_ = "unknown option '" + arg + "'";
    }
    argNext();
  }
}

bool SampleApp::interrupted() const { return g_interrupted != 0; }

bool SampleApp::recordsOk() const {
  return counters_.bad.load() == 0 && counters_.batchBad.load() == 0 &&
         counters_.decoded.load() == counters_.encoded.load();
}

// --- lifecycle -------------------------------------------------------------------

void SampleApp::on_init() {
  clock_.start();
  try {
    // The "sample" section of the same file that configured the loggers.
    zek::ConfigFile const cfg;
    zek::pml::stream in(cfg.mps()["sample"]);
    settings_.codec(in);
    if (secondsOption_ >= 0) settings_.runSeconds = static_cast<unsigned long>(secondsOption_);
    initError_ = settings_.check();
    if (!initError_.empty()) {
      initError_ = "configuration file " + cfg.name() + ": " + initError_;
      stop(2);
      return;
    }
    writeSettingsBack();

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    SAMPLE_INFO(*log_, "zek sample starts: " << settingsText_);
    source_ = ZEK_NEW(SourceThread)(queue_, counters_, settings_, *log_);
    source_->start();
    startWorkers();
    tick_.emplace(kTickTimer, settings_.tickInterval, &SampleApp::onTick);
    report_.emplace(kReportTimer, settings_.reportInterval, &SampleApp::onReport);
    bool ok = tick_->start(this, nullptr) && report_->start(this, nullptr);
    if (ok && settings_.runSeconds > 0) {
      // One expiry, then the end handler: a one-shot timer.
      deadline_.emplace(kDeadlineTimer, settings_.runSeconds * 1000, &SampleApp::onDeadline, 1,
                        &SampleApp::onDeadlineEnd);
      ok = deadline_->start(this, nullptr);
    }
    if (!ok) {
      initError_ = "the timer service refused a timer (see the library's log)";
      stop(1);
    }
  } catch (std::exception const& e) {
    initError_ = e.what();
    stop(1);
  }
}

void SampleApp::on_loop() {
  {
    zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(wakeup_);
    // Ctrl-C cannot notify from its handler: it is seen by the next poll.
    if (!deadlineReached_.load() && !interrupted()) wakeup_.timedWait(zek::Time::milliSeconds(100));
  }
  if (deadlineReached_.load() || interrupted()) {
    SAMPLE_INFO(*log_, (interrupted() ? "interrupted" : "run time over") << ", shutting down");
    // From here on the timer service drops expiry callbacks and no new leak
    // checker is made.
    zek::System::close();
    stop(0);
  }
}

void SampleApp::on_fini() {
  if (!zek::System::closing()) zek::System::close();  // on_init failed
  // The unit's own timers end with the unit.  A one-shot timer that has
  // fired ends by itself: killing it now would only race with its end.
  if (deadline_ && !deadlineReached_.load()) deadline_->stop();
  if (report_) report_->stop();
  if (tick_) tick_->stop();
  // The timer service: joins "timer.timeout" and "timer.callback".
  if (zek::TimerManager* tm = zek::TimerManager::existing()) tm->stop();
  // No more ticks: the source ends (a tick being made ends early), so that
  // what is queued now is all the decoders will get.
  if (source_) {
    source_->stop();
    source_ = nullptr;  // before the leak report
  }
  // Stop the loggers' write-out timers and write out their caches.  Later
  // debug records wait in the caches for the caller's last flush.
  log_->close();
  zekLog_->close();
  // The workers still running are stopped (10 s each at most); the decoders
  // decode what is left on their way out.
  workers_.close();
  clock_.stop();
  SAMPLE_INFO(*log_, "zek sample stopped after " << clock_.elapsed().toSecondsDouble()
                                                 << " s: " << counters_.ticks.load() << " ticks, "
                                                 << counters_.encoded.load() << " records sent, "
                                                 << counters_.decoded.load() << " decoded");
}

// --- timer handlers (on the timer service's callback thread) ----------------------

void SampleApp::onTick(void*) {
  // Quick: every timer of the process waits while a handler runs.  The
  // readings are made on the source thread.
  unsigned long const tick = counters_.ticks.fetch_add(1) + 1;
  SAMPLE_DEBUG(*log_, kCatTick,
               "tick " << tick << ": " << settings_.recordsPerTick << " records to make");
  source_->tick(tick);
}

void SampleApp::onReport(void*) {
  counters_.reports.fetch_add(1);
  SAMPLE_INFO(*log_, "status: " << counters_.ticks.load() << " ticks, " << counters_.encoded.load()
                                << " records sent, " << counters_.decoded.load() << " decoded, "
                                << counters_.bad.load() << " bad, " << queue_.size() << " waiting, "
                                << counters_.batchRecords.load() << " batch round trips");
}

void SampleApp::onDeadline(void*) {
  deadlineReached_.store(true);
  wake();
}

void SampleApp::onDeadlineEnd(void*) {
  SAMPLE_DEBUG(*log_, kCatTick, "the run-time timer has ended");
}

void SampleApp::wake() {
  zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(wakeup_);
  wakeup_.notify();
}

// --- start-up helpers -----------------------------------------------------------------

void SampleApp::writeSettingsBack() {
  // A document that works as a configuration file itself: the effective
  // settings of the library's logger and of the sample.
  zek::pml::stream doc;
  doc.name("zek_sample");
  doc["enable"] << 1;
  zek::pml::stream logSettings;
  zekLog_->codec(logSettings);
  doc["log"] << logSettings;
  zek::pml::stream sampleSettings;
  settings_.codec(sampleSettings);
  doc["sample"] << sampleSettings;
  settingsText_ = sampleSettings.str();

  if (settings_.settingsFile.empty()) return;
  std::filesystem::path const path(settings_.settingsFile.c_str());
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path);
  bool written = out && zek::pml::ntvToFormattedPml(doc.unit(), out) && (out << "\n");
  out.close();  // a failing close (a full disk) counts too
  if (!written || out.fail()) {
    // The run goes on, but it does not pass: its summary would name a file
    // that was never written.
    settingsError_ = "cannot write the settings to " + settings_.settingsFile;
    zek::writeErrorLog(*log_, __FILE__, __LINE__, ZEK_FUNC, settingsError_.c_str(), "<WARNING>");
  }
}

void SampleApp::startWorkers() {
  for (unsigned long i = 0; i < settings_.decoders; ++i) {
    zek::Handle<zek::SimpleThread> t(ZEK_NEW(DecoderThread)(queue_, counters_, settings_, *log_));
    t->start();
    workers_.put(t);  // the manager becomes the thread's owner
  }
  for (unsigned long i = 0; i < settings_.batchWorkers; ++i) {
    zek::Handle<zek::SimpleThread> t(
        ZEK_NEW(BatchThread)(static_cast<unsigned>(i), counters_, settings_, *log_));
    t->start();
    workers_.put(t);
  }
}

}  // namespace sample
