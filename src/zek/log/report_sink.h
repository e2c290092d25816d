// report_sink.h - the logger behind the report seam.
//
// Reports (zek/log/report.h) are made from the lowest components up; the
// logger that writes them sits above most of those.  The logger therefore
// installs its sink here at load (ZEK_SEAM_PROVIDER, ../base/seam.h,
// log_report.cpp), and report.cpp hands every report, debug-switch question
// and flush to it.  Before a sink is installed (never, once the library is
// loaded) a report goes where reports go after the services are shut down,
// a debug question answers false and a flush does nothing.
//
// reportFlush runs on the abort path: the sink is one atomic pointer to a
// constant table, read without a lock.
#ifndef ZEK_LOG_REPORT_SINK_H
#define ZEK_LOG_REPORT_SINK_H

#include "zek/log/report.h"

namespace zek {
namespace detail {

struct ReportSink {
  // One record on the default logger (the layouts of report()).
  void (*report)(ReportKind kind, char const* mark, char const* file, unsigned int line,
                 char const* func, char const* text);
  // Whether the default logger writes debug records of category now (null:
  // the trace category).
  bool (*debugOn)(char const* category);
  // Writes the default logger's caches to its files now.
  void (*flush)();
};

// Installs sink (static storage; null removes it).
void setReportSink(ReportSink const* sink) noexcept;

}  // namespace detail
}  // namespace zek

#endif  // ZEK_LOG_REPORT_SINK_H
