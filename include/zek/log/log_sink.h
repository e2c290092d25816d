// zek/log/log_sink.h - where a logger's records go beside its files.
//
// A logger writes every record to its file (or files) as before; its sinks
// receive each record as well, with what the record is made of:
//
//   class Forward : public zek::LogSink {
//     void onRecord(zek::LogRecord const& r) override {
//       send(zek::logLevelName(r.level), r.logger, r.text, r.file, r.line);
//     }
//   } sink;
//   log.addSink(&sink);
//
// The library's own sinks - standard error, the system log and the systemd
// journal - are switched on a logger by its settings ("stderrOn",
// "syslogOn", "journalOn") or setters (logger::stderrOn ...).
//
// A sink is called like a callback (zek/log/logger_callback.h): on the
// writing thread, after the text has entered its cache, with no logger lock
// held, so it may log itself.  A sink is not owned by the logger.
#ifndef ZEK_LOG_LOG_SINK_H
#define ZEK_LOG_LOG_SINK_H

#include "zek/base/export.h"
#include "zek/string/istr.h"

namespace zek {

// The level of a record, lowest first.  The information, notice, warning
// and error records are the four a logger's threshold (logger::minLevel)
// holds back; the debug and trace records have their own switches.  none:
// a text without a level (a data line, a ruled entry line, a framed text
// written by hand, a text handed to logger::write directly).
enum class LogLevel : unsigned char {
  debug = 0,
  info = 1,
  notice = 2,
  warning = 3,
  error = 4,
  none = 5
};

// "debug", "info", "notice", "warning", "error" or "none".
ZEK_API char const* logLevelName(LogLevel level);
// The level named by text (any case) among "info", "notice", "warning" and
// "error" (the values of the "minLevel" setting); false for any other text.
ZEK_API bool logLevelFromName(istr const& text, LogLevel& level);

// One record as a sink receives it.  The views are valid for the call only.
struct LogRecord {
  LogLevel level = LogLevel::none;
  // The logger's id (the name it was initialised with; empty before init).
  istr logger;
  // The finished record as its file receives it, line end included.
  istr text;
  // The record's site: null / 0 where the record has none (a debug record
  // of a formatted site has its function only).
  char const* file = nullptr;
  unsigned int line = 0;
  char const* function = nullptr;
  // The record went to the debug file's cache (a debug or trace record).
  bool debug = false;
};

class ZEK_API LogSink {
 public:
  virtual ~LogSink();
  virtual void onRecord(LogRecord const& record) = 0;
};

}  // namespace zek

#endif  // ZEK_LOG_LOG_SINK_H
