// zek::console: queued output to standard output and prompted line input.
#include "zek/log/console.h"

#include <iostream>
#include <utility>

#include "../os/console_input.h"
#include "console_impl.h"
#include "log_timers.h"
#include "zek/os/thread_os.h"
#include "zek/util/singleton_T.h"

namespace zek {

ConsoleImpl::ConsoleImpl() : promptShown_(false), starting_(false), timer_(nullptr) {}

// The timer is stopped first, then whatever is still queued is written.
ConsoleImpl::~ConsoleImpl() {
  stopTimer();
  flush();
}

// The timer lock only hands the timer over; the timer service is called
// without it (it may report while it holds its own locks).
void ConsoleImpl::stopTimer() {
  Timer_T<ConsoleImpl>* t;
  {
    detail::LogGuard<detail::LogMutex> g(timerLock_);
    t = timer_;
    // Clearing the pointer under the lock means that of two concurrent callers only one gets the
    // timer to stop.
    timer_ = nullptr;
  }
  if (t) detail::stopConsoleTimer(t);
}

void ConsoleImpl::open() {
  flush();
  {
    detail::LogGuard<detail::LogMutex> g(timerLock_);
    if (timer_ || starting_) return;  // already open
    // Marks the start as under way while the lock is released, so a second open() returns above
    // instead of starting another timer.
    starting_ = true;
  }
  Timer_T<ConsoleImpl>* t = nullptr;
  detail::startConsoleTimer(*this, t);
  detail::LogGuard<detail::LogMutex> g(timerLock_);
  timer_ = t;
  starting_ = false;
}

void ConsoleImpl::close() {
  stopTimer();
  flush();
}

// Holding the lock throughout keeps the output in queue order. An empty queue returns early and
// leaves a shown prompt untouched.
void ConsoleImpl::flush() {
  detail::LogGuard<detail::LogRecMutex> g(lock_);
  if (pending_.empty()) return;
  std::ostream& out = std::cout;
  // Ends the prompt's line so that queued text does not run on after it; the next readline() then
  // shows the prompt again.
  if (promptShown_) out.put('\n');
  for (String const& s : pending_) {
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
    out.flush();
  }
  promptShown_ = false;
  pending_.clear();
}

void ConsoleImpl::queue(String&& text) {
  // No debugger output channel on this platform: the text is only queued.
  detail::LogGuard<detail::LogRecMutex> g(lock_);
  pending_.push_back(std::move(text));
}

// Makes one polling attempt: without input, line stays unchanged and the caller has to call again.
// The prompt is not repeated between polls unless a flush wrote text.
void ConsoleImpl::readline(String& line, char const* prompt) {
  {
    detail::LogGuard<detail::LogRecMutex> g(lock_);
    char const* p = prompt ? prompt : "";
    if (prompt_ != p) prompt_ = p;
    if (!promptShown_ && !prompt_.empty()) {
      std::cout.write(prompt_.data(), static_cast<std::streamsize>(prompt_.size()));
      std::cout.flush();
      promptShown_ = true;
    }
  }
  // Input is read without lock_, so a flush can still write meanwhile.
  if (os::stdinReady()) {
    std::string text;
    if (os::stdinReadLine(text)) {
      line = String(std::move(text));
      detail::LogGuard<detail::LogRecMutex> g(lock_);
      promptShown_ = false;
      return;
    }
  }
  // Keeps a polling caller from spinning; a failed read ends up here too.
  os::sleepMilliseconds(100);
}

void ConsoleImpl::onTimer(void*) { flush(); }

namespace {

ConsoleImpl& impl() {
  return *Singleton_T<ConsoleImpl>::instance(__FILE__, __LINE__, "zek::ConsoleImpl::instance");
}

// A null pointer gives an empty String whatever n is, since std::string must not be built from
// null.
String textOf(char const* p, unsigned long n) { return p ? String(std::string(p, n)) : String(); }

}  // namespace

void console::create() { impl(); }
void console::destroy() { Singleton_T<ConsoleImpl>::destroy(); }
void console::open() { impl().open(); }
void console::close() { impl().close(); }
void console::flush() { impl().flush(); }
void console::print(istr const& s) { impl().queue(textOf(s.data(), s.size())); }
void console::println(istr const& s) {
  String t = textOf(s.data(), s.size());
  // Text and newline are queued as one entry, so another thread's text cannot come between them.
  t += '\n';
  impl().queue(std::move(t));
}
void console::print(char const* p, unsigned long n) { print(istr(p, n)); }
void console::println(char const* p, unsigned long n) { println(istr(p, n)); }
void console::readline(String& line, char const* prompt) { impl().readline(line, prompt); }

}  // namespace zek
