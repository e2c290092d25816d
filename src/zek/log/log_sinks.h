// The logger's own sinks: standard error, the system log and the journal
// (private; switched by logger::stderrOn, syslogOn, journalOn).
#ifndef ZEK_SRC_LOG_LOG_SINKS_H
#define ZEK_SRC_LOG_LOG_SINKS_H

#include <string>

#include "zek/log/log_sink.h"

namespace zek {
namespace detail {

// The text the standard-error sink writes for r: r.text, coloured by level
// when colour is set (the escape sequence before it and the reset before
// its last line end).
void stderrSinkText(LogRecord const& r, bool colour, std::string& out);
// Writes r to standard error in one write, coloured when standard error is
// a terminal and NO_COLOR is unset or empty.
void stderrSinkWrite(LogRecord const& r);
// Sends r to the system log (journal false) or to the journal, its text
// without its leading and trailing line ends.
void systemLogSinkWrite(LogRecord const& r, bool journal);

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_LOG_LOG_SINKS_H
