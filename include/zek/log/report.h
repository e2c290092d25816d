// zek/log/report.h - the one-line report macros every library site uses.
//
// Every report goes to the default logger "ZEK" (logger_factory::instance)
// with the site's file, line and qualified function name.  Kinds and marks:
//
//   ZEK_LOG_ERROR(msg)           framed record, mark "<ERROR>"      always
//   ZEK_LOG_WARNING(msg)         framed record, mark "<WARNING>"    always
//   ZEK_LOG_INFO(msg)            information record, mark "INFO"    always
//   ZEK_LOG_NOTICE(msg)          information record, mark "NOTICE"  always
//   ZEK_LOG_TRACE(msg)           debug record, mark "TRACE"   when debugOn && traceLogOn
//   ZEK_LOG_DEBUG(cat, msg)      debug record, mark cat       when debugOn && logOn(cat)
//
// Each has an *_AT(func, ...) form taking a literal qualified function name.
// msg is a C string (null counts as empty) or a std::string / zek::String.
//
// The debug forms test the switches before the message expression is
// evaluated.  Each debug site keeps a gate: its category's answer, valid
// until any logger's switches or categories change, which clears every gate.
// A site whose category is off therefore costs one relaxed load and a
// compare.  The category of one site should be a fixed text; a site whose
// category varies still answers correctly (the gate remembers which
// category it holds).  Gates live in static storage of the code that holds
// the site; code that is unloaded (dlclose) must not have run such a site.
#ifndef ZEK_LOG_REPORT_H
#define ZEK_LOG_REPORT_H

#include <atomic>
#include <cstdint>

#include "zek/base/export.h"
#include "zek/base/site.h"

namespace zek {

class logger;

namespace detail {

enum class ReportKind { Error, Warning, Info, Notice, Debug, Throw };

// The switch generation; starts at 1 and is bumped by every change of a
// logger's switches or categories and by the logger factory's destroy.
extern std::atomic<std::uint32_t> reportGeneration;

// The cached answer of one debug site: category tag (the low 32 bits of
// its address), a valid bit (2) and the answer (1), in one word so that a
// reader always sees a consistent pair.  Zero (invalid) until the first
// test and after every switch change.  next links the registered gates
// (guarded by the registry's lock).
struct DebugGate {
  std::atomic<std::uint64_t> state{0};
  DebugGate* next = nullptr;
  bool listed = false;
};

inline std::uint64_t debugGateKey(char const* category) {
  return (static_cast<std::uint64_t>(
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(category)))
          << 32) |
         2u;
}

// Computes the answer for category (null: the trace category) on the default
// logger, registers the gate and stores the answer in it.
ZEK_API bool debugGateRefresh(DebugGate& gate, char const* category);

// Registers the gate and stores value in it unless the switch generation
// has moved on from generation; with owner, also stores who there (the
// state is cleared first, so a reader never pairs the new owner with the
// old answer).
void debugGateStore(DebugGate& gate, std::uint32_t generation, std::uint64_t value,
                    std::atomic<logger const*>* owner, logger const* who);

inline bool debugGateOn(DebugGate& gate, char const* category) {
  std::uint64_t const s = gate.state.load(std::memory_order_relaxed);
  if ((s & ~std::uint64_t(1)) == debugGateKey(category)) return (s & 1) != 0;
  return debugGateRefresh(gate, category);
}

// Called whenever switches may have changed: bumps the generation and
// clears every registered gate.
void reportSwitchesChanged();

// True when a debug record of this category would be written by the default
// logger now; category null means the trace category ("TRACE").  Uncached.
bool reportDebugOn(char const* category);

// Hands one record to the default logger: Error/Warning as framed records
// with their mark, Info/Notice as information records, Debug as a debug
// record with mark as its category (no switch test here), Throw as the
// "THROWING" record of report-and-throw.
ZEK_API void report(ReportKind kind, char const* mark, char const* file, unsigned int line,
                    char const* func, char const* text);

// Writes the default logger's caches to its files now (a report that is the
// process's last act, before an abort).
void reportFlush();

}  // namespace detail
}  // namespace zek

#define ZEK_REPORT_AT_(kind, mark, func, msg)                                            \
  ::zek::detail::report(::zek::detail::ReportKind::kind, mark, __FILE__, __LINE__, func, \
                        ::zek::detail::textOf(msg))

#define ZEK_LOG_ERROR_AT(func, msg) ZEK_REPORT_AT_(Error, "<ERROR>", func, msg)
#define ZEK_LOG_WARNING_AT(func, msg) ZEK_REPORT_AT_(Warning, "<WARNING>", func, msg)
#define ZEK_LOG_INFO_AT(func, msg) ZEK_REPORT_AT_(Info, "INFO", func, msg)
#define ZEK_LOG_NOTICE_AT(func, msg) ZEK_REPORT_AT_(Notice, "NOTICE", func, msg)
#define ZEK_LOG_TRACE_AT(func, msg)                            \
  do {                                                         \
    static ::zek::detail::DebugGate zek_report_gate_;          \
    if (::zek::detail::debugGateOn(zek_report_gate_, nullptr)) \
      ZEK_REPORT_AT_(Debug, "TRACE", func, msg);               \
  } while (0)
#define ZEK_LOG_DEBUG_AT(func, cat, msg)                               \
  do {                                                                 \
    static ::zek::detail::DebugGate zek_report_gate_;                  \
    char const* const zek_report_cat_ = (cat);                         \
    if (::zek::detail::debugGateOn(zek_report_gate_, zek_report_cat_)) \
      ZEK_REPORT_AT_(Debug, zek_report_cat_, func, msg);               \
  } while (0)

#define ZEK_LOG_ERROR(msg) ZEK_LOG_ERROR_AT(ZEK_FUNC, msg)
#define ZEK_LOG_WARNING(msg) ZEK_LOG_WARNING_AT(ZEK_FUNC, msg)
#define ZEK_LOG_INFO(msg) ZEK_LOG_INFO_AT(ZEK_FUNC, msg)
#define ZEK_LOG_NOTICE(msg) ZEK_LOG_NOTICE_AT(ZEK_FUNC, msg)
#define ZEK_LOG_TRACE(msg) ZEK_LOG_TRACE_AT(ZEK_FUNC, msg)
#define ZEK_LOG_DEBUG(cat, msg) ZEK_LOG_DEBUG_AT(ZEK_FUNC, cat, msg)

#endif  // ZEK_LOG_REPORT_H
