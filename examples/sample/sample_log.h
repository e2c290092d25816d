// sample_log.h - the sample's one-line log calls on a logger of its own.
//
// The library's report macros always write to its logger "ZEK"; an
// application writes to loggers of its own with the log-call functions
// (zek/log/log_call.h).  Debug records test their category before the text
// is built, as every caller should: a category switched off in the
// configuration's appLogs map costs one lookup and nothing else.
#ifndef ZEK_SAMPLE_SAMPLE_LOG_H
#define ZEK_SAMPLE_SAMPLE_LOG_H

#include <sstream>

#include "zek/base/site.h"
#include "zek/log/log_call.h"
#include "zek/log/logger.h"

namespace sample {

// The named categories of the sample (switched in the configuration file).
constexpr char const* kCatTick = "SAMPLE.TICK";      // every timer tick
constexpr char const* kCatWorker = "SAMPLE.WORKER";  // worker threads' lifecycle
constexpr char const* kCatRecord = "SAMPLE.RECORD";  // every decoded record, dumped

inline bool categoryOn(zek::logger& log, char const* category) {
  return log.debugOn() && log.logOn(zek::String(category));
}

}  // namespace sample

// A debug record in `category`; `parts` are streamed (a << b << c) only
// when the category is on.
#define SAMPLE_DEBUG(log, category, parts)                                                \
  do {                                                                                    \
    if (::sample::categoryOn((log), (category))) {                                        \
      std::ostringstream sample_os_;                                                      \
      sample_os_ << parts;                                                                \
      ::zek::writeDebugLog((log), __FILE__, __LINE__, ZEK_FUNC, sample_os_.str().c_str(), \
                           (category));                                                   \
    }                                                                                     \
  } while (0)

// An information record (always written, and written out at once).
#define SAMPLE_INFO(log, parts)                                                                 \
  do {                                                                                          \
    std::ostringstream sample_os_;                                                              \
    sample_os_ << parts;                                                                        \
    ::zek::writeInfoLog((log), __FILE__, __LINE__, ZEK_FUNC, sample_os_.str().c_str(), "INFO"); \
  } while (0)

#endif  // ZEK_SAMPLE_SAMPLE_LOG_H
