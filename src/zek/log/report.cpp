// The report seam: routes the library's one-line reports to the default
// logger "ZEK" through the log-call functions, and keeps the switch
// generation that the debug sites' gates compare against.
#include "zek/log/report.h"

#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"

namespace zek {
namespace detail {

std::atomic<std::uint32_t> reportGeneration{1};

namespace {
std::atomic<logger*> cachedDefault{nullptr};
}  // namespace

void reportSwitchesChanged() { reportGeneration.fetch_add(1, std::memory_order_release); }

logger& defaultLogger() {
  logger* p = cachedDefault.load(std::memory_order_acquire);
  if (p) return *p;
  logger& l = logger_factory::instance("ZEK");
  cachedDefault.store(&l, std::memory_order_release);
  return l;
}

// Called by logger_factory::destroy: the cached logger is about to go.
void forgetDefaultLogger() {
  cachedDefault.store(nullptr, std::memory_order_release);
  reportSwitchesChanged();
}

bool reportDebugOn(char const* category) {
  logger& l = defaultLogger();
  if (!category) return l.traceLogOn();
  return l.debugOn() && l.logOn(String(category));
}

bool debugGateRefresh(DebugGate& gate, char const* category) {
  // Read the generation first: a change racing with this computation leaves
  // an older generation in the gate, so the next test computes again.
  std::uint32_t const gen = reportGeneration.load(std::memory_order_acquire);
  bool const on = reportDebugOn(category);
  gate.state.store(debugGateKey(category, gen) | (on ? 1u : 0u), std::memory_order_relaxed);
  return on;
}

void report(ReportKind kind, char const* mark, char const* file, unsigned int line,
            char const* func, char const* text) {
  logger& l = defaultLogger();
  switch (kind) {
    case ReportKind::Error:
    case ReportKind::Warning:
      writeErrorLog(l, file, line, func, text, mark);
      break;
    case ReportKind::Info:
    case ReportKind::Notice:
      writeInfoLog(l, file, line, func, text, mark);
      break;
    case ReportKind::Debug:
      writeDebugLog(l, file, line, func, text, mark);
      break;
    case ReportKind::Throw:
      exceptionThrown(l, file, line, func, text);
      break;
  }
}

}  // namespace detail
}  // namespace zek
