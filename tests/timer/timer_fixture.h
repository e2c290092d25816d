// Small fixtures of the timer tests: a callback object that records what it
// receives, a collector of the default logger's records, and a stand-in for
// the timeout thread when a test drives its own TimerQueue.
#ifndef ZEK_TESTS_TIMER_TIMER_FIXTURE_H
#define ZEK_TESTS_TIMER_TIMER_FIXTURE_H

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/timer/timer_object.h"
#include "zek/timer/timer_queue.h"

namespace zek_timer_test {

enum Kind { EXPIRY, END };

struct Event {
  Kind kind;
  zek::TimerId id;
  unsigned long user;
  void* param;
};

// Records every callback; an optional hook runs inside the callback (on the
// callback thread) after the event was recorded.
class Recorder : public zek::ITimerObject {
 public:
  std::function<void(Event const&)> hook;

  void onTimer(zek::TimerId id, unsigned long user, void* param) override {
    add(Event{EXPIRY, id, user, param});
  }
  void onTimerEnd(zek::TimerId id, unsigned long user, void* param) override {
    add(Event{END, id, user, param});
  }

  std::vector<Event> events() {
    std::lock_guard<std::mutex> g(m_);
    return events_;
  }
  int count(Kind k, zek::TimerId id) {
    std::lock_guard<std::mutex> g(m_);
    int n = 0;
    for (Event const& e : events_)
      if (e.kind == k && e.id.sequence == id.sequence && e.id.index == id.index) ++n;
    return n;
  }
  int count(Kind k) {
    std::lock_guard<std::mutex> g(m_);
    int n = 0;
    for (Event const& e : events_)
      if (e.kind == k) ++n;
    return n;
  }
  // Polls pred() until it holds or ms have passed; answers pred().
  template <class P>
  static bool waitUntil(P pred, int ms = 3000) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return pred();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  void add(Event const& e) {
    {
      std::lock_guard<std::mutex> g(m_);
      events_.push_back(e);
    }
    if (hook) hook(e);
  }

  std::mutex m_;
  std::vector<Event> events_;
};

// The default logger's records (main and debug texts) for the scope.
class Records : public zek_test::LogCapture {
 public:
  Records() : LogCapture(zek_test::defaultLog(), kBoth) {}
  bool has(std::string const& s) const { return contains(s); }
};

// Runs a queue's wait and check in a loop, as the timeout thread does.
class Poller {
 public:
  explicit Poller(zek::TimerQueue& q)
      : q_(q), run_(true), t_([this] {
          while (run_.load()) {
            q_.wait();
            q_.check();
          }
        }) {}
  ~Poller() {
    run_.store(false);
    q_.wake();
    t_.join();
  }

 private:
  zek::TimerQueue& q_;
  std::atomic<bool> run_;
  std::thread t_;
};

}  // namespace zek_timer_test

#endif  // ZEK_TESTS_TIMER_TIMER_FIXTURE_H
