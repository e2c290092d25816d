// zek::logger_factory: the process's loggers by name.
#include "zek/log/log_factory.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "zek/log/dumper.h"
#include "zek/util/singleton_T.h"
#include "log_internal.h"

namespace zek {

// The factory's single instance.  loggers_ is an ordered map with its own
// lock; a logger never moves while the factory lives (map nodes are stable).
class LoggerFactoryImpl {
 public:
  // Whether an instance exists (destroy without one does nothing).
  static std::atomic<bool> alive;

  LoggerFactoryImpl() { alive.store(true); }
  ~LoggerFactoryImpl() { alive.store(false); }
  LoggerFactoryImpl(LoggerFactoryImpl const&) = delete;
  LoggerFactoryImpl& operator=(LoggerFactoryImpl const&) = delete;

  logger& find(std::string const& name) {
    std::lock_guard<std::mutex> g(lock_);
    return loggers_[name];
  }

  // Stops every logger's write-out timer (waiting out a running write-out)
  // and writes out its caches.  The loggers are closed outside the map lock,
  // so that whatever closing reports can still look loggers up.
  void closeAll() {
    std::vector<logger*> all;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (auto& e : loggers_) all.push_back(&e.second);
    }
    for (logger* l : all) l->close();
  }

  void dumpMap(dumper& d) {
    std::lock_guard<std::mutex> g(lock_);
    DumpBlock b(d, "zek::mt::map");
    for (auto const& e : loggers_) {
      d.indent().raw(istr(e.first)).raw(istr(" : ", 3)) << e.second;
      d.endline();
    }
  }

 private:
  std::mutex lock_;
  std::map<std::string, logger> loggers_;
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
