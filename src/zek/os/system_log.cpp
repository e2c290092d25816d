// The platform half of the logger's system-log and journal sinks.
#include "zek/os/system_log.h"

#include <errno.h>  // program_invocation_short_name
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#if ZEK_HAVE_LIBSYSTEMD
// The location fields are the record's, not this file's.
#define SD_JOURNAL_SUPPRESS_LOCATION 1
#include <systemd/sd-journal.h>
#endif

namespace zek {
namespace os {
namespace {

// A NUL byte would end a syslog message early: the message goes in whole
// as "%.*s" and is cut at its first NUL by syslog itself, which is the
// most a C string interface can carry.
void toSyslog(SystemLogEntry const& e) {
  int const n = e.messageSize > 0x7fffffff ? 0x7fffffff : static_cast<int>(e.messageSize);
  ::syslog(e.priority, "%.*s", n, e.message ? e.message : "");
}

#if ZEK_HAVE_LIBSYSTEMD
// One entry: each field is one piece "NAME=value" (the message binary-safe,
// its lines kept together).
void toJournal(SystemLogEntry const& e) {
  auto field = [](char const* name, char const* p, std::size_t n) {
    std::string f(name);
    f.append(p ? p : "", p ? n : 0);
    return f;
  };
  std::string const fields[] = {
      field("MESSAGE=", e.message, e.messageSize),
      "PRIORITY=" + std::to_string(e.priority),
      field("ZEK_LEVEL=", e.level, e.level ? std::strlen(e.level) : 0),
      field("ZEK_LOGGER=", e.logger, e.loggerSize),
      // As syslog(3) names the program by default.
      field("SYSLOG_IDENTIFIER=", program_invocation_short_name,
            std::strlen(program_invocation_short_name)),
      e.file ? field("CODE_FILE=", e.file, std::strlen(e.file)) : std::string(),
      e.file ? "CODE_LINE=" + std::to_string(e.line) : std::string(),
      e.function ? field("CODE_FUNC=", e.function, std::strlen(e.function)) : std::string(),
  };
  struct iovec v[sizeof fields / sizeof fields[0]];
  int n = 0;
  for (std::string const& f : fields) {
    if (f.empty()) continue;
    v[n].iov_base = const_cast<char*>(f.data());
    v[n].iov_len = f.size();
    ++n;
  }
  ::sd_journal_sendv(v, n);
}
#endif

void platformWrite(SystemLogTarget target, SystemLogEntry const& e) {
#if ZEK_HAVE_LIBSYSTEMD
  if (target == SystemLogTarget::journal) return toJournal(e);
#endif
  (void)target;
  toSyslog(e);
}

std::atomic<SystemLogWriter> g_writer{&platformWrite};

}  // namespace

bool journalBuilt() {
#if ZEK_HAVE_LIBSYSTEMD
  return true;
#else
  return false;
#endif
}

void systemLogWrite(SystemLogTarget target, SystemLogEntry const& entry) {
  SystemLogWriter const w = g_writer.load(std::memory_order_acquire);
  w(journalBuilt() ? target : SystemLogTarget::syslog, entry);
}

SystemLogWriter replaceSystemLogWriter(SystemLogWriter writer) {
  return g_writer.exchange(writer ? writer : &platformWrite, std::memory_order_acq_rel);
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace os
}  // namespace zek
