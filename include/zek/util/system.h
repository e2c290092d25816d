// zek/util/system.h - the process-wide shut-down flag.
//
// System::close() marks the process as closing; nothing resets it.  From then
// on the leak checker is no longer created on first use and queued timer
// callbacks are dropped instead of run.  Safe to call and read from any
// thread.
#ifndef ZEK_UTIL_SYSTEM_H
#define ZEK_UTIL_SYSTEM_H

#include <atomic>

namespace zek {

class System {
 public:
  static void close() { closing_.store(true, std::memory_order_release); }
  static bool closing() { return closing_.load(std::memory_order_acquire); }

 private:
  static std::atomic<bool> closing_;
};

}  // namespace zek

#endif  // ZEK_UTIL_SYSTEM_H
