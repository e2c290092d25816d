// System::shutdownServices: ends the library's services in their one safe
// order.  It is the one function that reaches every service (timer service,
// loggers, console, thread factory, tracer), so it sits above all of them,
// apart from the closing flags it sets (system.cpp), which every service
// reads from below.
#include "zek/log/console.h"
#include "zek/log/log_factory.h"
#include "zek/log/tracer.h"
#include "zek/mt/simple_thread.h"
#include "zek/timer/timer_manager.h"
#include "zek/util/system.h"

namespace zek {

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

}  // namespace zek
