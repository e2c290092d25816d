// The process-wide shut-down flag: false at load, set once by System::close.
#include "zek/util/system.h"

#include "zek/log/console.h"
#include "zek/log/log_factory.h"
#include "zek/log/tracer.h"
#include "zek/mt/simple_thread.h"
#include "zek/timer/timer_manager.h"

namespace zek {

std::atomic<bool> System::closing_{false};

void System::shutdownServices() {
  if (TimerManager* timers = TimerManager::existing()) timers->stop();
  logger_factory::destroy();
  console::destroy();
  SimpleThread::destroyThreadFactory();
  tracer::destroy();
}

}  // namespace zek
