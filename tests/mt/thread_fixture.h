// Small fixtures of the thread tests: a capture of the records written to
// the default logger "ZEK" and a bounded wait for a condition.
#ifndef ZEK_TESTS_MT_THREAD_FIXTURE_H
#define ZEK_TESTS_MT_THREAD_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/logger_callback.h"

namespace zek_test {

// Collects the texts of the "ZEK" logger for its scope.
//
// The logger does not wait for calls in flight when its callback is cleared,
// so the object it calls must outlive them: it calls one forwarder that is
// never destroyed, which hands each text, under its lock, to the captures
// attached at the time.  A capture is therefore never called once its
// destructor has detached it.
class LogCapture;

class LogForwarder : public zek::LoggerCallback {
 public:
  static LogForwarder& instance() {
    static LogForwarder* f = new LogForwarder();  // never destroyed
    return *f;
  }
  void attach(LogCapture* c) {
    std::lock_guard<std::mutex> g(m_);
    captures_.push_back(c);
  }
  // Answers how many captures are still attached.
  std::size_t detach(LogCapture* c) {
    std::lock_guard<std::mutex> g(m_);
    for (auto it = captures_.begin(); it != captures_.end(); ++it) {
      if (*it == c) {
        captures_.erase(it);
        break;
      }
    }
    return captures_.size();
  }
  inline void onLog(zek::istr const& text) override;

 private:
  std::mutex m_;
  std::vector<LogCapture*> captures_;
};

class LogCapture {
 public:
  LogCapture() {
    LogForwarder::instance().attach(this);
    zek::logger_factory::instance("ZEK").setCallback(&LogForwarder::instance());
  }
  ~LogCapture() {
    if (LogForwarder::instance().detach(this) == 0)
      zek::logger_factory::instance("ZEK").setCallback(nullptr);
  }
  LogCapture(LogCapture const&) = delete;
  LogCapture& operator=(LogCapture const&) = delete;

  void add(zek::istr const& text) {
    std::lock_guard<std::mutex> g(m_);
    texts_.emplace_back(text.data(), text.size());
  }
  // The number of records that contain s.
  int count(std::string const& s) {
    std::lock_guard<std::mutex> g(m_);
    int n = 0;
    for (auto const& t : texts_)
      if (t.find(s) != std::string::npos) ++n;
    return n;
  }
  // The number of records that contain both s and t (for example a text and
  // the thread-id text of the thread that wrote it).
  int count(std::string const& s, std::string const& t) {
    std::lock_guard<std::mutex> g(m_);
    int n = 0;
    for (auto const& x : texts_)
      if (x.find(s) != std::string::npos && x.find(t) != std::string::npos) ++n;
    return n;
  }
  std::string all() {
    std::lock_guard<std::mutex> g(m_);
    std::string r;
    for (auto const& t : texts_) r += t;
    return r;
  }

 private:
  std::mutex m_;
  std::vector<std::string> texts_;
};

void LogForwarder::onLog(zek::istr const& text) {
  std::lock_guard<std::mutex> g(m_);
  for (LogCapture* c : captures_) c->add(text);
}

// Polls f every millisecond for at most ms milliseconds.
inline bool eventually(std::function<bool()> const& f, int ms = 5000) {
  for (int i = 0; i < ms; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return f();
}

}  // namespace zek_test

#endif  // ZEK_TESTS_MT_THREAD_FIXTURE_H
