// zek/log/log_call.h - the log-call functions: the one way a record is built.
//
// Each function builds the finished text of one record from the caller's
// site, the calling thread's identity and a mark, and hands it to the logger
// in one call (so a record is never interleaved with another).  The pieces:
//   P  the record prefix: the calling thread's date-time text followed by its
//      thread-id text ("2010-03-05 14:07:09.250<1234.  56>"; braces for a
//      simple thread, angle brackets otherwise), from its thread-factory entry;
//   N  "{" + the simple thread's name + "}", nothing for other threads;
//   I  "[" + the logger's id + "]".
//
//   writeDebugLog   P I [mark] N [func] " " msg "\n"      -> writeOrPrint
//   writeInfoLog    P I ([mark] if mark non-empty) N " " msg "\n"
//                                                         -> writeAndPrint, flush
//   writeDataLog    msg "\n"                               -> writeAndPrint
//   writeEntryLog   one 118-character ruled line           -> writeAndPrint
//   writeLog        a framed record (below)                -> writeAndPrint, flush
//   writeErrorLog   framed, title mark, "     CAUSE: " msg + site
//   writeExcptLog   framed, "EXCEPTION", "     CAUSE: Catch a exception." + site
//                   + "\n\n" + what
//   exceptionThrown framed, "THROWING", "     CAUSE: " msg + site
//   assertFailure   framed, "ASSERT FAILURE", " CONDITION: " cond + site
//                   (+ "\n   WILL DO: " willDo)
//   ensureFailure   the same with "ENSURE FAILURE"
//
// The site: "\n        AT: " + the position's text form (zek/log/current.h),
// then "\nCALL STACK: " + the calling thread's traced call stack, entries
// separated by "\n            ".
//
// A framed record (width 118, every ruled line exactly 118 characters):
// an empty line; a dashed line with head at the left and P I [title] N at the
// right; when title is non-empty a blank line ending in the title and one
// ending in as many "=" ; the text; when foot is non-empty a line ending in
// as many "_" and one ending in the foot; a dashed line with tail at the
// right (117 dashes and a blank for an empty tail); and one more line end.
//
// Null texts count as empty.  No function throws for bad input.  Any thread
// may call them on any logger.
#ifndef ZEK_LOG_LOG_CALL_H
#define ZEK_LOG_LOG_CALL_H

#include "zek/base/export.h"
#include "zek/log/logger.h"

namespace zek {

ZEK_API void writeDebugLog(logger& log, char const* file, unsigned int line, char const* func,
                           char const* msg, char const* mark);
ZEK_API void writeInfoLog(logger& log, char const* file, unsigned int line, char const* func,
                          char const* msg, char const* mark);
ZEK_API void writeDataLog(logger& log, char const* file, unsigned int line, char const* func,
                          char const* msg);
ZEK_API void writeEntryLog(logger& log, char const* a, char const* b, char const* c, char fill);
ZEK_API void writeLog(logger& log, char const* head, char const* title, char const* text,
                      char const* foot, char const* tail);
ZEK_API void writeErrorLog(logger& log, char const* file, unsigned int line, char const* func,
                           char const* msg, char const* mark);
ZEK_API void writeExcptLog(logger& log, char const* file, unsigned int line, char const* func,
                           char const* what);
ZEK_API void exceptionThrown(logger& log, char const* file, unsigned int line, char const* func,
                             char const* msg);
ZEK_API void assertFailure(logger& log, char const* cond, char const* file, unsigned int line,
                           char const* func, char const* willDo);
ZEK_API void ensureFailure(logger& log, char const* cond, char const* file, unsigned int line,
                           char const* func, char const* willDo);

namespace detail {

// Appends the record prefix P of the calling thread (date-time text and
// thread-id text) to out.  The tracer's trace lines use it too; exported for
// the logger benchmark, which measures it on its own.
ZEK_API void appendRecordPrefix(std::string& out);
// Appends N, "{" + name + "}" of the calling simple thread, or nothing.
void appendThreadName(std::string& out);

// Width of every ruled line of the records.
static const unsigned long RULE_WIDTH = 118;

}  // namespace detail
}  // namespace zek

#endif  // ZEK_LOG_LOG_CALL_H
