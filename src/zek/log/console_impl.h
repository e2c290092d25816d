// zek::ConsoleImpl, the one instance behind the static zek::console.
#ifndef ZEK_SRC_LOG_CONSOLE_IMPL_H
#define ZEK_SRC_LOG_CONSOLE_IMPL_H

#include <list>
#include <mutex>

#include "zek/log/console.h"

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

  std::recursive_mutex lock_;  // guards pending_, prompt_, promptShown_
  std::list<String> pending_;
  String prompt_;
  bool promptShown_;
  std::mutex timerLock_;  // guards starting_ and timer_
  bool starting_;         // open() is starting the timer
  Timer_T<ConsoleImpl>* timer_;
};

}  // namespace zek

#endif  // ZEK_SRC_LOG_CONSOLE_IMPL_H
