// The write-out machinery of one logger (private to the logger): its two
// caches, the file of each, rotation, the write-out thread of asyncWriteOut
// and the last write of the process.  The public zek::logger keeps the
// switches, the routing of texts, the callbacks and its dump; this part
// holds everything that decides when and how texts reach a file, so that it
// can change without changing the logger's layout.
//
// Lock order: the logger's settings lock -> cache lock -> file lock ->
// names lock.  The names lock is a leaf that guards the two file names for
// the write-out, which runs under the cache lock and so must not take the
// settings lock.  The hand-over lock is a leaf too, taken under the cache
// lock or under the file lock alone.
//
// The file work goes through the plain system calls of zek/os/log_file_os.h
// and allocates nothing between the open and the close, so that the same
// writer serves the write at a fatal signal.
#ifndef ZEK_SRC_LOG_LOG_WRITER_H
#define ZEK_SRC_LOG_LOG_WRITER_H

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "zek/log/log_lock.h"
#include "zek/log/logger.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

struct logger::Impl {
  explicit Impl(logger& owner) : owner_(owner) {}
  Impl(Impl const&) = delete;
  Impl& operator=(Impl const&) = delete;

  // The pending texts of one file, back to back in one buffer, so that a
  // text costs one copy and no allocation of its own; ends holds the end
  // offset of each text.  Dumped as a list of texts.
  struct TextCache {
    std::string bytes;
    std::vector<unsigned long> ends;
    unsigned long size() const { return static_cast<unsigned long>(ends.size()); }
    bool empty() const { return ends.empty(); }
    void push(char const* p, unsigned long n) {
      bytes.append(p, n);
      ends.push_back(static_cast<unsigned long>(bytes.size()));
    }
    istr text(std::size_t i) const {
      unsigned long const b = i ? ends[i - 1] : 0;
      return istr(bytes.data() + b, ends[i] - b);
    }
    // Removes the oldest k texts.
    void dropFront(std::size_t k);
    // Appends the texts of o from index first on.
    void appendFrom(TextCache const& o, std::size_t first);
    // Keeps the newest texts within maxBytes (at least the newest one);
    // answers how many were dropped.
    std::size_t bound(unsigned long maxBytes);
  };

  // The write-out state of one file, kept under the file lock: the texts a
  // failed write-out could not write (written first by the next one) and
  // whether a failure has been reported.
  struct FileState {
    TextCache unwritten;
    bool failing = false;
    unsigned long dropped = 0;
    // The file stays open between write-outs (each one checks that the
    // name still names it); keptName is the name it was opened by.
    int kept = -1;
    String keptName;
    FileState() = default;
    // A copy (logger copies) opens the file itself.
    FileState(FileState const& o)
        : unwritten(o.unwritten), failing(o.failing), dropped(o.dropped) {}
    FileState& operator=(FileState const&) = delete;
  };

  // A full cache handed to the thread writing the files, with the name it
  // goes to.
  struct Handed {
    TextCache batch;
    bool debug = false;
    String name;
  };

  // Appends a text to the main or debug cache and writes the cache out when
  // it is full.
  void append(istr const& text, bool debug);
  // Writes both caches to their files and resets both byte counts; returns
  // when every text appended before the call has been written.
  void flush();
  // Writes cache to its file; called with the cache lock held, which it
  // releases while the file is written (the file lock keeps write-outs in
  // order).  waitForWriter: an empty cache still waits for a write-out in
  // progress and retries texts an earlier one could not write (flush's
  // promise).
  void flush_i(TextCache& cache, bool debug, bool waitForWriter) ZEK_REQUIRES(cacheLock_);
  // Under the file lock: writes the handed batches, oldest first, until
  // none is left, and ends the writer's turn.
  void writeHanded() ZEK_REQUIRES(fileLock_);
  // The write-out thread (asyncWriteOut): whether full caches may be handed
  // to it; wakes it (starting it first), false when it cannot be started;
  // its loop; and its end (close, destructor).
  struct Writer;
  bool writerUsable() const ZEK_REQUIRES(cacheLock_);
  bool wakeWriter() ZEK_REQUIRES(cacheLock_);
  void writerLoop(Writer& w);
  void stopWriter();
  // Under the file lock: writes the texts kept from a failed write-out, then
  // batch, to name; keeps what could not be written and reports a failure
  // and the recovery once each.
  void writeOut(FileState& fs, TextCache const& batch, String const& name) ZEK_REQUIRES(fileLock_);
  // Writes texts [first, end) of c to name, rotating before a text would
  // pass maxFile; answers the index of the first text not written whole and
  // sets err (0 when all went).  kept is the descriptor kept open between
  // write-outs (-1: none; opened and set here).  Allocates nothing (also
  // used by the write at a fatal signal, where atFault sends the rotation's
  // failure to standard error instead of the console).
  // (A member, not static: the rotation reads backups_.)
  std::size_t writeTexts(TextCache const& c, std::size_t first, char const* name,
                         unsigned long maxFile, int& kept, int& err, bool atFault);
  static void dumpTexts(dumper& d, char const* label, TextCache const& c);
  // The last write of the process (fatal signal or exit): both caches and
  // the kept texts, without allocation; waits at most waitMs for a lock held
  // by another thread and skips a lock the calling thread holds.
  void writeFinal(int waitMs, bool atFault) ZEK_NO_THREAD_SAFETY_ANALYSIS;
  void report(bool failing, String const& name, int err, unsigned long dropped) const;
  // Once per cache on standard error: texts dropped while there is no file
  // name (texts records, bytes bytes).  Once per logger: debug texts kept
  // because only the main file is named.
  void tellDropped(bool debug, std::size_t texts, unsigned long bytes);
  void tellNoDebugName();

  logger& owner_;
  mutable detail::LogMutex cacheLock_;
  // Orders the file writes of successive write-outs; taken under the cache
  // lock, kept while the cache lock is released for the file work.
  detail::LogMutex fileLock_;
  // Leaf lock of the two file names, for the write-out, which runs under the
  // cache lock and so must not take the settings lock.
  mutable detail::LogMutex namesLock_;
  // Leaf lock of the handed batches and the writer's turn; taken under the
  // cache lock (to hand over) or under the file lock (to take over), never
  // with another lock after it.
  detail::LogMutex handLock_;

  String filename_ ZEK_GUARDED_BY(namesLock_);
  String filenameDebug_ ZEK_GUARDED_BY(namesLock_);
  std::atomic<unsigned long> maxFileSize_{MAX_FILE_SIZE};
  // Backups a rotation keeps (logger::backupCount): 1 is name + ".bak".
  std::atomic<unsigned> backups_{1};
  TextCache cache_ ZEK_GUARDED_BY(cacheLock_);
  unsigned long currSize_ ZEK_GUARDED_BY(cacheLock_) = 0;
  TextCache cacheDebug_ ZEK_GUARDED_BY(cacheLock_);
  unsigned long currSizeDebug_ ZEK_GUARDED_BY(cacheLock_) = 0;
  FileState file_ ZEK_GUARDED_BY(fileLock_);
  FileState fileDebug_ ZEK_GUARDED_BY(fileLock_);
  // A cache (main, debug) kept texts while its file had no name.
  bool waitedForName_[2] ZEK_GUARDED_BY(cacheLock_) = {false, false};
  std::atomic<bool> toldDropped_[2] = {{false}, {false}};
  std::atomic<bool> toldNoDebugName_{false};
  static constexpr unsigned long kMaxHandedBytes = 0x100000UL;
  std::deque<Handed> handed_ ZEK_GUARDED_BY(handLock_);
  unsigned long handedBytes_ ZEK_GUARDED_BY(handLock_) = 0;
  // The buffers of written batches, for the next caches that fill (empty,
  // with their capacity): enough for the caches filled while one write-out
  // runs.
  static constexpr std::size_t kMaxSpares = 4;
  std::vector<TextCache> spares_ ZEK_GUARDED_BY(handLock_);
  // The batches of one write-out joined to the first one (the write-out's
  // own, reused).
  std::vector<TextCache> joined_ ZEK_GUARDED_BY(fileLock_);
  // A thread holds the file lock for a write-out and takes handed batches.
  bool writing_ ZEK_GUARDED_BY(handLock_) = false;
  // The write-out thread, started by the first full cache (null: none yet).
  Writer* writer_ ZEK_GUARDED_BY(cacheLock_) = nullptr;
  // No write-out thread is started any more (the logger is going, or one
  // could not be started): full caches are written by the appending thread.
  std::atomic<bool> noWriter_{false};
};

}  // namespace zek

#endif  // ZEK_SRC_LOG_LOG_WRITER_H
