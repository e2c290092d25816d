// zek/log/log_factory.h - zek::logger_factory: one logger per name.
//
// Loggers are not made by their users.  instance(name) hands out the logger
// of that name, creating it on first use (default settings, then init: the
// configuration file's "log" section, the id, the write-out timer) and
// keeping it at the same address until destroy().  The library itself always
// writes to instance("ZEK").
//
//   zek::logger& log = zek::logger_factory::instance("APP");
//   if (log.debugOn() && log.logOn("APP.NET")) zek::writeDebugLog(log, ...);
//
// Any thread may call instance; two threads asking for a new name at once get
// the same logger, initialised once.  destroy() must not run while other
// threads still use loggers; it closes every logger (stops its timer and
// waits out a running write-out) before deleting it.
#ifndef ZEK_LOG_LOG_FACTORY_H
#define ZEK_LOG_LOG_FACTORY_H

#include <string>

#include "zek/base/export.h"
#include "zek/log/logger.h"

namespace zek {

class dumper;

class ZEK_API logger_factory {
 public:
  // Makes the factory instance if there is none.
  static void create();
  // The logger of that name, created and initialised on first use.  A
  // malformed configuration file's error passes through the first call for
  // each name.
  static logger& instance(std::string const& name);
  // Closes and deletes every logger and the factory.  A later instance call
  // makes a new, empty factory.
  static void destroy();

  logger_factory& operator=(logger_factory const&) { return *this; }
};

namespace detail {
// The default logger "ZEK" (instance("ZEK")), cached after the first lookup;
// the cache is cleared by destroy().  Where reports and tracing write.
ZEK_API logger& defaultLogger();
}  // namespace detail

// Streaming this tag into a dumper dumps the factory: a block
// "zek::logger_factory" with the field loggers_ (the locked map of loggers).
struct ZEK_API LOGGER_FACTORY {};
ZEK_API dumper& operator<<(dumper& d, LOGGER_FACTORY const&);

}  // namespace zek

#endif  // ZEK_LOG_LOG_FACTORY_H
