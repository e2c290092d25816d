// zek::logger: switches, named categories, file names and identity,
// initialisation, callbacks, the routing of texts and the dump.  The caches,
// their files and their write-out are the logger's private part
// (log_writer.h); the table of every logger and the last write of the
// process are log_registry.cpp.
//
// Lock order: settings lock -> cache lock -> file lock -> names lock (see
// log_writer.h).
#include "zek/log/logger.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <new>
#include <ostream>
#include <thread>
#include <utility>

#include "../base/seam.h"
#include "../os/cpu_hint.h"
#include "../os/log_file_os.h"
#include "../os/log_file_tail.h"
#include "log_internal.h"
#include "log_registry.h"
#include "log_sinks.h"
#include "log_timers.h"
#include "log_writer.h"
#include "zek/log/console.h"
#include "zek/log/dumper.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger_callback.h"
#include "zek/log/report.h"
#include "zek/os/thread_os.h"
#include "zek/util/util_func.h"
#include "zek/version.h"

namespace zek {

// The seams of the timers (log_timers.h, installed by log_timers.cpp) and
// of the settings reader (log_internal.h, installed by config_file.cpp).
namespace detail {
namespace {
Seam<LogTimers const*> g_logTimers;
Seam<SettingsReader> g_settingsReader;
}  // namespace
void setLogTimers(LogTimers const* timers) noexcept { g_logTimers.set(timers); }
LogTimers const* logTimers() noexcept { return g_logTimers.get(); }
void setSettingsReader(SettingsReader reader) noexcept { g_settingsReader.set(reader); }
void readSettings(logger& log) {
  if (SettingsReader const f = g_settingsReader.get()) f(log);
}
}  // namespace detail

// The application's sinks of one logger (immutable once published).  A
// list replaced by a sink's own call (a sink that adds or removes sinks
// of its logger) may still be walked further up that thread's stack: it is
// kept by its successor instead of deleted.
struct logger::SinkList {
  std::vector<LogSink*> sinks;
  SinkList* kept = nullptr;
  SinkList() = default;
  explicit SinkList(std::vector<LogSink*> s) : sinks(std::move(s)) {}
  SinkList(SinkList const&) = delete;
  SinkList& operator=(SinkList const&) = delete;
  ~SinkList() { delete kept; }
};

namespace {

String debugNameFor(istr const& name) {
  static char const ext[] = ".log";
  String s(name.data() ? std::string(name.data(), name.size()) : std::string());
  if (s.size() >= 4 && s.compare(s.size() - 4, 4, ext) == 0) {
    s.replace(s.size() - 4, 4, ".debug.log");
  } else {
    s += ".debug";
  }
  return s;
}

// Rotation when the file at position pos would pass maxSize with addSize
// more bytes (the public renameLargeFile on a stream).  Answers the position
// after a rotation (or pos), -1 when the file could not be reopened.
long long rotateIfLarge(std::ofstream& f, String const& name, long long pos, unsigned long maxSize,
                        unsigned long addSize) {
  unsigned long const add = addSize < maxSize ? addSize : maxSize;
  long long const limit = static_cast<long long>(maxSize - add);
  if (pos <= limit) return pos;
  f.close();
  String const bak = name + ".bak";
  // A failure is told once on standard error and retried once a second.
  int released = -1;
  os::logFileRotateReported(name.c_str(), bak.c_str(), released);
  os::logFileCloseLater(released);
  f.clear();
  f.open(name.c_str(), std::ios::out | std::ios::app);
  if (!f.is_open()) return -1;
  f.seekp(0, std::ios::end);
  std::streamoff const p = f.tellp();
  return p < 0 ? 0 : static_cast<long long>(p);
}

}  // namespace

namespace {
// The next gate serial: 30 bits, never 0.  After 2^30 - 1 loggers it wraps
// (a logger made that much later may share a number with one still alive).
std::uint32_t nextGateSerial() {
  static std::atomic<std::uint32_t> next{0};
  for (;;) {
    std::uint32_t const n = (next.fetch_add(1, std::memory_order_relaxed) + 1) & 0x3FFFFFFFu;
    if (n != 0) return n;
  }
}
}  // namespace

logger::logger()
    : gateBits_(static_cast<std::uint64_t>(nextGateSerial()) << 2 | 2u),
      debugOn_(false),
      traceOn_(false),
      dataLogOn_(true),
      debugLogOn_(true),
      traceLogOn_(false),
      diagLogOn_(false),
      cmdLogOn_(false),
      commLogOn_(false),
      hbLogOn_(false),
      appLogOn_(true),
      msgLogOn_(false),
      useLogfile_(true),
      useDebugLogfile_(true),
      maxNumofMsg_(100),
      maxCacheSize_(32768),
      consoleOn_(false),
      mlcOn_(false),
      callback_(nullptr),
      debugCallback_(nullptr),
      callEpoch_(0),
      callsRunning_{{0}, {0}},
      flushTimer_(nullptr),
      idText_(nullptr),
      inited_(false),
      initDone_(false),
      writeThrough_(detail::processExited()),
      impl_(new Impl(*this)) {
  detail::registerLogger(this);
}

logger::logger(logger const& o) : logger() {
  detail::LogGuard<detail::LogRecMutex> s(o.settingsLock_);
  detail::LogGuard<detail::LogRecMutex> t(settingsLock_);
  copyFrom(o);
}

// The analysis cannot follow std::scoped_lock, which takes the two settings
// locks in an order that cannot deadlock.
logger& logger::operator=(logger const& o) ZEK_NO_THREAD_SAFETY_ANALYSIS {
  if (this == &o) return *this;
  std::scoped_lock s(settingsLock_, o.settingsLock_);
  copyFrom(o);
  return *this;
}

// Called with both settings locks held.
void logger::copyFrom(logger const& o) ZEK_NO_THREAD_SAFETY_ANALYSIS {
  st(debugOn_, ld(o.debugOn_));
  st(traceOn_, ld(o.traceOn_));
  st(dataLogOn_, ld(o.dataLogOn_));
  st(debugLogOn_, ld(o.debugLogOn_));
  st(traceLogOn_, ld(o.traceLogOn_));
  st(diagLogOn_, ld(o.diagLogOn_));
  st(cmdLogOn_, ld(o.cmdLogOn_));
  st(commLogOn_, ld(o.commLogOn_));
  st(hbLogOn_, ld(o.hbLogOn_));
  st(appLogOn_, ld(o.appLogOn_));
  appLogs_ = o.appLogs_;
  st(msgLogOn_, ld(o.msgLogOn_));
  msgLogs_ = o.msgLogs_;
  st(useLogfile_, ld(o.useLogfile_));
  st(useDebugLogfile_, ld(o.useDebugLogfile_));
  {
    String fn, fnd;
    {
      detail::LogGuard<detail::LogMutex> n(o.impl_->namesLock_);
      fn = o.impl_->filename_;
      fnd = o.impl_->filenameDebug_;
    }
    detail::LogGuard<detail::LogMutex> n(impl_->namesLock_);
    impl_->filename_ = fn;
    impl_->filenameDebug_ = fnd;
  }
  maxNumofMsg_.store(o.maxNumofMsg_.load());
  maxCacheSize_.store(o.maxCacheSize_.load());
  impl_->maxFileSize_.store(o.impl_->maxFileSize_.load());
  st(consoleOn_, ld(o.consoleOn_));
  st(mlcOn_, ld(o.mlcOn_));
  st(asyncWriteOut_, ld(o.asyncWriteOut_));
  impl_->backups_.store(o.impl_->backups_.load());
  minLevel_.store(o.minLevel_.load());
  {
    SinkList* const theirs = o.sinks_.load();
    SinkList* const mine = theirs ? new SinkList(theirs->sinks) : nullptr;
    sinkBits_.store(o.sinkBits_.load());
    SinkList* const old = sinks_.exchange(mine);
    if (old) {
      awaitOldCalls();
      delete old;
    }
  }
  {
    std::scoped_lock c(impl_->cacheLock_, o.impl_->cacheLock_);
    impl_->cache_ = o.impl_->cache_;
    impl_->currSize_ = o.impl_->currSize_;
    impl_->cacheDebug_ = o.impl_->cacheDebug_;
    impl_->currSizeDebug_ = o.impl_->currSizeDebug_;
  }
  callback_.store(o.callback_.load());
  debugCallback_.store(o.debugCallback_.load());
  id_ = o.id_;
  publishId();
  st(inited_, ld(o.inited_));
  initDone_.store(o.initDone_.load());
  detail::reportSwitchesChanged();
}

logger::~logger() {
  // A logger destroyed with its timer still running (init without close)
  // must not be called by that timer any more.
  stopTimer();
  impl_->stopWriter();
  flush();
  detail::unregisterLogger(this);
  delete sinks_.exchange(nullptr);
  {
    detail::LogGuard<detail::LogMutex> f(impl_->fileLock_);
    os::logFileClose(impl_->file_.kept);
    os::logFileClose(impl_->fileDebug_.kept);
    impl_->file_.kept = impl_->fileDebug_.kept = -1;
  }
  delete impl_;
  // A debug site's gate may hold this logger's answer; a later logger at
  // the same address must not find it.
  detail::reportSwitchesChanged();
}

// The timer lock only hands the timer over; the timer service is called
// without it, because the service may report (and so reach a logger's init)
// while it holds its own locks.
void logger::stopTimer() {
  Timer_T<logger>* t;
  {
    detail::LogGuard<detail::LogMutex> g(timerLock_);
    t = flushTimer_;
    flushTimer_ = nullptr;
  }
  if (t) detail::stopLoggerTimer(t);
}

// --- switches ------------------------------------------------------------------

void logger::debugOn(bool on) {
  st(debugOn_, on);
  detail::reportSwitchesChanged();
}
void logger::traceOn(bool on) {
  st(traceOn_, on);
  detail::reportSwitchesChanged();
}
void logger::appLogOn(bool on) {
  st(appLogOn_, on);
  detail::reportSwitchesChanged();
}
void logger::msgLogOn(bool on) {
  st(msgLogOn_, on);
  detail::reportSwitchesChanged();
}
void logger::useLogfile(bool on) { st(useLogfile_, on); }
void logger::useDebugLogfile(bool on) { st(useDebugLogfile_, on); }
void logger::consoleOn(bool on) { st(consoleOn_, on); }
void logger::mlcOn(bool on) { st(mlcOn_, on); }
void logger::asyncWriteOut(bool on) { st(asyncWriteOut_, on); }
void logger::setMaxNumofMsg(unsigned long n) { maxNumofMsg_.store(n, std::memory_order_relaxed); }
void logger::setMaxCacheSize(unsigned long n) { maxCacheSize_.store(n, std::memory_order_relaxed); }
unsigned long logger::maxFileSize() const {
  return impl_->maxFileSize_.load(std::memory_order_relaxed);
}
void logger::setMaxFileSize(unsigned long n) {
  impl_->maxFileSize_.store(n ? n : 1, std::memory_order_relaxed);
}
unsigned logger::backupCount() const { return impl_->backups_.load(std::memory_order_relaxed); }
void logger::backupCount(unsigned n) {
  impl_->backups_.store(n < 1 ? 1 : n > kMaxBackups ? kMaxBackups : n, std::memory_order_relaxed);
}
void logger::minLevel(LogLevel level) {
  unsigned v = static_cast<unsigned>(level);
  if (v < static_cast<unsigned>(LogLevel::info)) v = static_cast<unsigned>(LogLevel::info);
  if (v > static_cast<unsigned>(LogLevel::error)) v = static_cast<unsigned>(LogLevel::error);
  minLevel_.store(v, std::memory_order_relaxed);
}
void logger::setSinkBit(unsigned bit, bool on) {
  if (on)
    sinkBits_.fetch_or(bit, std::memory_order_relaxed);
  else
    sinkBits_.fetch_and(~bit, std::memory_order_relaxed);
}
void logger::stderrOn(bool on) { setSinkBit(kStderrSink, on); }
void logger::syslogOn(bool on) { setSinkBit(kSyslogSink, on); }
void logger::journalOn(bool on) { setSinkBit(kJournalSink, on); }

// --- named categories ------------------------------------------------------------

namespace {
// 1: on, 0: off, -1: never set.
int lookup(logger::CategoryMap const& m, String const& name) {
  auto it = m.find(name);
  if (it == m.end()) return -1;
  return static_cast<bool>(it->second) ? 1 : 0;
}
}  // namespace

bool logger::logOn(String const& name) const {
  if (!ld(debugOn_) || !ld(appLogOn_)) return false;
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  return lookup(appLogs_, name) == 1;
}

bool logger::logOff(String const& name) const {
  if (!ld(debugOn_) || !ld(appLogOn_)) return true;
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  return lookup(appLogs_, name) == 0;
}

void logger::logOn(String const& name, bool on) {
  {
    detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
    appLogs_[name] = Bit(on);
  }
  detail::reportSwitchesChanged();
}

bool logger::msgOn(String const& name) const {
  if (!ld(debugOn_) || !ld(msgLogOn_)) return false;
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  return lookup(msgLogs_, name) == 1;
}

bool logger::msgOff(String const& name) const {
  if (!ld(debugOn_) || !ld(msgLogOn_)) return true;
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  return lookup(msgLogs_, name) == 0;
}

void logger::msgOn(String const& name, bool on) {
  {
    detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
    msgLogs_[name] = Bit(on);
  }
  detail::reportSwitchesChanged();
}

// --- files and identity -------------------------------------------------------

void logger::filename(istr const& name) {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  detail::LogGuard<detail::LogMutex> n(impl_->namesLock_);
  impl_->filename_ = String(name.data() ? std::string(name.data(), name.size()) : std::string());
  impl_->filenameDebug_ = debugNameFor(name);
}

void logger::setNames(String const& main, String const& debug) {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  detail::LogGuard<detail::LogMutex> n(impl_->namesLock_);
  impl_->filename_ = main;
  impl_->filenameDebug_ = debug;
}

String logger::filename() const {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  detail::LogGuard<detail::LogMutex> n(impl_->namesLock_);
  return impl_->filename_;
}

void logger::debugFilename(istr const& name) {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  detail::LogGuard<detail::LogMutex> n(impl_->namesLock_);
  impl_->filenameDebug_ =
      String(name.data() ? std::string(name.data(), name.size()) : std::string());
}

String logger::debugFilename() const {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  detail::LogGuard<detail::LogMutex> n(impl_->namesLock_);
  return impl_->filenameDebug_;
}

void logger::open(char const* name) {
  if (name) useLogfile(name);
}

void logger::useLogfile(char const* name) {
  String oldName;
  bool changed = false;
  {
    detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
    oldName = filename();
    if (name && oldName != name) {
      filename(istr(name));
      changed = true;
    }
  }
  logger& def = detail::defaultLogger();
  std::string head;
  detail::appendOpeningPrefix(head);
  head += "[";
  head += def.id();
  head += "] ";
  std::string const rule(77, '=');
  auto line = [&](std::string const& text) {
    String s;
    s.reserve(head.size() + text.size() + 1);
    s += head;
    s += text;
    s += "\n";
    def.writeAndPrint(istr(s));
  };
  line(rule);
  if (!consoleOn()) {
    console::print(istr("console output disabled, log file is " + filename() + "\n"));
  }
  if (!changed || oldName.empty()) {
    line("log file is " + filename());
  } else {
    line("log file " + oldName + " changed to " + name);
  }
  line(rule);
  line(std::string("zek version ") + ZEK_VERSION_TEXT);
  line(std::string("zek compiled at ") + __DATE__ + " " + __TIME__);
}

std::string logger::id() const {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  return id_;
}

void logger::appendId(std::string& out) const {
  if (std::string const* p = idText_.load(std::memory_order_acquire)) out += *p;
}

void logger::publishId() {
  idTexts_.push_back(id_);
  idText_.store(&idTexts_.back(), std::memory_order_release);
}

void logger::id(std::string const& name) {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  id_ = name;
  publishId();
}

logger& logger::init(std::string const& name) {
  if (ld(inited_) && initDone_.load(std::memory_order_acquire)) return *this;
  bool mine = false;
  std::exception_ptr failed;
  {
    // Other threads wait here until the first caller has read the settings;
    // the initialising thread itself may come back (it may log while it
    // reads) and returns at once.
    detail::LogGuard<detail::LogRecMutex> g(initLock_);
    if (ld(inited_)) return *this;
    st(inited_, true);
    struct Done {
      std::atomic<bool>& f;
      ~Done() { f.store(true, std::memory_order_release); }
    } done{initDone_};
    // A malformed configuration file's error passes out of init, but the
    // logger is left usable first: its name and its once-a-second
    // write-out are set as for a good file (without a timer its records
    // would wait for the next full cache or flush).
    try {
      detail::readSettings(*this);
    } catch (...) {
      failed = std::current_exception();
    }
    id(name);
    mine = true;
  }
  if (mine && !writeThrough_.load()) {
    // The timer service reports while it holds its own locks: make sure the
    // default logger exists first, so that those reports never have to
    // create (and start the timer of) a logger from inside the service.
    detail::defaultLogger();
    Timer_T<logger>* t = nullptr;
    detail::startLoggerTimer(*this, t);
    detail::LogGuard<detail::LogMutex> g(timerLock_);
    flushTimer_ = t;
  }
  if (failed) std::rethrow_exception(failed);
  return *this;
}

// --- callbacks -------------------------------------------------------------------

namespace {
// The callback calls running on this thread, innermost last, so that a
// callback that replaces its own logger's callback does not wait for itself.
struct CallbackCall {
  logger const* owner;
  unsigned parity;
  CallbackCall* outer;
};
ZEK_OS_THREAD_LOCAL CallbackCall* tlsCallbackCall = nullptr;
}  // namespace

void logger::replaceCallback(std::atomic<LoggerCallback*>& slot, LoggerCallback* cb) {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  slot.store(cb);
  awaitOldCalls();
}

void logger::awaitOldCalls() {
  // Calls that started before the store may still use the old object: move
  // the epoch on and wait for the calls of the old parity (not for the calls
  // of this thread itself).  Calls that start later count in the other
  // parity and see the new pointer.
  unsigned const old = callEpoch_.fetch_add(1) & 1u;
  int mine = 0;
  for (CallbackCall* c = tlsCallbackCall; c; c = c->outer) {
    if (c->owner == this && c->parity == old) ++mine;
  }
  while (callsRunning_[old].load() > mine) std::this_thread::yield();
}

void logger::setCallback(LoggerCallback* cb) { replaceCallback(callback_, cb); }

// Publishes now as the sink list (null: none) and lets the old one go once
// no call of another thread can walk it.
void logger::replaceSinks(SinkList* now) {
  SinkList* const old = sinks_.load();
  bool mine = false;
  for (CallbackCall* c = tlsCallbackCall; c; c = c->outer) mine = mine || c->owner == this;
  if (old && mine) {
    // This thread is inside a sink call of this logger, which may be
    // walking old: the new list keeps it.
    if (!now) now = new SinkList;
    now->kept = old;
  }
  sinks_.store(now, std::memory_order_release);
  setSinkBit(kUserSinks, now && !now->sinks.empty());
  if (old) {
    awaitOldCalls();
    if (!mine) delete old;
  }
}

void logger::addSink(LogSink* sink) {
  if (!sink) return;
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  SinkList* const old = sinks_.load();
  std::vector<LogSink*> list;
  if (old) list = old->sinks;
  if (std::find(list.begin(), list.end(), sink) != list.end()) return;
  list.push_back(sink);
  replaceSinks(new SinkList(std::move(list)));
}

void logger::removeSink(LogSink* sink) {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  SinkList* const old = sinks_.load();
  if (!old) return;
  std::vector<LogSink*> list = old->sinks;
  auto const it = std::find(list.begin(), list.end(), sink);
  if (it == list.end()) return;
  list.erase(it);
  replaceSinks(list.empty() ? nullptr : new SinkList(std::move(list)));
}

void logger::setDebugCallback(LoggerCallback* cb) { replaceCallback(debugCallback_, cb); }

// --- writing -------------------------------------------------------------------

void logger::route(istr const& text, bool debug, bool echo, LogRecord const* rec) {
  impl_->append(text, debug);
  std::atomic<LoggerCallback*>& slot = debug ? debugCallback_ : callback_;
  unsigned const sinks = sinkBits_.load(std::memory_order_relaxed);
  if (slot.load(std::memory_order_relaxed) || sinks) {
    // Count the call under the epoch's parity, and count again when the
    // epoch moved on between reading it and counting: a setCallback that
    // came in between waits on the other parity, and the one after it on
    // this parity again - the call must be counted where that one looks.
    unsigned parity = callEpoch_.load() & 1u;
    for (;;) {
      callsRunning_[parity].fetch_add(1);
      unsigned const now = callEpoch_.load() & 1u;
      if (now == parity) break;
      callsRunning_[parity].fetch_sub(1);
      parity = now;
    }
    CallbackCall call{this, parity, tlsCallbackCall};
    tlsCallbackCall = &call;
    struct Leave {
      std::atomic<int>& n;
      CallbackCall& c;
      ~Leave() {
        tlsCallbackCall = c.outer;
        n.fetch_sub(1);
      }
    } leave{callsRunning_[parity], call};
    if (LoggerCallback* cb = slot.load()) cb->onLog(text);
    if (sinks) toSinks(text, debug, rec, sinks);
  }
  if (echo) console::print(text);
}

void logger::toSinks(istr const& text, bool debug, LogRecord const* rec, unsigned bits) {
  LogRecord r;
  if (rec)
    r = *rec;
  else
    r.level = debug ? LogLevel::debug : LogLevel::none;
  r.text = text;
  r.debug = debug;
  if (!r.logger.data() || r.logger.empty()) r.logger = idView();
  if (bits & kStderrSink) detail::stderrSinkWrite(r);
  if (bits & kSyslogSink) detail::systemLogSinkWrite(r, false);
  if (bits & kJournalSink) detail::systemLogSinkWrite(r, true);
  if (bits & kUserSinks) {
    if (SinkList const* l = sinks_.load(std::memory_order_acquire))
      for (LogSink* s : l->sinks) s->onRecord(r);
  }
}

void logger::write(istr const& text) { route(text, false, false); }
void logger::write(char const* p, unsigned long n) { write(istr(p, n)); }
void logger::writeDebug(istr const& text) { route(text, true, false); }
void logger::writeDebug(char const* p, unsigned long n) { writeDebug(istr(p, n)); }

void logger::writeAndPrint(istr const& text) { route(text, false, consoleOn()); }

void logger::writeOrPrint(istr const& text) {
  route(text, useDebugLogfile(), !useLogfile() && consoleOn());
}

void logger::writeAndPrint(LogRecord const& rec) { route(rec.text, false, consoleOn(), &rec); }

void logger::writeOrPrint(LogRecord const& rec) {
  route(rec.text, useDebugLogfile(), !useLogfile() && consoleOn(), &rec);
}

void logger::flush() { impl_->flush(); }

void logger::onTimer(void*) { flush(); }

void logger::close() {
  stopTimer();
  impl_->stopWriter();
  flush();
}

void logger::renameLargeFile(std::ofstream& f, String const& name, unsigned long maxSize,
                             unsigned long addSize) {
  f.seekp(0, std::ios::end);
  std::streamoff const pos = f.tellp();
  if (pos < 0) return;
  rotateIfLarge(f, name, static_cast<long long>(pos), maxSize, addSize);
}

void logger::renameLargeFile(String const& name, unsigned long maxSize, unsigned long addSize) {
  std::ofstream f(name.c_str(), std::ios::out | std::ios::app);
  if (!f.is_open()) return;
  renameLargeFile(f, name, maxSize, addSize);
}

// --- dump ------------------------------------------------------------------------

dumper& logger::dump(dumper& d) const {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  detail::LogGuard<detail::LogMutex> c(impl_->cacheLock_);
  String fn, fnd;
  {
    detail::LogGuard<detail::LogMutex> n(impl_->namesLock_);
    fn = impl_->filename_;
    fnd = impl_->filenameDebug_;
  }
  DumpBlock b(d, "zek::logger");
  d.field("debugOn_", ld(debugOn_))
      .field("traceOn_", ld(traceOn_))
      .field("dataLogOn_", ld(dataLogOn_))
      .field("debugLogOn_", ld(debugLogOn_))
      .field("traceLogOn_", ld(traceLogOn_))
      .field("diagLogOn_", ld(diagLogOn_))
      .field("cmdLogOn_", ld(cmdLogOn_))
      .field("commLogOn_", ld(commLogOn_))
      .field("hbLogOn_", ld(hbLogOn_))
      .field("appLogOn_", ld(appLogOn_))
      .field("appLogs_", appLogs_)
      .field("msgLogOn_", ld(msgLogOn_))
      .field("msgLogs_", msgLogs_)
      .field("useLogfile_", ld(useLogfile_))
      .field("filename_", fn)
      .field("useDebugLogfile_", ld(useDebugLogfile_))
      .field("filenameDebug_", fnd)
      .field("maxNumofMsg_", maxNumofMsg_.load())
      .field("maxCacheSize_", maxCacheSize_.load())
      .field("consoleOn_", ld(consoleOn_))
      .field("mlcOn_", ld(mlcOn_));
  Impl::dumpTexts(d, "cache_", impl_->cache_);
  d.field("currSize_", impl_->currSize_);
  Impl::dumpTexts(d, "cacheDebug_", impl_->cacheDebug_);
  d.field("currSizeDebug_", impl_->currSizeDebug_).field("id_", id_).field("inited_", ld(inited_));
  return d;
}

std::ostream& operator<<(std::ostream& os, logger const& l) {
  dumper d(os, false, "\n", "    ", 0, "");
  l.dump(d);
  return os;
}

}  // namespace zek
