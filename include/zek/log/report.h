// zek/log/report.h - the one-line report macros every library site uses.
//
// Every report goes to the default logger "ZEK" with the site's file, line and
// qualified function name.  Kinds and marks:
//
//   ZEK_LOG_ERROR(msg)           framed record, mark "<ERROR>"      always
//   ZEK_LOG_WARNING(msg)         framed record, mark "<WARNING>"    always
//   ZEK_LOG_INFO(msg)            information record, mark "INFO"    always
//   ZEK_LOG_NOTICE(msg)          information record, mark "NOTICE"  always
//   ZEK_LOG_TRACE(msg)           debug record, mark "TRACE"   when debugOn && traceLogOn
//   ZEK_LOG_DEBUG(cat, msg)      debug record, mark cat       when debugOn && logOn(cat)
//
// Each has an *_AT(func, ...) form taking a literal qualified function name.
// The debug forms test the switches before the message expression is
// evaluated, so a disabled debug record costs one test.
#ifndef ZEK_LOG_REPORT_H
#define ZEK_LOG_REPORT_H

#include "zek/base/site.h"

namespace zek {
namespace detail {

enum class ReportKind { Error, Warning, Info, Notice, Debug, Throw };

// True when a debug record of this category would be written by the default
// logger; category null means the trace category ("TRACE").
bool reportDebugOn(char const* category);

// Hands one record to the default logger.
void report(ReportKind kind, char const* mark, char const* file, unsigned int line,
            char const* func, char const* text);

}  // namespace detail
}  // namespace zek

#define ZEK_REPORT_AT_(kind, mark, func, msg)                                              \
  ::zek::detail::report(::zek::detail::ReportKind::kind, mark, __FILE__, __LINE__, func, \
                        ::zek::detail::textOf(msg))

#define ZEK_LOG_ERROR_AT(func, msg) ZEK_REPORT_AT_(Error, "<ERROR>", func, msg)
#define ZEK_LOG_WARNING_AT(func, msg) ZEK_REPORT_AT_(Warning, "<WARNING>", func, msg)
#define ZEK_LOG_INFO_AT(func, msg) ZEK_REPORT_AT_(Info, "INFO", func, msg)
#define ZEK_LOG_NOTICE_AT(func, msg) ZEK_REPORT_AT_(Notice, "NOTICE", func, msg)
#define ZEK_LOG_TRACE_AT(func, msg)                                   \
  do {                                                                \
    if (::zek::detail::reportDebugOn(nullptr)) ZEK_REPORT_AT_(Debug, "TRACE", func, msg); \
  } while (0)
#define ZEK_LOG_DEBUG_AT(func, cat, msg)                                                   \
  do {                                                                                     \
    if (::zek::detail::reportDebugOn(cat)) ZEK_REPORT_AT_(Debug, cat, func, msg);          \
  } while (0)

#define ZEK_LOG_ERROR(msg) ZEK_LOG_ERROR_AT(ZEK_FUNC, msg)
#define ZEK_LOG_WARNING(msg) ZEK_LOG_WARNING_AT(ZEK_FUNC, msg)
#define ZEK_LOG_INFO(msg) ZEK_LOG_INFO_AT(ZEK_FUNC, msg)
#define ZEK_LOG_NOTICE(msg) ZEK_LOG_NOTICE_AT(ZEK_FUNC, msg)
#define ZEK_LOG_TRACE(msg) ZEK_LOG_TRACE_AT(ZEK_FUNC, msg)
#define ZEK_LOG_DEBUG(cat, msg) ZEK_LOG_DEBUG_AT(ZEK_FUNC, cat, msg)

#endif  // ZEK_LOG_REPORT_H
