// zek::logger: switches, the two caches, write-out and rotation.
//
// Lock order: settings lock -> cache lock -> file lock -> names lock.  The
// names lock is a leaf that guards the two file names for the write-out,
// which runs under the cache lock and so must not take the settings lock.
// The hand-over lock is a leaf too, taken under the cache lock or under the
// file lock alone.
//
// The file work goes through the plain system calls of zek/os/log_file_os.h
// and allocates nothing between the open and the close, so that the same
// writer serves the write at a fatal signal.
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

#include "log_internal.h"
#include "zek/log/console.h"
#include "zek/log/dumper.h"
#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger_callback.h"
#include "zek/log/report.h"
#include "zek/os/cpu_hint.h"
#include "zek/os/log_file_os.h"
#include "zek/os/log_file_tail.h"
#include "zek/os/thread_os.h"
#include "zek/util/util_func.h"
#include "zek/version.h"

namespace zek {

// Every logger of the process, for the last write at a fatal signal or at
// exit.  A fixed table of atomic slots: the signal handler walks it without
// a lock; a logger takes a free slot when it is made and clears it when it
// goes.  Loggers beyond the table's size are not reached by the last write.
struct LoggerRegistry {
  static constexpr std::size_t kSlots = 1024;
  static std::atomic<logger*> slots[kSlots];
  static std::atomic<bool> exited;
  // The write at a fatal signal has run: it leaves the caches as they were
  // (no allocation), so an exit that may still follow (a sanitizer ending
  // the process) must not write them again.
  static std::atomic<bool> faulted;

  static void add(logger* l) {
    static std::once_flag once;
    std::call_once(once, [] {
      os::logFileInstallBusyCheck(&heldByMe, &detail::fatalSignalDeferred);
      os::logFileInstallFatalHook(&atFault);
      os::logFileInstallForkHooks(&beforeFork, &afterForkInParent, &afterForkInChild);
      std::atexit(&atExit);
    });
    for (auto& s : slots) {
      logger* expected = nullptr;
      if (s.compare_exchange_strong(expected, l)) return;
    }
  }
  static void remove(logger* l) {
    for (auto& s : slots) {
      logger* expected = l;
      if (s.compare_exchange_strong(expected, nullptr)) return;
    }
  }
  // Whether the calling thread holds a lock that the write at a fatal
  // signal takes (async-signal-safe: atomic loads only).
  static bool heldByMe() {
    for (auto& s : slots) {
      logger* const l = s.load();
      if (!l) continue;
      for (int i = 0; i < kForkLocks; ++i)
        if (forkLocks(l, i)->mayBeHeldByMe()) return true;
    }
    return false;
  }
  static void atFault() {
    faulted.store(true);
    for (auto& s : slots) {
      // A write-out in progress on another thread is waited for: on a
      // loaded machine it may be descheduled for a good while, and giving
      // up would lose both its batch and the cache.
      if (logger* l = s.load()) l->writeFinal(2000, true);
    }
  }
  // fork() while another thread appends to a logger or writes its files
  // (its write-out thread, the timer's write-out) would leave the child's
  // copy of that lock held for good, and the child's first write-out would
  // never end: the forking thread takes each logger's locks (in the order
  // the last write takes them: cache, file, names, handed batches) before the
  // copy and gives them back after it.  The loggers locked are remembered,
  // so that one leaving the table meanwhile (its destructor then waits for
  // its locks) is still given back.  A lock the forking thread holds itself
  // stays held in both processes.
  static logger* forkLocked[kSlots];
  static std::size_t forkLockedCount;
  static detail::LogMutex* forkLocks(logger* l, int i) {
    detail::LogMutex* const locks[] = {&l->cacheLock_, &l->fileLock_, &l->namesLock_,
                                       &l->handLock_};
    return locks[i];
  }
  static constexpr int kForkLocks = 4;
  static void beforeFork() ZEK_NO_THREAD_SAFETY_ANALYSIS {
    forkLockedCount = 0;
    for (auto& s : slots) {
      logger* l = s.load();
      if (!l) continue;
      bool mine = false;
      for (int i = 0; i < kForkLocks; ++i) mine = mine || forkLocks(l, i)->heldByMe();
      if (mine) continue;
      for (int i = 0; i < kForkLocks; ++i) forkLocks(l, i)->lock();
      forkLocked[forkLockedCount++] = l;
    }
  }
  static void afterForkInParent() ZEK_NO_THREAD_SAFETY_ANALYSIS {
    while (forkLockedCount > 0) {
      logger* l = forkLocked[--forkLockedCount];
      for (int i = kForkLocks; i-- > 0;) forkLocks(l, i)->unlock();
    }
  }
  static void afterForkInChild() {
    while (forkLockedCount > 0) {
      logger* l = forkLocked[--forkLockedCount];
      for (int i = 0; i < kForkLocks; ++i) forkLocks(l, i)->resetAfterFork();
    }
  }
  static void atExit() {
    exited.store(true);
    if (faulted.load()) return;
    for (auto& s : slots) {
      if (logger* l = s.load()) {
        l->writeThrough_.store(true);
        l->writeFinal(2000, false);
      }
    }
  }
};

namespace detail {
std::atomic<bool> fatalSignalDeferred{false};
void fatalSignalLockReleased() noexcept { os::logFileLockReleased(); }
}  // namespace detail

std::atomic<logger*> LoggerRegistry::slots[LoggerRegistry::kSlots];
std::atomic<bool> LoggerRegistry::exited{false};
std::atomic<bool> LoggerRegistry::faulted{false};
logger* LoggerRegistry::forkLocked[LoggerRegistry::kSlots];
std::size_t LoggerRegistry::forkLockedCount = 0;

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

// A text built on the stack, cut short rather than allocating.
class StackText {
 public:
  StackText& operator<<(char const* s) {
    while (s && *s && n_ < sizeof b_) b_[n_++] = *s++;
    return *this;
  }
  StackText& operator<<(unsigned long v) {
    char d[24];
    int k = 0;
    do {
      d[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (k && n_ < sizeof b_) b_[n_++] = d[--k];
    return *this;
  }
  char const* data() const { return b_; }
  unsigned long size() const { return static_cast<unsigned long>(n_); }
  // NUL-terminated (the last byte gives way when full).
  char const* c_str() {
    if (n_ == sizeof b_) --n_;
    b_[n_] = '\0';
    return b_;
  }

 private:
  char b_[4200];
  std::size_t n_ = 0;
};

// Opens name and takes its advisory lock, making sure the descriptor still
// names the file at the path (another process's rotation may have renamed it
// between the open and the lock); size and regular describe the file then.
// Answers the descriptor or -errno.
int openLocked(char const* name, long long& size, bool& regular) {
  for (int tries = 0;; ++tries) {
    int const fd = os::logFileOpen(name);
    if (fd < 0) return fd;
    int const err = os::logFileLock(fd);
    if (err != 0) {
      os::logFileClose(fd);
      return -err;
    }
    if (os::logFileAt(fd, name, size, regular) || tries >= 20) return fd;
    os::logFileUnlock(fd);
    os::logFileClose(fd);
  }
}

void closeLocked(int fd) {
  os::logFileUnlock(fd);
  os::logFileClose(fd);
}

// The kept descriptor of a file when it still names the file at the path,
// locked; else the path opened afresh and locked (kept in slot).  size and
// regular describe the locked file (the same stat calls that check the
// path); fresh tells that the path was opened afresh.  Answers the
// descriptor or -errno.
int lockKept(int& slot, char const* name, long long& size, bool& regular, bool& fresh) {
  fresh = false;
  if (slot >= 0) {
    if (os::logFileLock(slot) == 0) {
      if (os::logFileAt(slot, name, size, regular)) return slot;
      os::logFileUnlock(slot);
    }
    os::logFileClose(slot);
    slot = -1;
  }
  int const fd = openLocked(name, size, regular);
  if (fd >= 0) {
    slot = fd;
    fresh = true;
  }
  return fd;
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

void logger::TextCache::appendFrom(TextCache const& o, std::size_t first) {
  if (first >= o.ends.size()) return;
  unsigned long const b = first ? o.ends[first - 1] : 0;
  unsigned long const base = static_cast<unsigned long>(bytes.size());
  bytes.append(o.bytes, b, o.ends.back() - b);
  for (std::size_t i = first; i < o.ends.size(); ++i) ends.push_back(o.ends[i] - b + base);
}

std::size_t logger::TextCache::bound(unsigned long maxBytes) {
  std::size_t k = 0;  // texts to drop, oldest first
  auto kept = [this](std::size_t dropped) {
    return bytes.size() - (dropped ? ends[dropped - 1] : 0);
  };
  while (k + 1 < ends.size() && kept(k) > maxBytes) ++k;
  dropFront(k);
  return k;
}

std::size_t logger::writeTexts(TextCache const& c, std::size_t first, char const* name,
                               unsigned long maxFile, int& kept, int& err, bool atFault) {
  err = 0;
  std::size_t const count = c.ends.size();
  if (first >= count) return count;
  if (maxFile == 0) maxFile = 1;
  bool regular = false;
  long long size = 0;
  bool fresh = false;
  int fd = lockKept(kept, name, size, regular, fresh);
  if (fd < 0) {
    err = -fd;
    return first;
  }
  // A file opened afresh that ends inside a record (a writer killed in the
  // middle of its write) gets a line end before the first text written to
  // it, so that the text starts a line of its own (a file rotated first
  // needs none).
  auto const lineEnd = [&] {
    if (!fresh) return;
    fresh = false;
    if (!regular || os::logFileEndsInLineEnd(fd, name, size)) return;
    int e = 0;
    size += static_cast<long long>(os::logFileWrite(fd, "\n", 1, e));
  };
  // Texts [runFirst, i) wait to be written in one call.
  std::size_t runFirst = first;
  auto offset = [&c](std::size_t i) -> unsigned long { return i ? c.ends[i - 1] : 0; };
  // Writes the run; on a failure cuts the file back to its last whole text
  // and answers false.
  auto writeRun = [&](std::size_t end) -> bool {
    if (end == runFirst) return true;
    lineEnd();
    unsigned long const from = offset(runFirst);
    unsigned long const n = c.ends[end - 1] - from;
    unsigned long const done = os::logFileWrite(fd, c.bytes.data() + from, n, err);
    if (err == 0) {
      size += static_cast<long long>(n);
      runFirst = end;
      return true;
    }
    // The texts that went whole stay; a torn one is cut off again.
    std::size_t whole = runFirst;
    while (whole < end && c.ends[whole] - from <= done) ++whole;
    unsigned long const keep = offset(whole) - from;
    if (regular && keep != done) os::logFileTruncate(fd, size + static_cast<long long>(keep));
    runFirst = whole;
    return false;
  };
  for (std::size_t i = first; i < count; ++i) {
    unsigned long const n = c.ends[i] - offset(i);
    long long const limit = static_cast<long long>(maxFile - (n < maxFile ? n : maxFile));
    long long const pending = static_cast<long long>(offset(i) - offset(runFirst));
    if (!regular || size + pending <= limit) continue;
    if (!writeRun(i)) {
      os::logFileUnlock(fd);
      return runFirst;
    }
    if (size <= limit) continue;
    // Rotate while holding the old file's lock: a process waiting for it
    // finds the path naming another file and reopens it.
    StackText bak;
    bak << name << ".bak";
    int released = -1;
    int const rerr = os::logFileRotate(name, bak.c_str(), released);
    // The replaced backup is let go of off this thread (at a fatal signal
    // at once: no thread is started there).
    if (atFault)
      os::logFileClose(released);
    else
      os::logFileCloseLater(released);
    if (rerr != 0) {
      if (atFault) {
        StackText m;
        m << "rename log file to " << bak.c_str() << " failure: " << os::logFileErrorText(rerr)
          << "\n";
        os::logFileStderr(m.data(), m.size());
      } else {
        console::print(istr("rename log file to " + std::string(bak.c_str()) +
                            " failure: " + getLastErrorMsg(rerr) + "\n"));
      }
    }
    closeLocked(fd);
    kept = -1;
    fd = lockKept(kept, name, size, regular, fresh);
    if (fd < 0) {
      err = -fd;
      return runFirst;
    }
  }
  writeRun(count);
  os::logFileUnlock(fd);
  return runFirst;
}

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
      currSize_(0),
      currSizeDebug_(0),
      maxFileSize_(MAX_FILE_SIZE),
      callback_(nullptr),
      debugCallback_(nullptr),
      callEpoch_(0),
      callsRunning_{{0}, {0}},
      flushTimer_(nullptr),
      idText_(nullptr),
      inited_(false),
      initDone_(false),
      writeThrough_(LoggerRegistry::exited.load()) {
  LoggerRegistry::add(this);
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
      detail::LogGuard<detail::LogMutex> n(o.namesLock_);
      fn = o.filename_;
      fnd = o.filenameDebug_;
    }
    detail::LogGuard<detail::LogMutex> n(namesLock_);
    filename_ = fn;
    filenameDebug_ = fnd;
  }
  maxNumofMsg_.store(o.maxNumofMsg_.load());
  maxCacheSize_.store(o.maxCacheSize_.load());
  maxFileSize_.store(o.maxFileSize_.load());
  st(consoleOn_, ld(o.consoleOn_));
  st(mlcOn_, ld(o.mlcOn_));
  st(asyncWriteOut_, ld(o.asyncWriteOut_));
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
  stopWriter();
  flush();
  LoggerRegistry::remove(this);
  {
    detail::LogGuard<detail::LogMutex> f(fileLock_);
    os::logFileClose(file_.kept);
    os::logFileClose(fileDebug_.kept);
    file_.kept = fileDebug_.kept = -1;
  }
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
void logger::setMaxFileSize(unsigned long n) {
  maxFileSize_.store(n ? n : 1, std::memory_order_relaxed);
}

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
  detail::LogGuard<detail::LogMutex> n(namesLock_);
  filename_ = String(name.data() ? std::string(name.data(), name.size()) : std::string());
  filenameDebug_ = debugNameFor(name);
}

void logger::setNames(String const& main, String const& debug) {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  detail::LogGuard<detail::LogMutex> n(namesLock_);
  filename_ = main;
  filenameDebug_ = debug;
}

String logger::filename() const {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  detail::LogGuard<detail::LogMutex> n(namesLock_);
  return filename_;
}

void logger::debugFilename(istr const& name) {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  detail::LogGuard<detail::LogMutex> n(namesLock_);
  filenameDebug_ = String(name.data() ? std::string(name.data(), name.size()) : std::string());
}

String logger::debugFilename() const {
  detail::LogGuard<detail::LogRecMutex> s(settingsLock_);
  detail::LogGuard<detail::LogMutex> n(namesLock_);
  return filenameDebug_;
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
      reload();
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

void logger::setDebugCallback(LoggerCallback* cb) { replaceCallback(debugCallback_, cb); }

// --- writing -------------------------------------------------------------------

void logger::route(istr const& text, bool debug, bool echo) {
  append(text, debug);
  std::atomic<LoggerCallback*>& slot = debug ? debugCallback_ : callback_;
  if (slot.load(std::memory_order_relaxed)) {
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
  }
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
  detail::LogGuard<detail::LogMutex> lk(cacheLock_);
  TextCache& cache = debug ? cacheDebug_ : cache_;
  unsigned long& currSize = debug ? currSizeDebug_ : currSize_;
  cache.push(text.data(), n);
  // The next two lines of the buffer, a few records ahead: they were last
  // read by the thread that wrote the previous batch to the file.
  std::size_t const ahead = cache.bytes.size() + 256;
  if (ahead + 64 < cache.bytes.capacity()) {
    os::prefetchForWrite(cache.bytes.data() + ahead);
    os::prefetchForWrite(cache.bytes.data() + ahead + 64);
  }
  if (!writeThrough_.load(std::memory_order_relaxed)) {
    if (cache.size() < maxNumofMsg_.load(std::memory_order_relaxed)) {
      currSize += n;
      if (currSize < maxCacheSize_.load(std::memory_order_relaxed)) return;
    }
  }
  currSize = 0;
  flush_i(cache, debug, false);
}

void logger::flush_i(TextCache& cache, bool debug, bool waitForWriter) {
  // After the write at a fatal signal the process is ending: the caches it
  // wrote are left as they were, so a write-out now (the timer's, while the
  // crash handler walks the stack) would write the same records again.
  if (LoggerRegistry::faulted.load()) return;
  FileState& fs = debug ? fileDebug_ : file_;
  String name;
  {
    detail::LogGuard<detail::LogMutex> n(namesLock_);
    name = debug ? filenameDebug_ : filename_;
  }
  if (cache.empty()) {
    if (waitForWriter) {
      // Texts appended before this call may be on their way to the file in
      // another thread's write-out, or kept from a failed one: wait for the
      // write-out and retry the kept texts.
      cacheLock_.unlock();
      {
        detail::LogGuard<detail::LogMutex> file(fileLock_);
        writeHanded();
        if (!fs.unwritten.empty() && !name.empty()) writeOut(fs, TextCache(), name);
      }
      cacheLock_.lock();
    }
    return;
  }
  int const which = debug ? 1 : 0;
  if (name.empty()) {
    // Nowhere to write yet: the texts stay until a name is set, bounded to
    // the newest MAX_FILE_SIZE bytes so that a logger without file cannot
    // grow without limit.  The bound is applied once the cache has grown a
    // quarter beyond it, so that dropping the oldest texts (a move of the
    // rest) costs a flat amount per byte appended, not a move per text.
    waitedForName_[which] = true;
    if (cache.bytes.size() > MAX_FILE_SIZE + MAX_FILE_SIZE / 4) {
      unsigned long const before = static_cast<unsigned long>(cache.bytes.size());
      std::size_t const k = cache.bound(MAX_FILE_SIZE);
      tellDropped(debug, k, before - static_cast<unsigned long>(cache.bytes.size()));
    }
    if (debug) tellNoDebugName();
    return;
  }
  if (waitedForName_[which]) {
    // The first write-out after the name came: the newest MAX_FILE_SIZE
    // bytes of what waited.
    waitedForName_[which] = false;
    unsigned long const before = static_cast<unsigned long>(cache.bytes.size());
    if (std::size_t const k = cache.bound(MAX_FILE_SIZE))
      tellDropped(debug, k, before - static_cast<unsigned long>(cache.bytes.size()));
  }
  TextCache batch;
  std::swap(batch, cache);
  // Every full cache joins the handed batches, which whoever holds the file
  // lock writes in the order they came: the logger's write-out thread when
  // it runs (the appending thread goes on at once), else this thread.
  // flush, a backlog beyond kMaxHandedBytes and a logger without its thread
  // write here and now, and so wait for the disk as before.
  bool self = waitForWriter || !writerUsable();
  bool wake = false;
  {
    detail::LogGuard<detail::LogMutex> h(handLock_);
    // The cache goes on in the buffers of a batch already written (no
    // allocation per batch, and no buffer freed on the writer's thread
    // that was allocated on this one).  Without one, new buffers are sized
    // for a batch like this one.  A buffer is never reserved up to another
    // one's capacity: the C++ library rounds a reserve between one and two
    // times the old capacity up to twice it, so two buffers traded back and
    // forth would double each other batch after batch; a reserve from
    // empty is exact.
    if (!spares_.empty()) {
      std::swap(cache, spares_.back());
      spares_.pop_back();
    } else {
      cache.bytes.reserve(batch.bytes.size());
      cache.ends.reserve(batch.ends.size());
    }
    handedBytes_ += static_cast<unsigned long>(batch.bytes.size());
    handed_.push_back(Handed{std::move(batch), debug, std::move(name)});
    if (handedBytes_ > kMaxHandedBytes) self = true;
    // A writer at work takes this batch before it stops.
    wake = !self && !writing_;
  }
  if (!self) {
    if (wake) self = !wakeWriter();
    if (!self) return;
  }
  // Successive write-outs take the file lock in the order they took the
  // cache lock, so texts reach the file in cache order while other threads
  // append to the (now empty) cache.
  fileLock_.lock();
  cacheLock_.unlock();
  writeHanded();
  fileLock_.unlock();
  cacheLock_.lock();
}

void logger::writeHanded() {
  for (;;) {
    Handed next;
    {
      detail::LogGuard<detail::LogMutex> h(handLock_);
      // After the write at a fatal signal the handed batches are written
      // (and left as they were): writing them again would double them.
      if (handed_.empty() || LoggerRegistry::faulted.load()) {
        writing_ = false;
        return;
      }
      writing_ = true;
      next = std::move(handed_.front());
      handed_.pop_front();
      handedBytes_ -= static_cast<unsigned long>(next.batch.bytes.size());
      // Batches of the same file that follow go in the same write; they
      // are joined below, outside this lock, which every full cache needs.
      while (!handed_.empty() && handed_.front().debug == next.debug &&
             handed_.front().name == next.name) {
        handedBytes_ -= static_cast<unsigned long>(handed_.front().batch.bytes.size());
        joined_.push_back(std::move(handed_.front().batch));
        handed_.pop_front();
      }
    }
    for (TextCache const& j : joined_) next.batch.appendFrom(j, 0);
    writeOut(next.debug ? fileDebug_ : file_, next.batch, next.name);
    // What could not be written is kept by writeOut: the buffers serve the
    // next caches, up to kMaxSpares of them (the rest are freed here, after
    // the lock).
    next.batch.bytes.clear();
    next.batch.ends.clear();
    joined_.push_back(std::move(next.batch));
    {
      detail::LogGuard<detail::LogMutex> h(handLock_);
      for (TextCache& j : joined_) {
        if (spares_.size() >= kMaxSpares) break;
        j.bytes.clear();
        j.ends.clear();
        spares_.push_back(std::move(j));
      }
    }
    joined_.clear();
  }
}

// --- the write-out thread ----------------------------------------------------------

// One per logger, started by the first full cache and ended by the
// destructor: it writes every handed batch under the file lock.  After a
// write it lingers a little (kLingerMicros) for the next batch before it
// sleeps: while records keep coming the next cache fills within that time,
// and waking a sleeping thread costs the appending thread a system call and
// the wake-up of another processor per batch.
struct logger::Writer {
  detail::LogMutex lock;
  std::condition_variable_any wakeUp;
  // A batch was handed since the writer last looked (set by the appending
  // thread, taken by the writer).
  std::atomic<bool> pending{false};
  // The writer sleeps (or is about to): a hand-over must wake it.
  std::atomic<bool> sleeping{false};
  bool stop ZEK_GUARDED_BY(lock) = false;
  // The process that started it: a child made by fork() has no such thread.
  unsigned int pid = 0;
  std::thread thread;
};

namespace {
constexpr int kLingerMicros = 200;
}  // namespace

bool logger::writerUsable() const {
  if (!asyncWriteOut_.load(std::memory_order_relaxed) ||
      writeThrough_.load(std::memory_order_relaxed) || noWriter_.load(std::memory_order_relaxed) ||
      LoggerRegistry::exited.load(std::memory_order_relaxed))
    return false;
  Writer const* w = writer_;
  return !w || w->pid == os::processId();
}

bool logger::wakeWriter() {
  Writer* w = writer_;
  if (!w) {
    w = new (std::nothrow) Writer;
    if (!w) return false;
    w->pid = os::processId();
    try {
      w->thread = std::thread([this, w] { writerLoop(*w); });
    } catch (...) {
      delete w;
      noWriter_.store(true);
      return false;
    }
    writer_ = w;
  }
  // The writer marks itself sleeping before it looks at pending for the
  // last time, and this thread sets pending before it looks at sleeping:
  // one of the two sees the other (both sequentially consistent).
  w->pending.store(true);
  if (w->sleeping.load()) {
    { detail::LogGuard<detail::LogMutex> g(w->lock); }
    w->wakeUp.notify_one();
  }
  return true;
}

void logger::writerLoop(Writer& w) {
  for (;;) {
    if (!w.pending.load(std::memory_order_acquire)) {
      // Within the process's spin budget only: on a machine with few
      // processors the appending threads need them more.
      if (os::spinSlotTake()) {
        auto const until =
            std::chrono::steady_clock::now() + std::chrono::microseconds(kLingerMicros);
        for (int i = 1; !w.pending.load(std::memory_order_acquire); ++i) {
          os::cpuRelax();
          if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
        }
        os::spinSlotGive();
      }
    }
    bool stop;
    {
      detail::LogGuard<detail::LogMutex> g(w.lock);
      w.sleeping.store(true);
      while (!w.pending.load() && !w.stop) w.wakeUp.wait(w.lock);
      w.sleeping.store(false);
      stop = w.stop;
    }
    if (stop) return;
    w.pending.store(false);
    detail::LogGuard<detail::LogMutex> file(fileLock_);
    writeHanded();
  }
}

void logger::stopWriter() {
  noWriter_.store(true);
  Writer* w;
  {
    detail::LogGuard<detail::LogMutex> c(cacheLock_);
    w = writer_;
    writer_ = nullptr;
  }
  if (!w) return;
  if (w->pid != os::processId()) {
    // Made by the parent of this forked process: the thread is not here.
    w->thread.detach();
    return;
  }
  {
    detail::LogGuard<detail::LogMutex> g(w->lock);
    w->stop = true;
  }
  w->pending.store(true);
  w->wakeUp.notify_one();
  w->thread.join();
  delete w;
}

void logger::writeOut(FileState& fs, TextCache const& batch, String const& name) {
  unsigned long const maxFile = maxFileSize_.load(std::memory_order_relaxed);
  int err = 0;
  if (fs.keptName != name) {
    os::logFileClose(fs.kept);
    fs.kept = -1;
    fs.keptName = name;
  }
  if (!fs.unwritten.empty()) {
    std::size_t const done =
        writeTexts(fs.unwritten, 0, name.c_str(), maxFile, fs.kept, err, false);
    fs.unwritten.dropFront(done);
    if (err != 0) {
      fs.unwritten.appendFrom(batch, 0);
      fs.dropped += fs.unwritten.bound(MAX_FILE_SIZE);
      if (!fs.failing) report(true, name, err, 0);
      fs.failing = true;
      return;
    }
  }
  std::size_t const done = writeTexts(batch, 0, name.c_str(), maxFile, fs.kept, err, false);
  if (err != 0) {
    fs.unwritten.appendFrom(batch, done);
    fs.dropped += fs.unwritten.bound(MAX_FILE_SIZE);
    if (!fs.failing) report(true, name, err, 0);
    fs.failing = true;
    return;
  }
  if (fs.failing) {
    report(false, name, 0, fs.dropped);
    fs.failing = false;
    fs.dropped = 0;
  }
}

void logger::tellDropped(bool debug, std::size_t texts, unsigned long bytes) {
  if (texts == 0 || toldDropped_[debug ? 1 : 0].exchange(true)) return;
  StackText m;
  m << "zek logger [";
  if (std::string const* id = idText_.load(std::memory_order_acquire)) m << id->c_str();
  m << "]: no " << (debug ? "debug " : "") << "file name: the " << (debug ? "debug" : "main")
    << " cache keeps its newest 10 MiB and dropped " << static_cast<unsigned long>(texts)
    << " records (" << bytes << " bytes); "
    << (debug ? "name a debug file (debugFilename, filenameDebug) or set useDebugLogfile(0) to "
                "write debug records to the main file"
              : "set a file name (filename) to write them")
    << "; this is told once\n";
  os::logFileStderr(m.data(), m.size());
}

void logger::tellNoDebugName() {
  if (toldNoDebugName_.load(std::memory_order_relaxed)) return;
  String main;
  {
    detail::LogGuard<detail::LogMutex> n(namesLock_);
    if (filename_.empty() || !filenameDebug_.empty()) return;
    main = filename_;
  }
  if (!ld(useDebugLogfile_) || toldNoDebugName_.exchange(true)) return;
  StackText m;
  m << "zek logger [";
  if (std::string const* id = idText_.load(std::memory_order_acquire)) m << id->c_str();
  m << "]: debug records are kept in memory: the main file is " << main.c_str()
    << " but no debug file is named (debugFilename, filenameDebug) and useDebugLogfile is on; "
       "name one, or set useDebugLogfile(0) to write them to the main file\n";
  os::logFileStderr(m.data(), m.size());
}

void logger::report(bool failing, String const& name, int err, unsigned long dropped) const {
  StackText m;
  m << "zek logger [";
  if (std::string const* id = idText_.load(std::memory_order_acquire)) m << id->c_str();
  m << "]: ";
  if (failing) {
    m << "cannot write " << name.c_str() << ": " << os::logFileErrorText(err)
      << "; its records are kept and written when writing works again\n";
  } else {
    m << "writing " << name.c_str() << " again";
    if (dropped) m << " (" << dropped << " records dropped while it failed)";
    m << "\n";
  }
  os::logFileStderr(m.data(), m.size());
}

void logger::flush() {
  detail::LogGuard<detail::LogMutex> lk(cacheLock_);
  flush_i(cache_, false, true);
  currSize_ = 0;
  flush_i(cacheDebug_, true, true);
  currSizeDebug_ = 0;
}

void logger::onTimer(void*) { flush(); }

void logger::close() {
  stopTimer();
  stopWriter();
  flush();
}

namespace {
// Takes m within waitMs; false when the calling thread holds it already or
// it stays held.
bool takeWithin(detail::LogMutex& m, int waitMs) ZEK_TRY_ACQUIRE(true, m) {
  if (m.heldByMe()) return false;
  for (int i = 0; i <= waitMs; ++i) {
    if (m.try_lock()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
}  // namespace

void logger::writeFinal(int waitMs, bool atFault) {
  // The same lock order as a write-out: cache, then file (a write-out in
  // progress on another thread ends first), then names.  The locks are
  // given back so that a normal exit goes on.
  auto const inUse = [this] {
    StackText m;
    m << "zek logger [";
    if (std::string const* id = idText_.load(std::memory_order_acquire)) m << id->c_str();
    m << "]: its cached records could not be written (the logger is in use)\n";
    os::logFileStderr(m.data(), m.size());
  };
  if (!takeWithin(cacheLock_, waitMs)) {
    inUse();
    return;
  }
  if (!takeWithin(fileLock_, waitMs)) {
    cacheLock_.unlock();
    inUse();
    return;
  }
  // Holding the file lock means no write-out is running: every text is in
  // the caches, in the handed batches (a write-out thread that has not
  // taken them yet) or in the kept texts.
  if (!takeWithin(namesLock_, waitMs)) {
    fileLock_.unlock();
    cacheLock_.unlock();
    inUse();
    return;
  }
  if (!takeWithin(handLock_, waitMs)) {
    namesLock_.unlock();
    fileLock_.unlock();
    cacheLock_.unlock();
    inUse();
    return;
  }
  unsigned long const maxFile = maxFileSize_.load(std::memory_order_relaxed);
  struct Part {
    FileState& fs;
    TextCache& cache;
    unsigned long& currSize;
    String const& name;
    bool debug;
  } parts[2] = {{file_, cache_, currSize_, filename_, false},
                {fileDebug_, cacheDebug_, currSizeDebug_, filenameDebug_, true}};
  for (Part& p : parts) {
    int err = 0;
    // The texts this last write could not write: reported below (nothing
    // comes after it).
    unsigned long lostTexts = 0, lostBytes = 0;
    auto const lose = [&](TextCache const& c, std::size_t done) {
      if (done >= c.ends.size()) return;
      lostTexts += static_cast<unsigned long>(c.ends.size() - done);
      lostBytes += static_cast<unsigned long>(c.bytes.size()) - (done ? c.ends[done - 1] : 0);
    };
    // The kept descriptor serves when it is of this name; a fresh one is
    // closed again (nothing here may allocate the name's copy).
    int fresh = -1;
    int& fd = p.fs.keptName == p.name ? p.fs.kept : fresh;
    if (!p.name.empty()) {
      std::size_t const done =
          writeTexts(p.fs.unwritten, 0, p.name.c_str(), maxFile, fd, err, atFault);
      if (err != 0) lose(p.fs.unwritten, done);
      if (!atFault) p.fs.unwritten.dropFront(done);
    }
    // The handed batches, oldest first, each to the name it was handed
    // with.
    for (Handed& h : handed_) {
      if (h.debug != p.debug) continue;
      if (err != 0) {
        lose(h.batch, 0);
        continue;
      }
      int other = -1;
      int& hfd = h.name == p.fs.keptName ? p.fs.kept : (h.name == p.name ? fd : other);
      std::size_t const done = writeTexts(h.batch, 0, h.name.c_str(), maxFile, hfd, err, atFault);
      if (err != 0) lose(h.batch, done);
      // At exit what went leaves the batch (an emptied batch leaves the
      // queue below).
      if (!atFault) h.batch.dropFront(done);
      os::logFileClose(other);
    }
    if (!p.name.empty()) {
      std::size_t done = 0;
      if (err == 0) done = writeTexts(p.cache, 0, p.name.c_str(), maxFile, fd, err, atFault);
      if (err != 0) lose(p.cache, done);
      // At a fatal signal nothing is changed (no allocation); at exit the
      // written texts leave the cache so that a later write-out does not
      // write them again.
      if (!atFault) {
        p.cache.dropFront(done);
        p.currSize = 0;
      }
    }
    if (err != 0 && !p.fs.failing) report(true, p.name, err, 0);
    if (lostTexts > 0) {
      StackText m;
      m << "zek logger [";
      if (std::string const* id = idText_.load(std::memory_order_acquire)) m << id->c_str();
      m << "]: " << lostTexts << " records (" << lostBytes << " bytes) could not be written to "
        << p.name.c_str() << (atFault ? " at the fatal signal: " : " at exit: ")
        << os::logFileErrorText(err) << "\n";
      os::logFileStderr(m.data(), m.size());
    }
    os::logFileClose(fresh);
  }
  if (!atFault) {
    // Written batches leave the queue; what failed stays, in order, for a
    // later write-out.
    handed_.erase(std::remove_if(handed_.begin(), handed_.end(),
                                 [](Handed const& h) { return h.batch.empty(); }),
                  handed_.end());
    unsigned long left = 0;
    for (Handed const& h : handed_) left += static_cast<unsigned long>(h.batch.bytes.size());
    handedBytes_ = left;
  }
  handLock_.unlock();
  namesLock_.unlock();
  fileLock_.unlock();
  cacheLock_.unlock();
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
  detail::LogGuard<detail::LogMutex> c(cacheLock_);
  String fn, fnd;
  {
    detail::LogGuard<detail::LogMutex> n(namesLock_);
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
  d.field("currSizeDebug_", currSizeDebug_).field("id_", id_).field("inited_", ld(inited_));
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
