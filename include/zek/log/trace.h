// zek/log/trace.h - the tracing site form used throughout the library.
//
//   ZEK_TRACE(3, nullptr);                        // entry and exit lines
//   ZEK_TRACE_AT("zek::SimpleThread::stop", 3, info);
//
// Declares a scope-bound zek::TraceEntry (zek/log/tracer.h) on the default
// logger "ZEK" with the site's file, line and qualified function name and
// the log type `traceOn() ? type : 0`: the site is pushed on the calling
// thread's traced call stack for the rest of the scope (always), and
// entry/exit lines are written when the logger's traceOn() is true (type
// bit 1: entry line, bit 2: exit line).  info is a C string (null for none)
// or a std::string.
#ifndef ZEK_LOG_TRACE_H
#define ZEK_LOG_TRACE_H

#include "zek/base/site.h"
#include "zek/log/tracer.h"

#define ZEK_TRACE_CAT2_(a, b) a##b
#define ZEK_TRACE_CAT_(a, b) ZEK_TRACE_CAT2_(a, b)
#define ZEK_TRACE_AT(func, type, info)                          \
  ::zek::TraceEntry ZEK_TRACE_CAT_(zek_trace_entry_, __LINE__)( \
      ::zek::detail::traceSite(type), __FILE__, __LINE__, func, ::zek::detail::textOf(info))
#define ZEK_TRACE(type, info) ZEK_TRACE_AT(ZEK_FUNC, type, info)

#endif  // ZEK_LOG_TRACE_H
