// sample_app.h - the sample application: a unit of work built from main()'s
// argument vector.
//
//   on_init   reads the settings from the configuration file, writes them
//             back as pml, starts the source, the workers and the timers;
//   on_loop   waits until the run time is over (or Ctrl-C), then marks the
//             process as closing and stops the unit;
//   on_fini   shuts down in the library's order: timers, timer service,
//             source, loggers, workers.
//
// The caller (main.cpp) picks the configuration file, makes the loggers and
// holds the leak checker and the crash reports around start().
#ifndef ZEK_SAMPLE_SAMPLE_APP_H
#define ZEK_SAMPLE_SAMPLE_APP_H

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "settings.h"
#include "workers.h"
#include "zek/base/stopwatch.h"
#include "zek/log/logger.h"
#include "zek/mt/async_thread_manager.h"
#include "zek/mt/handle.h"
#include "zek/mt/monitor.h"
#include "zek/mt/mutex.h"
#include "zek/timer/timer_T.h"
#include "zek/util/uow.h"

namespace sample {

class SampleApp : public zek::UowMain {
 public:
  // Reads the options; see usage().
  SampleApp(int argc, char** argv);

  static char const* usage();
  bool helpWanted() const { return help_; }
  // Empty when the options are fine.
  std::string const& optionError() const { return optionError_; }
  // The --config option, empty when not given.
  std::string const& configOption() const { return config_; }

  // The loggers the run writes to (made by the caller).
  void useLoggers(zek::logger& app, zek::logger& library) {
    log_ = &app;
    zekLog_ = &library;
  }

  void on_init() override;
  void on_loop() override;
  void on_fini() override;

  // The settings in effect, as pml (compact).
  std::string settingsText() const { return settingsText_; }
  Settings const& settings() const { return settings_; }
  Counters const& counters() const { return counters_; }
  double secondsRun() const { return clock_.elapsed().toSecondsDouble(); }
  bool interrupted() const;
  // What went wrong in on_init (empty when it went well).
  std::string const& initError() const { return initError_; }
  // Every reading decoded and none damaged.
  bool recordsOk() const;
  // Why the settings could not be written back (empty when they were, or
  // when no file is configured).
  std::string const& settingsError() const { return settingsError_; }

 private:
  void onTick(void* param);
  void onReport(void* param);
  void onDeadline(void* param);
  void onDeadlineEnd(void* param);
  void wake();
  void writeSettingsBack();
  void startWorkers();

  zek::logger* log_ = nullptr;
  zek::logger* zekLog_ = nullptr;
  bool help_ = false;
  std::string optionError_;
  std::string config_;
  long secondsOption_ = -1;  // --seconds, -1 when not given
  std::string initError_;
  std::string settingsError_;

  Settings settings_;
  std::string settingsText_;
  Counters counters_;
  RecordQueue queue_;
  zek::Handle<SourceThread> source_;  // makes the readings of each tick
  zek::AsyncThreadManager workers_;

  // Made in on_init, once the intervals are known.
  std::optional<zek::Timer_T<SampleApp>> tick_;
  std::optional<zek::Timer_T<SampleApp>> report_;
  std::optional<zek::Timer_T<SampleApp>> deadline_;
  zek::Monitor<zek::Mutex> wakeup_;
  std::atomic<bool> deadlineReached_{false};
  zek::Stopwatch clock_;
};

}  // namespace sample

#endif  // ZEK_SAMPLE_SAMPLE_APP_H
