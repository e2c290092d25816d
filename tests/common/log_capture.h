// zek_test::LogCapture - the texts a logger writes, collected for one test.
//
//   zek_test::LogCapture cap;                                  // "ZEK", main cache
//   zek_test::LogCapture both(log, zek_test::LogCapture::kBoth);
//   zek_test::LogCapture mine(zek_test::defaultLog(), zek_test::LogCapture::kMain,
//                             zek_test::LogCapture::thisThread());
//   EXPECT_TRUE(cap.contains("<ERROR>")) << cap.all();
//
// The constructor registers the capture's sink as the logger's callback of
// the chosen caches (main, debug or both); the destructor removes it again,
// also when a failed ASSERT_* leaves the test early, so that no logger keeps
// a pointer to a dead capture.  The sink is a member of its own final type,
// so a class derived from the capture changes nothing a writing thread
// reads while its destructor runs (a derived destructor of the callback
// itself would rewrite the object's virtual table pointer under a running
// call).  A logger has one callback per cache: a capture
// made later on the same cache replaces an earlier one, and whichever is
// destroyed first removes it.
//
// Texts arrive on whichever thread writes them (the library's timer threads
// write to the default logger too), so they are kept under the capture's lock
// and read as copies.  An optional filter, called on the writing thread
// before the lock is taken, decides which texts are kept; it must be
// thread-safe itself (thisThread() keeps those of the constructing thread).
#ifndef ZEK_TESTS_COMMON_LOG_CAPTURE_H
#define ZEK_TESTS_COMMON_LOG_CAPTURE_H

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/logger_callback.h"
#include "zek/mt/mutex.h"
#include "zek/mt/scoped_lock.h"
#include "zek/os/sync_annotations.h"

namespace zek_test {

// The library's default logger "ZEK".
inline zek::logger& defaultLog() { return zek::logger_factory::instance("ZEK"); }

class LogCapture {
 public:
  // Which of the logger's caches the capture listens to.
  enum Caches : unsigned { kMain = 1, kDebug = 2, kBoth = 3 };
  // True for a text to keep; called on the writing thread.
  typedef std::function<bool(std::string const&)> Filter;

  // Keeps only the texts written by the calling thread.
  static Filter thisThread() {
    std::thread::id const owner = std::this_thread::get_id();
    return [owner](std::string const&) { return std::this_thread::get_id() == owner; };
  }

  explicit LogCapture(zek::logger& log = defaultLog(), unsigned caches = kMain,
                      Filter keep = Filter())
      : log_(log), caches_(caches), keep_(std::move(keep)), sink_(*this) {
    if (caches_ & kMain) log_.setCallback(&sink_);
    if (caches_ & kDebug) log_.setDebugCallback(&sink_);
  }
  virtual ~LogCapture() {
    if (caches_ & kMain) log_.setCallback(nullptr);
    if (caches_ & kDebug) log_.setDebugCallback(nullptr);
    // A writer that is storing a text right now finishes before the texts go.
    zek::ScopedLock<zek::Mutex> g(m_);
  }
  LogCapture(LogCapture const&) = delete;
  LogCapture& operator=(LogCapture const&) = delete;

  // Keeps text (unless the filter refuses it); called on the writing thread.
  void onLog(zek::istr const& text) {
    std::string t(text.data(), text.size());
    if (keep_ && !keep_(t)) return;
    zek::ScopedLock<zek::Mutex> g(m_);
    texts_.push_back(std::move(t));
  }

  // The texts kept so far, in the order they arrived.
  std::vector<std::string> texts() const {
    zek::ScopedLock<zek::Mutex> g(m_);
    return texts_;
  }
  // All texts kept so far, one after the other.
  std::string all() const {
    zek::ScopedLock<zek::Mutex> g(m_);
    std::string s;
    for (auto const& t : texts_) s += t;
    return s;
  }
  // all(), and forgets the texts.
  std::string take() {
    zek::ScopedLock<zek::Mutex> g(m_);
    std::string s;
    for (auto const& t : texts_) s += t;
    texts_.clear();
    return s;
  }
  std::size_t size() const {
    zek::ScopedLock<zek::Mutex> g(m_);
    return texts_.size();
  }
  // True when a text kept so far contains part.
  bool contains(std::string const& part) const { return count(part) != 0; }
  // The number of texts that contain part (and also, when given, other).
  int count(std::string const& part, std::string const& other = std::string()) const {
    zek::ScopedLock<zek::Mutex> g(m_);
    int n = 0;
    for (auto const& t : texts_)
      if (t.find(part) != std::string::npos && t.find(other) != std::string::npos) ++n;
    return n;
  }
  void clear() {
    zek::ScopedLock<zek::Mutex> g(m_);
    texts_.clear();
  }
  zek::logger& log() const { return log_; }

 private:
  class Sink final : public zek::LoggerCallback {
   public:
    explicit Sink(LogCapture& to) : to_(to) {}
    void onLog(zek::istr const& text) override { to_.onLog(text); }

   private:
    LogCapture& to_;
  };

  zek::logger& log_;
  unsigned const caches_;
  Filter const keep_;
  Sink sink_;
  zek::Mutex m_;
  std::vector<std::string> texts_ ZEK_GUARDED_BY(m_);
};

}  // namespace zek_test

#endif  // ZEK_TESTS_COMMON_LOG_CAPTURE_H
