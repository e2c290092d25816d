// zek::ConsoleImpl, the one instance behind the static zek::console.
#ifndef ZEK_SRC_LOG_CONSOLE_IMPL_H
#define ZEK_SRC_LOG_CONSOLE_IMPL_H

#include <list>

#include "zek/log/console.h"
#include "zek/log/log_lock.h"
#include "zek/os/sync_annotations.h"

namespace zek {

template <class T>
class Timer_T;

class ConsoleImpl {
 public:
  ConsoleImpl();
  // Stops the write-out timer when it runs, then writes out the pending
  // texts, so no timer reaches a deleted console.
  ~ConsoleImpl();
  ConsoleImpl(ConsoleImpl const&) = delete;
  ConsoleImpl& operator=(ConsoleImpl const&) = delete;

  void open();
  void close();
  void flush();
  void queue(String&& text);
  void readline(String& line, char const* prompt);
  // The 100 ms timer's handler: flush().
  void onTimer(void* param);

 private:
  void stopTimer();

  // The logger's own locks: the console is written from inside reports, so
  // it must not use the lock classes that report their own failures.
  // lock_ is recursive: a text queued while the console writes (a report
  // raised by the write) must not deadlock.
  detail::LogRecMutex lock_;
  std::list<String> pending_ ZEK_GUARDED_BY(lock_);
  String prompt_ ZEK_GUARDED_BY(lock_);
  bool promptShown_ ZEK_GUARDED_BY(lock_);
  detail::LogMutex timerLock_;
  bool starting_ ZEK_GUARDED_BY(timerLock_);  // open() is starting the timer
  Timer_T<ConsoleImpl>* timer_ ZEK_GUARDED_BY(timerLock_);
};

}  // namespace zek

#endif  // ZEK_SRC_LOG_CONSOLE_IMPL_H
