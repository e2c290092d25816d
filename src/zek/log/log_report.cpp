// The logger's side of the report seam (report_sink.h): the default logger
// "ZEK", cached, and the sink that writes reports to it, installed at load.
#include "../base/seam.h"
#include "log_internal.h"
#include "report_sink.h"
#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/string/string.h"

namespace zek {
namespace detail {

namespace {
std::atomic<logger*> cachedDefault{nullptr};
}  // namespace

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

namespace {

void sinkReport(ReportKind kind, char const* mark, char const* file, unsigned int line,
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

bool sinkDebugOn(char const* category) {
  logger& l = defaultLogger();
  if (!category) return l.traceLogOn();
  return l.debugOn() && l.logOn(String(category));
}

void sinkFlush() { defaultLogger().flush(); }

constexpr ReportSink kSink{&sinkReport, &sinkDebugOn, &sinkFlush};
ZEK_SEAM_PROVIDER void installReportSink() { setReportSink(&kSink); }

}  // namespace
}  // namespace detail
}  // namespace zek
