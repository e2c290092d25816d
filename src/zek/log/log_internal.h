// Private seams between the logger, the factory and the log-call functions
// (the timer service's: log_timers.h).
#ifndef ZEK_SRC_LOG_LOG_INTERNAL_H
#define ZEK_SRC_LOG_LOG_INTERNAL_H

#include <string>

namespace zek {

class logger;

namespace detail {

// The report seam's cached default logger is about to be deleted.
void forgetDefaultLogger();

// The record prefix P of the calling thread (date-time text and thread-id
// text), appended to out: what the logger's opening lines start with.  The
// logger sits below the log-call functions, which build every record and
// provide this (log_call.cpp), so that the logger calls nothing of theirs
// but this one seam.
void appendOpeningPrefix(std::string& out);

// The reading of a logger's settings from the configuration file when it is
// initialised: logger::reload(), which is built on pml and so sits above the
// logger (config_file.cpp, the config component), installed here at load
// (ZEK_SEAM_PROVIDER, ../base/seam.h).  Without a reader (never, once the
// library is loaded) a logger keeps its defaults.
typedef void (*SettingsReader)(logger& log);
void setSettingsReader(SettingsReader reader) noexcept;
// Reads log's settings through the installed reader; a malformed file's
// error passes out.
void readSettings(logger& log);

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_LOG_LOG_INTERNAL_H
