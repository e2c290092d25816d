// zek/os/system_log.h - the system log and the journal, as the logger's
// sinks reach them.
//
// systemLogWrite hands one record to syslog(3) or, in a build with
// libsystemd, to the systemd journal (sd_journal_sendv: one entry, the
// message's lines kept together, with structured fields).  The writer can
// be replaced, so that a program (and the library's tests) can see what
// would be sent without a running system log.
#ifndef ZEK_OS_SYSTEM_LOG_H
#define ZEK_OS_SYSTEM_LOG_H

#include <cstddef>

#include "zek/base/export.h"

namespace zek {
namespace os {

enum class SystemLogTarget { syslog, journal };

// One record for the system log.  Texts are not NUL-terminated unless said.
struct SystemLogEntry {
  // A syslog(3) priority: LOG_ERR, LOG_WARNING, LOG_NOTICE, LOG_INFO or
  // LOG_DEBUG.
  int priority;
  // The level's name ("info" ...), NUL-terminated.
  char const* level;
  char const* message;
  std::size_t messageSize;
  char const* logger;
  std::size_t loggerSize;
  // NUL-terminated; null (line 0) where the record has no site.
  char const* file;
  unsigned int line;
  char const* function;
};

typedef void (*SystemLogWriter)(SystemLogTarget target, SystemLogEntry const& entry);

// Whether this build sends to the journal (it found libsystemd).  Without
// it a journal record goes to syslog.
ZEK_API bool journalBuilt();
// Sends entry to target through the current writer.  Thread-safe.
ZEK_API void systemLogWrite(SystemLogTarget target, SystemLogEntry const& entry);
// Replaces the writer (null: the platform's own) and answers the one before.
ZEK_API SystemLogWriter replaceSystemLogWriter(SystemLogWriter writer);

// Whether fd is a terminal (isatty).
bool isTerminal(int fd);

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_SYSTEM_LOG_H
