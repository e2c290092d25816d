// The record levels and the logger's own sinks.
#include "log_sinks.h"

#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "../os/log_file_os.h"
#include "zek/os/system_log.h"

namespace zek {

LogSink::~LogSink() {}

char const* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info";
    case LogLevel::notice:
      return "notice";
    case LogLevel::warning:
      return "warning";
    case LogLevel::error:
      return "error";
    case LogLevel::none:
      // Leaves the switch for the shared return below, so a value outside the enumerators also
      // yields "none" rather than running off the end.
      break;
  }
  return "none";
}

// Matches whole names without regard to case: "WARNING" gives warning, while "warn" fails on its
// length. "debug" and "none" are not in the table, so they answer false like any unknown text. On
// false, level keeps the caller's value.
bool logLevelFromName(istr const& text, LogLevel& level) {
  static LogLevel const levels[] = {LogLevel::info, LogLevel::notice, LogLevel::warning,
                                    LogLevel::error};
  if (!text.data()) return false;
  for (LogLevel l : levels) {
    char const* name = logLevelName(l);
    std::size_t const n = std::strlen(name);
    // The size test comes first, so the comparison reads exactly n bytes and text needs no
    // terminating null.
    if (text.size() == n && ::strncasecmp(text.data(), name, n) == 0) {
      level = l;
      return true;
    }
  }
  return false;
}

namespace detail {
namespace {

// SGR colours: error red, warning yellow, notice cyan, debug dim; the
// information records and texts without a level keep the terminal's own.
char const* colourOf(LogLevel level) {
  switch (level) {
    case LogLevel::error:
      return "\033[31m";
    case LogLevel::warning:
      return "\033[33m";
    case LogLevel::notice:
      return "\033[36m";
    case LogLevel::debug:
      return "\033[2m";
    default:
      return nullptr;
  }
}

int priorityOf(LogLevel level) {
  switch (level) {
    case LogLevel::error:
      return LOG_ERR;
    case LogLevel::warning:
      return LOG_WARNING;
    case LogLevel::notice:
      return LOG_NOTICE;
    case LogLevel::debug:
      return LOG_DEBUG;
    // Information records and texts without a level both land here.
    default:
      return LOG_INFO;
  }
}

bool colourWanted() {
  // NO_COLOR: present and not empty turns colour off.
  char const* no = std::getenv("NO_COLOR");
  if (no && *no) return false;
  return os::isTerminal(2);
}

}  // namespace

void stderrSinkText(LogRecord const& r, bool colour, std::string& out) {
  char const* p = r.text.data() ? r.text.data() : "";
  std::size_t n = r.text.data() ? r.text.size() : 0;
  // Null either when colour is off or when the level has no colour of its own; both take the plain
  // path.
  char const* c = colour ? colourOf(r.level) : nullptr;
  if (!c) {
    out.append(p, n);
    return;
  }
  // With colour, an error text "full\n" becomes "\033[31mfull\033[0m\n"; n is tested first because
  // an empty text has no last byte.
  bool const end = n && p[n - 1] == '\n';
  out += c;
  out.append(p, end ? n - 1 : n);
  out += "\033[0m";
  if (end) out += '\n';
}

void stderrSinkWrite(LogRecord const& r) {
  std::string s;
  // Colour is decided anew for each record, so a redirected standard error or a changed NO_COLOR
  // counts from the next one.
  stderrSinkText(r, colourWanted(), s);
  os::logFileStderr(s.data(), s.size());
}

void systemLogSinkWrite(LogRecord const& r, bool journal) {
  char const* p = r.text.data() ? r.text.data() : "";
  std::size_t n = r.text.data() ? r.text.size() : 0;
  while (n && (*p == '\n')) ++p, --n;
  while (n && (p[n - 1] == '\n')) --n;
  os::SystemLogEntry e;
  e.priority = priorityOf(r.level);
  e.level = logLevelName(r.level);
  // The message points into r's text and is not cut there: for "\n\nabc\n" it starts at 'a' with
  // size 3, and the last line end still follows. Only messageSize marks its end.
  e.message = p;
  e.messageSize = n;
  e.logger = r.logger.data() ? r.logger.data() : "";
  e.loggerSize = r.logger.data() ? r.logger.size() : 0;
  e.file = r.file;
  // A line number means nothing without its file, so it is passed as 0 then.
  e.line = r.file ? r.line : 0;
  e.function = r.function;
  os::systemLogWrite(journal ? os::SystemLogTarget::journal : os::SystemLogTarget::syslog, e);
}

}  // namespace detail
}  // namespace zek
