// zek::logger_factory: the process's loggers by name.
#include "zek/log/log_factory.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "log_internal.h"
#include "zek/log/dumper.h"
#include "zek/util/singleton_T.h"

namespace zek {

// The factory's single instance.  loggers_ maps names to loggers made on
// the heap; a logger never moves while the factory lives.
//
// destroy() does not free the loggers: a reference kept by a caller across
// destroy() (or System::shutdownServices()) must not reach freed memory.  The
// factory closes each logger, switches it to writing every text at once
// (it has no timer any more) and hands it to the retired list, which lives
// until the process ends.  Later calls on such a reference still reach its
// file and never a new factory.
class LoggerFactoryImpl {
 public:
  // Whether an instance exists (destroy without one does nothing).
  static std::atomic<bool> alive;

  LoggerFactoryImpl() { alive.store(true); }
  ~LoggerFactoryImpl() {
    retire();
    alive.store(false);
  }
  LoggerFactoryImpl(LoggerFactoryImpl const&) = delete;
  LoggerFactoryImpl& operator=(LoggerFactoryImpl const&) = delete;

  logger& find(std::string const& name) {
    detail::LogGuard<detail::LogMutex> g(lock_);
    logger*& l = loggers_[name];
    if (!l) l = new logger();
    return *l;
  }

  // Stops every logger's write-out timer (waiting out a running write-out)
  // and writes out its caches.  The loggers are closed outside the map lock,
  // so that whatever closing reports can still look loggers up.
  void closeAll() {
    std::vector<logger*> all;
    {
      detail::LogGuard<detail::LogMutex> g(lock_);
      for (auto& e : loggers_) all.push_back(e.second);
    }
    for (logger* l : all) l->close();
  }

  void dumpMap(dumper& d) {
    detail::LogGuard<detail::LogMutex> g(lock_);
    DumpBlock b(d, "zek::mt::map");
    for (auto const& e : loggers_) {
      d.indent().raw(istr(e.first)).raw(istr(" : ", 3)) << *e.second;
      d.endline();
    }
  }

 private:
  void retire() {
    static detail::LogMutex* retiredLock = new detail::LogMutex();
    static std::vector<logger*>* retired = new std::vector<logger*>();
    std::map<std::string, logger*> all;
    {
      detail::LogGuard<detail::LogMutex> g(lock_);
      all.swap(loggers_);
    }
    for (auto& e : all) {
      e.second->stopTimer();
      e.second->writeThrough_.store(true);
      e.second->flush();
    }
    detail::LogGuard<detail::LogMutex> g(*retiredLock);
    for (auto& e : all) retired->push_back(e.second);
  }

  detail::LogMutex lock_;
  std::map<std::string, logger*> loggers_ ZEK_GUARDED_BY(lock_);
};

std::atomic<bool> LoggerFactoryImpl::alive{false};

namespace {
LoggerFactoryImpl*& factory() {
  return Singleton_T<LoggerFactoryImpl>::instance(__FILE__, __LINE__,
                                                  "zek::LoggerFactoryImpl::instance");
}
}  // namespace

void logger_factory::create() { factory(); }

logger& logger_factory::instance(std::string const& name) {
  logger& l = factory()->find(name);
  // Outside the map lock: init reads the configuration file and may log.
  l.init(name);
  return l;
}

void logger_factory::destroy() {
  // Close while the factory is still installed: whatever closing reports
  // still reaches the default logger instead of making a new factory.
  if (!LoggerFactoryImpl::alive.load()) return;
  factory()->closeAll();
  detail::forgetDefaultLogger();
  Singleton_T<LoggerFactoryImpl>::destroy();
}

dumper& operator<<(dumper& d, LOGGER_FACTORY const&) {
  DumpBlock b(d, "zek::logger_factory");
  d.indent();
  if (!d.compact()) d.raw(istr("loggers_ = ", 11));
  factory()->dumpMap(d);
  d.endline();
  return d;
}

}  // namespace zek
