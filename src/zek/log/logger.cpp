// zek::logger: switches, the two caches, write-out and rotation.
//
// Lock order: settings lock -> cache lock -> file lock -> names lock.  The
// names lock is a leaf that guards the two file names for the write-out,
// which runs under the cache lock and so must not take the settings lock.
#include "zek/log/logger.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <utility>

#include "zek/log/console.h"
#include "zek/log/dumper.h"
#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger_callback.h"
#include "zek/log/report.h"
#include "zek/util/util_func.h"
#include "zek/version.h"
#include "log_internal.h"

namespace zek {

namespace {

// Leaf lock of the file names (one for all loggers: it is held only for a
// copy or an assignment of two strings).
std::recursive_mutex& namesLock() {
  static std::recursive_mutex* m = new std::recursive_mutex();
  return *m;
}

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
// more bytes.  Answers the position after a rotation (or pos), -1 when the
// file could not be reopened.
long long rotateIfLarge(std::ofstream& f, String const& name, long long pos,
                        unsigned long maxSize, unsigned long addSize) {
  unsigned long const add = addSize < maxSize ? addSize : maxSize;
  long long const limit = static_cast<long long>(maxSize - add);
  if (pos <= limit) return pos;
  f.close();
  String const bak = name + ".bak";
  if (std::rename(name.c_str(), bak.c_str()) != 0) {
    int const err = errno;
    console::print(istr("rename log file to " + bak + " failure: " + getLastErrorMsg(err) + "\n"));
  }
  f.clear();
  f.open(name.c_str(), std::ios::out | std::ios::app);
  if (!f.is_open()) return -1;
  f.seekp(0, std::ios::end);
  std::streamoff const p = f.tellp();
  return p < 0 ? 0 : static_cast<long long>(p);
}

}  // namespace

void logger::TextCache::dropFront(std::size_t k) {
  if (k == 0) return;
  if (k >= ends.size()) {
    bytes.clear();
    ends.clear();
    return;
  }
  unsigned long const cut = ends[k - 1];
  bytes.erase(0, cut);
  ends.erase(ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(k));
  for (unsigned long& e : ends) e -= cut;
}

void logger::writeTexts(TextCache const& batch, String const& name) {
  std::ofstream f(name.c_str(), std::ios::out | std::ios::app);
  if (!f.is_open()) return;
  f.seekp(0, std::ios::end);
  std::streamoff const start = f.tellp();
  long long pos = start < 0 ? 0 : static_cast<long long>(start);
  // [runBegin, runEnd) of batch.bytes: texts not yet written.
  unsigned long runBegin = 0, runEnd = 0;
  for (std::size_t i = 0; i < batch.ends.size(); ++i) {
    unsigned long const n = batch.ends[i] - runEnd;
    long long const limit =
        static_cast<long long>(MAX_FILE_SIZE - (n < MAX_FILE_SIZE ? n : MAX_FILE_SIZE));
    if (pos + static_cast<long long>(runEnd - runBegin) > limit) {
      if (runEnd > runBegin) {
        f.write(batch.bytes.data() + runBegin, static_cast<std::streamsize>(runEnd - runBegin));
        pos += static_cast<long long>(runEnd - runBegin);
        runBegin = runEnd;
      }
      f.flush();
      pos = rotateIfLarge(f, name, pos, MAX_FILE_SIZE, n);
      if (pos < 0) return;
    }
    runEnd = batch.ends[i];
  }
  if (runEnd > runBegin)
    f.write(batch.bytes.data() + runBegin, static_cast<std::streamsize>(runEnd - runBegin));
}

logger::logger()
    : debugOn_(false),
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
      currSize_(0),
      currSizeDebug_(0),
      callback_(nullptr),
      debugCallback_(nullptr),
      flushTimer_(nullptr),
      idText_(nullptr),
      inited_(false),
      initDone_(false) {}

logger::logger(logger const& o) : logger() {
  std::lock_guard<std::recursive_mutex> s(o.settingsLock_);
  copyFrom(o);
}

logger& logger::operator=(logger const& o) {
  if (this == &o) return *this;
  std::scoped_lock s(settingsLock_, o.settingsLock_);
  copyFrom(o);
  return *this;
}

// Called with both settings locks held (the source's at least).
void logger::copyFrom(logger const& o) {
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
    std::lock_guard<std::recursive_mutex> n(namesLock());
    filename_ = o.filename_;
    filenameDebug_ = o.filenameDebug_;
  }
  maxNumofMsg_.store(o.maxNumofMsg_.load());
  maxCacheSize_.store(o.maxCacheSize_.load());
  st(consoleOn_, ld(o.consoleOn_));
  st(mlcOn_, ld(o.mlcOn_));
  {
    std::scoped_lock c(cacheLock_, o.cacheLock_);
    cache_ = o.cache_;
    currSize_ = o.currSize_;
    cacheDebug_ = o.cacheDebug_;
    currSizeDebug_ = o.currSizeDebug_;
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
  flush();
}

// The timer lock only hands the timer over; the timer service is called
// without it, because the service may report (and so reach a logger's init)
// while it holds its own locks.
void logger::stopTimer() {
  Timer_T<logger>* t;
  {
    std::lock_guard<std::mutex> g(timerLock_);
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
void logger::setMaxNumofMsg(unsigned long n) { maxNumofMsg_.store(n, std::memory_order_relaxed); }
void logger::setMaxCacheSize(unsigned long n) { maxCacheSize_.store(n, std::memory_order_relaxed); }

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
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  return lookup(appLogs_, name) == 1;
}

bool logger::logOff(String const& name) const {
  if (!ld(debugOn_) || !ld(appLogOn_)) return true;
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  return lookup(appLogs_, name) == 0;
}

void logger::logOn(String const& name, bool on) {
  {
    std::lock_guard<std::recursive_mutex> s(settingsLock_);
    appLogs_[name] = Bit(on);
  }
  detail::reportSwitchesChanged();
}

bool logger::msgOn(String const& name) const {
  if (!ld(debugOn_) || !ld(msgLogOn_)) return false;
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  return lookup(msgLogs_, name) == 1;
}

bool logger::msgOff(String const& name) const {
  if (!ld(debugOn_) || !ld(msgLogOn_)) return true;
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  return lookup(msgLogs_, name) == 0;
}

void logger::msgOn(String const& name, bool on) {
  {
    std::lock_guard<std::recursive_mutex> s(settingsLock_);
    msgLogs_[name] = Bit(on);
  }
  detail::reportSwitchesChanged();
}

// --- files and identity -------------------------------------------------------

void logger::filename(istr const& name) {
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  std::lock_guard<std::recursive_mutex> n(namesLock());
  filename_ = String(name.data() ? std::string(name.data(), name.size()) : std::string());
  filenameDebug_ = debugNameFor(name);
}

void logger::setNames(String const& main, String const& debug) {
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  std::lock_guard<std::recursive_mutex> n(namesLock());
  filename_ = main;
  filenameDebug_ = debug;
}

String logger::filename() const {
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  std::lock_guard<std::recursive_mutex> n(namesLock());
  return filename_;
}

void logger::debugFilename(istr const& name) {
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  std::lock_guard<std::recursive_mutex> n(namesLock());
  filenameDebug_ = String(name.data() ? std::string(name.data(), name.size()) : std::string());
}

String logger::debugFilename() const {
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  std::lock_guard<std::recursive_mutex> n(namesLock());
  return filenameDebug_;
}

void logger::open(char const* name) {
  if (name) useLogfile(name);
}

void logger::useLogfile(char const* name) {
  String oldName;
  bool changed = false;
  {
    std::lock_guard<std::recursive_mutex> s(settingsLock_);
    oldName = filename();
    if (name && oldName != name) {
      filename(istr(name));
      changed = true;
    }
  }
  logger& def = detail::defaultLogger();
  std::string head;
  detail::appendRecordPrefix(head);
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
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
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
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  id_ = name;
  publishId();
}

logger& logger::init(std::string const& name) {
  if (ld(inited_) && initDone_.load(std::memory_order_acquire)) return *this;
  bool mine = false;
  {
    // Other threads wait here until the first caller has read the settings;
    // the initialising thread itself may come back (it may log while it
    // reads) and returns at once.
    std::lock_guard<std::recursive_mutex> g(initLock_);
    if (ld(inited_)) return *this;
    st(inited_, true);
    struct Done {
      std::atomic<bool>& f;
      ~Done() { f.store(true, std::memory_order_release); }
    } done{initDone_};
    reload();
    id(name);
    mine = true;
  }
  if (mine) {
    // The timer service reports while it holds its own locks: make sure the
    // default logger exists first, so that those reports never have to
    // create (and start the timer of) a logger from inside the service.
    detail::defaultLogger();
    Timer_T<logger>* t = nullptr;
    detail::startLoggerTimer(*this, t);
    std::lock_guard<std::mutex> g(timerLock_);
    flushTimer_ = t;
  }
  return *this;
}

void logger::setCallback(LoggerCallback* cb) {
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  callback_.store(cb, std::memory_order_release);
}

void logger::setDebugCallback(LoggerCallback* cb) {
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  debugCallback_.store(cb, std::memory_order_release);
}

// --- writing -------------------------------------------------------------------

void logger::route(istr const& text, bool debug, bool echo) {
  append(text, debug);
  LoggerCallback* cb = (debug ? debugCallback_ : callback_).load(std::memory_order_acquire);
  if (cb) cb->onLog(text);
  if (echo) console::print(text);
}

void logger::write(istr const& text) { route(text, false, false); }
void logger::write(char const* p, unsigned long n) { write(istr(p, n)); }
void logger::writeDebug(istr const& text) { route(text, true, false); }
void logger::writeDebug(char const* p, unsigned long n) { writeDebug(istr(p, n)); }

void logger::writeAndPrint(istr const& text) { route(text, false, consoleOn()); }

void logger::writeOrPrint(istr const& text) {
  route(text, useDebugLogfile(), !useLogfile() && consoleOn());
}

void logger::append(istr const& text, bool debug) {
  unsigned long const n = text.data() ? text.size() : 0;
  std::unique_lock<std::recursive_mutex> lk(cacheLock_);
  TextCache& cache = debug ? cacheDebug_ : cache_;
  unsigned long& currSize = debug ? currSizeDebug_ : currSize_;
  cache.push(text.data(), n);
  if (cache.size() < maxNumofMsg_.load(std::memory_order_relaxed)) {
    currSize += n;
    if (currSize < maxCacheSize_.load(std::memory_order_relaxed)) return;
  }
  currSize = 0;
  flush_i(lk, cache, debug, false);
}

void logger::flush_i(std::unique_lock<std::recursive_mutex>& lk, TextCache& cache, bool debug,
                     bool waitForWriter) {
  if (cache.empty()) {
    if (waitForWriter) {
      // Texts appended before this call may be on their way to the file in
      // another thread's write-out: wait until it is done.
      lk.unlock();
      { std::lock_guard<std::mutex> file(fileLock_); }
      lk.lock();
    }
    return;
  }
  String name;
  {
    std::lock_guard<std::recursive_mutex> n(namesLock());
    name = debug ? filenameDebug_ : filename_;
  }
  if (name.empty()) {
    // Nowhere to write yet: the texts stay until a name is set, bounded to
    // the newest MAX_FILE_SIZE bytes so that a logger without file cannot
    // grow without limit.
    std::size_t k = 0;  // texts to drop, oldest first
    auto kept = [&cache](std::size_t dropped) {
      return cache.bytes.size() - (dropped ? cache.ends[dropped - 1] : 0);
    };
    while (k + 1 < cache.ends.size() && kept(k) > MAX_FILE_SIZE) ++k;
    cache.dropFront(k);
    return;
  }
  TextCache batch;
  std::swap(batch, cache);
  cache.bytes.reserve(batch.bytes.capacity());
  cache.ends.reserve(batch.ends.capacity());
  // Successive write-outs take the file lock in the order they took the
  // cache lock, so texts reach the file in cache order while other threads
  // append to the (now empty) cache.
  std::unique_lock<std::mutex> file(fileLock_);
  lk.unlock();
  writeTexts(batch, name);
  file.unlock();
  lk.lock();
}

void logger::flush() {
  std::unique_lock<std::recursive_mutex> lk(cacheLock_);
  flush_i(lk, cache_, false, true);
  currSize_ = 0;
  flush_i(lk, cacheDebug_, true, true);
  currSizeDebug_ = 0;
}

void logger::onTimer(void*) { flush(); }

void logger::close() {
  stopTimer();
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
  std::lock_guard<std::recursive_mutex> s(settingsLock_);
  std::lock_guard<std::recursive_mutex> c(cacheLock_);
  String fn, fnd;
  {
    std::lock_guard<std::recursive_mutex> n(namesLock());
    fn = filename_;
    fnd = filenameDebug_;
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
  dumpTexts(d, "cache_", cache_);
  d.field("currSize_", currSize_);
  dumpTexts(d, "cacheDebug_", cacheDebug_);
  d.field("currSizeDebug_", currSizeDebug_)
      .field("id_", id_)
      .field("inited_", ld(inited_));
  return d;
}

void logger::dumpTexts(dumper& d, char const* label, TextCache const& c) {
  d.indent();
  if (!d.compact()) {
    d.raw(istr(label));
    d.raw(istr(" = ", 3));
  }
  {
    DumpBlock b(d, "zek::list");
    for (std::size_t i = 0; i < c.ends.size(); ++i) d.item(c.text(i));
  }
  d.endline();
}

std::ostream& operator<<(std::ostream& os, logger const& l) {
  dumper d(os, false, "\n", "    ", 0, "");
  l.dump(d);
  return os;
}

}  // namespace zek
