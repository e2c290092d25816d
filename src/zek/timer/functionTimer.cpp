// zek::FunctionTimer: a timer whose handlers are callables.
#include <utility>

#include "zek/log/dumper.h"
#include "zek/timer/function_timer.h"

namespace zek {

FunctionTimer::FunctionTimer(unsigned long userTimerId, unsigned long intervalMs, Handler onExpiry,
                             unsigned long times, Handler onEnd)
    : onExpiry_(std::move(onExpiry)),
      onEnd_(std::move(onEnd)),
      timer_(userTimerId, intervalMs, &FunctionTimer::expired, times, &FunctionTimer::ended) {}

FunctionTimer::~FunctionTimer() { timer_.stop(); }

bool FunctionTimer::start() { return timer_.start(this, nullptr); }

void FunctionTimer::stop() { timer_.stop(); }

bool FunctionTimer::running() const { return timer_.running(); }

TimerId FunctionTimer::id() const { return timer_.id(); }

dumper& FunctionTimer::dump(dumper& d) const { return timer_.dump(d); }

// The handlers are set once, before start(), and only read here: no lock.
void FunctionTimer::expired(void*) {
  if (onExpiry_) onExpiry_();
}

void FunctionTimer::ended(void*) {
  if (onEnd_) onEnd_();
}

}  // namespace zek
