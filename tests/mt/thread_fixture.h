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
class LogCapture : public zek::LoggerCallback {
 public:
  LogCapture() { zek::logger_factory::instance("ZEK").setCallback(this); }
  ~LogCapture() override { zek::logger_factory::instance("ZEK").setCallback(nullptr); }

  void onLog(zek::istr const& text) override {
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
