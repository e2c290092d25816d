// The process-wide shut-down flag (false at load, set once by System::close)
// and the shut-down of the library's services.
#include "zek/util/system.h"

#include <cstdio>
#include <string>

#include "zek/log/console.h"
#include "zek/log/log_factory.h"
#include "zek/log/tracer.h"
#include "zek/mt/simple_thread.h"
#include "zek/timer/timer_manager.h"

namespace zek {

std::atomic<bool> System::closing_{false};
std::atomic<bool> System::servicesShutDown_{false};

void System::shutdownServices() {
  // First, so that nothing the shut-down itself runs (the threads' last
  // records, the destructors' trace entries) makes a service again.
  servicesShutDown_.store(true, std::memory_order_release);
  if (TimerManager* timers = TimerManager::existing()) timers->stop();
  logger_factory::destroy();
  console::destroy();
  SimpleThread::destroyThreadFactory();
  tracer::destroy();
}

void System::reportAfterShutdown(bool failure, char const* mark, char const* func,
                                 char const* text) {
  if (!failure) return;
  std::string line("zek: ");
  line += mark ? mark : "";
  line += ' ';
  line += func ? func : "";
  line += ": ";
  line += text ? text : "";
  if (line.empty() || line.back() != '\n') line += '\n';
  // One call on the (unbuffered, locked) stream: lines of several threads
  // do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zek
