// The write-out machinery of a logger: caches, files, rotation, the
// write-out thread and the last write.  See log_writer.h.
#include "log_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "../os/cpu_hint.h"
#include "../os/log_file_os.h"
#include "../os/log_file_tail.h"
#include "log_registry.h"
#include "zek/log/console.h"
#include "zek/log/dumper.h"
#include "zek/os/thread_os.h"
#include "zek/util/util_func.h"

namespace zek {

namespace {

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

void logger::Impl::TextCache::dropFront(std::size_t k) {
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

void logger::Impl::TextCache::appendFrom(TextCache const& o, std::size_t first) {
  if (first >= o.ends.size()) return;
  unsigned long const b = first ? o.ends[first - 1] : 0;
  unsigned long const base = static_cast<unsigned long>(bytes.size());
  bytes.append(o.bytes, b, o.ends.back() - b);
  for (std::size_t i = first; i < o.ends.size(); ++i) ends.push_back(o.ends[i] - b + base);
}

std::size_t logger::Impl::TextCache::bound(unsigned long maxBytes) {
  std::size_t k = 0;  // texts to drop, oldest first
  auto kept = [this](std::size_t dropped) {
    return bytes.size() - (dropped ? ends[dropped - 1] : 0);
  };
  while (k + 1 < ends.size() && kept(k) > maxBytes) ++k;
  dropFront(k);
  return k;
}

std::size_t logger::Impl::writeTexts(TextCache const& c, std::size_t first, char const* name,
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
  // A rotation that failed (or is held back after a failure) lets the file
  // grow for the rest of this write.
  bool grow = false;
  for (std::size_t i = first; i < count; ++i) {
    unsigned long const n = c.ends[i] - offset(i);
    long long const limit = static_cast<long long>(maxFile - (n < maxFile ? n : maxFile));
    long long const pending = static_cast<long long>(offset(i) - offset(runFirst));
    if (!regular || grow || size + pending <= limit) continue;
    if (!writeRun(i)) {
      os::logFileUnlock(fd);
      return runFirst;
    }
    if (size <= limit) continue;
    // Rotate while holding the old file's lock: a process waiting for it
    // finds the path naming another file and reopens it.
    // With more than one backup the older ones move up first (".k" to
    // ".k+1", dropping the last), under the same lock, so that a process
    // rotating after this one finds them in place.
    unsigned const backups = backups_.load(std::memory_order_relaxed);
    StackText bak;
    if (backups > 1) {
      int dropped = -1;
      os::logFileShiftBackups(name, backups, dropped);
      if (atFault)
        os::logFileClose(dropped);
      else
        os::logFileCloseLater(dropped);
      bak << name << ".1";
    } else {
      bak << name << ".bak";
    }
    int released = -1;
    int const rerr = os::logFileRotateReported(name, bak.c_str(), released);
    // The replaced backup is let go of off this thread (at a fatal signal
    // at once: no thread is started there).
    if (atFault)
      os::logFileClose(released);
    else
      os::logFileCloseLater(released);
    if (rerr != 0) {
      // Told once on standard error by the rotation itself.
      grow = true;
      continue;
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

void logger::Impl::append(istr const& text, bool debug) {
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
  if (!owner_.writeThrough_.load(std::memory_order_relaxed)) {
    if (cache.size() < owner_.maxNumofMsg_.load(std::memory_order_relaxed)) {
      currSize += n;
      if (currSize < owner_.maxCacheSize_.load(std::memory_order_relaxed)) return;
    }
  }
  currSize = 0;
  flush_i(cache, debug, false);
}

void logger::Impl::flush() {
  detail::LogGuard<detail::LogMutex> lk(cacheLock_);
  flush_i(cache_, false, true);
  currSize_ = 0;
  flush_i(cacheDebug_, true, true);
  currSizeDebug_ = 0;
}

void logger::Impl::flush_i(TextCache& cache, bool debug, bool waitForWriter) {
  // After the write at a fatal signal the process is ending: the caches it
  // wrote are left as they were, so a write-out now (the timer's, while the
  // crash handler walks the stack) would write the same records again.
  if (detail::processFaulted()) return;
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

void logger::Impl::writeHanded() {
  for (;;) {
    Handed next;
    {
      detail::LogGuard<detail::LogMutex> h(handLock_);
      // After the write at a fatal signal the handed batches are written
      // (and left as they were): writing them again would double them.
      if (handed_.empty() || detail::processFaulted()) {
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
struct logger::Impl::Writer {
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

bool logger::Impl::writerUsable() const {
  if (!owner_.asyncWriteOut_.load(std::memory_order_relaxed) ||
      owner_.writeThrough_.load(std::memory_order_relaxed) ||
      noWriter_.load(std::memory_order_relaxed) || detail::processExited())
    return false;
  Writer const* w = writer_;
  return !w || w->pid == os::processId();
}

bool logger::Impl::wakeWriter() {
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

void logger::Impl::writerLoop(Writer& w) {
  // A stack overflow or fault on this thread still reaches the fatal-signal
  // write (every thread that holds a logger's texts needs its own stack).
  os::ensureAltSignalStack();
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

void logger::Impl::stopWriter() {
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

void logger::Impl::writeOut(FileState& fs, TextCache const& batch, String const& name) {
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

void logger::Impl::tellDropped(bool debug, std::size_t texts, unsigned long bytes) {
  if (texts == 0 || toldDropped_[debug ? 1 : 0].exchange(true)) return;
  StackText m;
  m << "zek logger [";
  if (std::string const* id = owner_.idText_.load(std::memory_order_acquire)) m << id->c_str();
  m << "]: no " << (debug ? "debug " : "") << "file name: the " << (debug ? "debug" : "main")
    << " cache keeps its newest 10 MiB and dropped " << static_cast<unsigned long>(texts)
    << " records (" << bytes << " bytes); "
    << (debug ? "name a debug file (debugFilename, filenameDebug) or set useDebugLogfile(0) to "
                "write debug records to the main file"
              : "set a file name (filename) to write them")
    << "; this is told once\n";
  os::logFileStderr(m.data(), m.size());
}

void logger::Impl::tellNoDebugName() {
  if (toldNoDebugName_.load(std::memory_order_relaxed)) return;
  String main;
  {
    detail::LogGuard<detail::LogMutex> n(namesLock_);
    if (filename_.empty() || !filenameDebug_.empty()) return;
    main = filename_;
  }
  if (!ld(owner_.useDebugLogfile_) || toldNoDebugName_.exchange(true)) return;
  StackText m;
  m << "zek logger [";
  if (std::string const* id = owner_.idText_.load(std::memory_order_acquire)) m << id->c_str();
  m << "]: debug records are kept in memory: the main file is " << main.c_str()
    << " but no debug file is named (debugFilename, filenameDebug) and useDebugLogfile is on; "
       "name one, or set useDebugLogfile(0) to write them to the main file\n";
  os::logFileStderr(m.data(), m.size());
}

void logger::Impl::report(bool failing, String const& name, int err, unsigned long dropped) const {
  StackText m;
  m << "zek logger [";
  if (std::string const* id = owner_.idText_.load(std::memory_order_acquire)) m << id->c_str();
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

void logger::Impl::writeFinal(int waitMs, bool atFault) {
  // The same lock order as a write-out: cache, then file (a write-out in
  // progress on another thread ends first), then names.  The locks are
  // given back so that a normal exit goes on.
  auto const inUse = [this] {
    StackText m;
    m << "zek logger [";
    if (std::string const* id = owner_.idText_.load(std::memory_order_acquire)) m << id->c_str();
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
    // Whether this write tries the texts an earlier write-out failed on.
    bool const retried = !p.name.empty() && !p.fs.unwritten.empty();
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
    // The texts dropped from the kept ones while the file failed are told
    // with the recovery; when none comes, this last write tells them (else
    // the count below would pass for the whole loss).
    unsigned long const droppedBefore = p.fs.failing ? p.fs.dropped : 0;
    if (lostTexts > 0 || (err != 0 && droppedBefore > 0)) {
      StackText m;
      m << "zek logger [";
      if (std::string const* id = owner_.idText_.load(std::memory_order_acquire)) m << id->c_str();
      m << "]: " << lostTexts << " records (" << lostBytes << " bytes) could not be written to "
        << p.name.c_str() << (atFault ? " at the fatal signal: " : " at exit: ")
        << os::logFileErrorText(err);
      if (droppedBefore > 0)
        m << "; " << droppedBefore << " older records were dropped while it failed";
      m << "\n";
      os::logFileStderr(m.data(), m.size());
    } else if (err == 0 && p.fs.failing && retried) {
      // The last write wrote what the earlier ones failed on.
      report(false, p.name, 0, droppedBefore);
      p.fs.failing = false;
      p.fs.dropped = 0;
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

void logger::Impl::dumpTexts(dumper& d, char const* label, TextCache const& c) {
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

}  // namespace zek
