// The report seam: routes the library's one-line reports to the default
// logger "ZEK" through the log-call functions, and keeps the switch
// generation that the debug sites' gates compare against.
#include "zek/log/report.h"

#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/log_lock.h"
#include "zek/log/logger.h"
#include "zek/util/system.h"

namespace zek {
namespace detail {

std::atomic<std::uint32_t> reportGeneration{1};

namespace {
std::atomic<logger*> cachedDefault{nullptr};

// The registry of debug-site gates.  Made once and never destroyed, so that
// sites run by late static destructors still find it.
struct GateRegistry {
  LogMutex lock;
  DebugGate* head ZEK_GUARDED_BY(lock) = nullptr;
};
GateRegistry& gates() {
  static GateRegistry* r = new GateRegistry();
  return *r;
}
}  // namespace

void reportSwitchesChanged() {
  reportGeneration.fetch_add(1, std::memory_order_acq_rel);
  GateRegistry& r = gates();
  LogGuard<LogMutex> g(r.lock);
  for (DebugGate* p = r.head; p; p = p->next) p->state.store(0, std::memory_order_relaxed);
}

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

void reportFlush() { defaultLogger().flush(); }

bool reportDebugOn(char const* category) {
  if (System::servicesShutDown()) return false;  // debug records are dropped then
  logger& l = defaultLogger();
  if (!category) return l.traceLogOn();
  return l.debugOn() && l.logOn(String(category));
}

void debugGateStore(DebugGate& gate, std::uint32_t generation, std::uint64_t value,
                    std::atomic<logger const*>* owner, logger const* who) {
  // The generation was read before the answer was computed and is compared
  // again under the registry lock: a change racing with the computation
  // either clears the gate after the answer was stored, or is seen here and
  // the answer is not stored.
  GateRegistry& r = gates();
  LogGuard<LogMutex> g(r.lock);
  if (!gate.listed) {
    gate.next = r.head;
    r.head = &gate;
    gate.listed = true;
  }
  if (reportGeneration.load(std::memory_order_acquire) != generation) return;
  if (owner) {
    gate.state.store(0, std::memory_order_relaxed);
    owner->store(who, std::memory_order_release);
  }
  gate.state.store(value, std::memory_order_release);
}

bool debugGateRefresh(DebugGate& gate, char const* category) {
  std::uint32_t const gen = reportGeneration.load(std::memory_order_acquire);
  bool const on = reportDebugOn(category);
  debugGateStore(gate, gen, debugGateKey(category) | (on ? 1u : 0u), nullptr, nullptr);
  return on;
}

void report(ReportKind kind, char const* mark, char const* file, unsigned int line,
            char const* func, char const* text) {
  if (System::servicesShutDown())
    return System::reportAfterShutdown(
        kind != ReportKind::Info && kind != ReportKind::Notice && kind != ReportKind::Debug, mark,
        func, text);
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
