// zek/log/logger_callback.h - an observer of every text a logger writes.
//
// The application implements onLog() and hands the object to
// logger::setCallback (texts of the main cache) or setDebugCallback (texts of
// the debug cache).  The logger does not own the object; it must outlive its
// registration.  onLog is called on the writing thread, after the text has
// entered the cache and with no logger lock held, so it may log itself.
#ifndef ZEK_LOG_LOGGER_CALLBACK_H
#define ZEK_LOG_LOGGER_CALLBACK_H

#include "zek/base/export.h"
#include "zek/string/istr.h"

namespace zek {

class ZEK_API LoggerCallback {
 public:
  virtual ~LoggerCallback() {}
  // Receives each text (a finished record, line end included).
  virtual void onLog(istr const& text) = 0;
};

}  // namespace zek

#endif  // ZEK_LOG_LOGGER_CALLBACK_H
