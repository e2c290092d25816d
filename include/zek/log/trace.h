// zek/log/trace.h - the tracing site form used throughout the library.
//
//   ZEK_TRACE(3, nullptr);                        // entry and exit lines
//   ZEK_TRACE_AT("zek::SimpleThread::stop", 3, info);
//
// Declares a scope-bound trace entry on the default logger "ZEK": the site is
// pushed on the calling thread's traced call stack for the rest of the scope
// (always), and entry/exit lines are written when the logger's traceOn() is
// true (type bit 1: entry line, bit 2: exit line).
#ifndef ZEK_LOG_TRACE_H
#define ZEK_LOG_TRACE_H

#include "zek/base/site.h"

namespace zek {
namespace detail {

// Provisional scope guard; replaced by zek::TraceEntry.
struct TraceScope {
  TraceScope(char const*, unsigned int, char const*, int, char const*) {}
};

}  // namespace detail
}  // namespace zek

#define ZEK_TRACE_CAT2_(a, b) a##b
#define ZEK_TRACE_CAT_(a, b) ZEK_TRACE_CAT2_(a, b)
#define ZEK_TRACE_AT(func, type, info)                                                     \
  ::zek::detail::TraceScope ZEK_TRACE_CAT_(zek_trace_entry_, __LINE__)(__FILE__, __LINE__, \
                                                                       func, type, info)
#define ZEK_TRACE(type, info) ZEK_TRACE_AT(ZEK_FUNC, type, info)

#endif  // ZEK_LOG_TRACE_H
