// The report seam: hands the library's one-line reports to the sink the
// logger installs (report_sink.h), and keeps the switch generation and the
// registry of debug-site gates that compare against it.
#include "zek/log/report.h"

#include "../base/seam.h"
#include "report_sink.h"
#include "zek/os/sync_lock.h"
#include "zek/util/system.h"

namespace zek {
namespace detail {

std::atomic<std::uint32_t> reportGeneration{1};

namespace {
Seam<ReportSink const*> g_sink;

ReportSink const* sink() { return g_sink.get(); }

bool isFailure(ReportKind kind) {
  return kind != ReportKind::Info && kind != ReportKind::Notice && kind != ReportKind::Debug;
}

// The registry of debug-site gates.  Constant-initialised and never
// destroyed, so that sites run by late static destructors still find it.
struct GateRegistry {
  os::StaticLock lock = ZEK_OS_STATIC_LOCK_INIT;
  DebugGate* head ZEK_GUARDED_BY(lock) = nullptr;
};
GateRegistry g_gates;
}  // namespace

void setReportSink(ReportSink const* s) noexcept { g_sink.set(s); }

void reportSwitchesChanged() {
  reportGeneration.fetch_add(1, std::memory_order_acq_rel);
  os::StaticLockGuard g(g_gates.lock);
  for (DebugGate* p = g_gates.head; p; p = p->next) p->state.store(0, std::memory_order_relaxed);
}

void reportFlush() {
  if (ReportSink const* s = sink()) s->flush();
}

bool reportDebugOn(char const* category) {
  if (System::servicesShutDown()) return false;  // debug records are dropped then
  ReportSink const* s = sink();
  return s && s->debugOn(category);
}

void debugGateStore(DebugGate& gate, std::uint32_t generation, std::uint64_t value,
                    std::atomic<logger const*>* owner, logger const* who) {
  // The generation was read before the answer was computed and is compared
  // again under the registry lock: a change racing with the computation
  // either clears the gate after the answer was stored, or is seen here and
  // the answer is not stored.
  os::StaticLockGuard g(g_gates.lock);
  if (!gate.listed) {
    gate.next = g_gates.head;
    g_gates.head = &gate;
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
  ReportSink const* s = System::servicesShutDown() ? nullptr : sink();
  if (!s) return System::reportAfterShutdown(isFailure(kind), mark, func, text);
  s->report(kind, mark, file, line, func, text);
}

}  // namespace detail
}  // namespace zek
