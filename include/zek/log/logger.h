// zek/log/logger.h - zek::logger, the library's cached, rotating log writer.
//
// A process has any number of named loggers, reached through
// logger_factory::instance(name) (zek/log/log_factory.h); the library writes
// to "ZEK".  A logger holds:
//   - on/off switches that callers test before they build a debug record
//     (cheap reads, no lock; a reader may see a change late);
//   - two caches of finished texts, one for the main file and one for the
//     debug file, written out when a cache holds maxNumofMsg texts or
//     maxCacheSize bytes, on flush(), after every information or framed
//     record, and once a second from the write-out timer;
//   - the two file names (the debug name follows the main one: "app.log" ->
//     "app.debug.log", "app" -> "app.debug");
//   - optional console echo and callbacks that see every text;
//   - a level threshold (minLevel) for the information, notice, warning and
//     error records, and sinks beside the files (zek/log/log_sink.h): the
//     library's standard error, system log and journal sinks and sinks of
//     the application, which receive each record with its level and site.
// Before a text is appended to a file that would pass 10 MiB (maxFileSize)
// the file is renamed to name + ".bak" (one backup generation) and started
// again; with backupCount(n), n > 1, the backups are name + ".1" (the
// newest) ... name + ".n".
//
// Records are built by the log-call functions (zek/log/log_call.h) and by the
// report macros (zek/log/report.h); a text handed to write* is one finished
// record, line end included.
//
// Locks: the cache lock guards both caches and their byte counts; the
// settings lock guards file names, id, category maps, callbacks, codec, dump
// and copying.  Texts are appended whole under the cache lock, so texts of
// different threads never mix and reach the file in the order they were
// appended.  Callbacks and the console are called with no lock held.
// A cache that reaches its count or byte limit is written out by the thread
// whose text filled it, before that write returns (the file lock keeps
// successive write-outs in cache order while other threads append to the
// emptied cache).  With asyncWriteOut(true) a full cache is instead handed
// to the logger's write-out thread (started by the first full cache, ended
// by close or the destructor), which writes the handed batches in the order
// they filled, so appending threads do not wait for the disk; flush() still
// writes them on the calling thread.  At most kMaxHandedBytes wait that way;
// beyond that, after the exit write and in a forked child the appending
// thread writes them itself.  The last write at a fatal signal or at exit
// writes the handed batches too (docs/log-records.md, "Asynchronous
// write-out").
//
// Write-outs (docs/log-records.md, "Write-out rules"): every write is
// checked; a failed or short write leaves the file ending at a whole record,
// the texts not written are kept (the newest 10 MiB) and written first by
// the next write-out, and the failure and the recovery are each reported
// once on standard error.  A missing directory of the file is created.
// Processes that share a file take its advisory lock around the size check,
// the rotation and the writes, and a write-out that finds the file renamed
// away under it reopens the name, so no backup is overwritten by a stale
// measurement.
//
// Records that survive: the caches of every logger are written at a fatal
// signal (also without the crash handler), at abort() and at exit() without
// close(); after the exit write every logger writes each text at once.
//
// Never throws for bad input or a missing file.
#ifndef ZEK_LOG_LOGGER_H
#define ZEK_LOG_LOGGER_H

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zek/base/export.h"
#include "zek/base/scalar.h"
#include "zek/log/log_lock.h"
#include "zek/log/log_sink.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;
class LoggerCallback;
template <class T>
class Timer_T;
namespace pml {
class stream;
}

class ZEK_API logger {
 public:
  typedef std::map<String, Bit> CategoryMap;

  // Files are rotated before they would pass this size (10 MiB).
  static constexpr unsigned long MAX_FILE_SIZE = 0xA00000UL;

  // Defaults: debugOn, traceOn, traceLogOn, diagLogOn, cmdLogOn, commLogOn,
  // hbLogOn, msgLogOn, consoleOn, mlcOn false; dataLogOn, debugLogOn,
  // appLogOn, useLogfile, useDebugLogfile true; 100 texts / 32768 bytes per
  // cache; no file names; not inited.
  logger();
  // Copies every setting, both maps, file names, caches and byte counts, the
  // callbacks, id and inited (under the source's settings lock).  The copy
  // has no write-out timer.
  logger(logger const& o);
  logger& operator=(logger const& o);
  // Writes out both caches.  Does not stop the write-out timer (close does).
  ~logger();

  // --- switches (no lock) ---------------------------------------------------
  bool debugOn() const { return ld(debugOn_); }
  bool traceOn() const { return ld(debugOn_) && ld(traceOn_); }
  bool dataLogOn() const { return ld(debugOn_) && ld(dataLogOn_); }
  bool debugLogOn() const { return ld(debugOn_) && ld(debugLogOn_); }
  bool traceLogOn() const { return ld(debugOn_) && ld(traceLogOn_); }
  bool diagLogOn() const { return ld(debugOn_) && ld(diagLogOn_); }
  bool cmdLogOn() const { return ld(debugOn_) && ld(cmdLogOn_); }
  bool commLogOn() const { return ld(debugOn_) && ld(commLogOn_); }
  bool hbLogOn() const { return ld(debugOn_) && ld(hbLogOn_); }
  bool appLogOn() const { return ld(debugOn_) && ld(appLogOn_); }
  bool msgLogOn() const { return ld(debugOn_) && ld(msgLogOn_); }
  bool useLogfile() const { return ld(useLogfile_); }
  bool useDebugLogfile() const { return ld(useDebugLogfile_); }
  bool consoleOn() const { return ld(consoleOn_); }
  bool mlcOn() const { return ld(mlcOn_); }

  void debugOn(bool on);
  void traceOn(bool on);
  void appLogOn(bool on);
  void msgLogOn(bool on);
  void useLogfile(bool on);
  void useDebugLogfile(bool on);
  void consoleOn(bool on);
  void mlcOn(bool on);
  void setMaxNumofMsg(unsigned long n);
  void setMaxCacheSize(unsigned long n);
  // The size a file may reach before it is rotated (MAX_FILE_SIZE unless
  // set; 0 is taken as 1).
  void setMaxFileSize(unsigned long n);
  unsigned long maxFileSize() const;
  // Off (the default): a full cache is written by the thread that filled
  // it before its write returns.  On: a full cache is handed to the
  // logger's write-out thread and written moments later, in cache order;
  // flush(), information and framed records still return after the write.
  // Also read from the configuration key "asyncWriteOut".
  void asyncWriteOut(bool on);
  bool asyncWriteOut() const { return ld(asyncWriteOut_); }
  // The backups a rotation keeps (configuration key "backupCount"): 1, the
  // default, keeps name + ".bak"; n > 1 keeps name + ".1" (the newest) to
  // name + ".n", each rotation moving ".k" to ".k+1" and dropping ".n"; 0
  // is taken as 1, more than kMaxBackups as kMaxBackups.
  static constexpr unsigned kMaxBackups = 999;
  void backupCount(unsigned n);
  unsigned backupCount() const;

  // --- levels (no lock) ------------------------------------------------------
  // The lowest level of the information, notice, warning and error records
  // that is written (configuration key "minLevel": "info", the default,
  // writes all of them; "notice", "warning", "error").  A record below it
  // is not built and reaches no file, callback or sink; the ZEK_LOGF_* sites
  // do not evaluate their arguments.  Debug and trace records keep their
  // own switches.  A level below info is taken as info, none as error.
  void minLevel(LogLevel level);
  LogLevel minLevel() const {
    return static_cast<LogLevel>(minLevel_.load(std::memory_order_relaxed));
  }
  // Whether a record of this level (info ... error) is written: one load and
  // a compare.
  bool levelOn(LogLevel level) const {
    return static_cast<unsigned>(level) >= minLevel_.load(std::memory_order_relaxed);
  }

  // --- sinks (zek/log/log_sink.h) ----------------------------------------------
  // The library's sinks, each off by default: standard error ("stderrOn";
  // coloured by level when standard error is a terminal and NO_COLOR is
  // unset or empty), the system log through syslog(3) ("syslogOn"), and the
  // systemd journal ("journalOn": one entry per record, with the fields
  // PRIORITY, ZEK_LEVEL, ZEK_LOGGER, CODE_FILE, CODE_LINE and CODE_FUNC; a
  // build without libsystemd sends those records to the system log).
  // Every record of both caches reaches them.
  void stderrOn(bool on);
  bool stderrOn() const { return (sinkBits_.load(std::memory_order_relaxed) & kStderrSink) != 0; }
  void syslogOn(bool on);
  bool syslogOn() const { return (sinkBits_.load(std::memory_order_relaxed) & kSyslogSink) != 0; }
  void journalOn(bool on);
  bool journalOn() const { return (sinkBits_.load(std::memory_order_relaxed) & kJournalSink) != 0; }
  // A sink of the application (not owned; added once however often it is
  // added).  removeSink waits, as setCallback does, until every call of the
  // sink already running on other threads has returned.
  void addSink(LogSink* sink);
  void removeSink(LogSink* sink);

  // --- named categories (settings lock) -------------------------------------
  // logOn: false while debugOn or appLogOn is off; else the stored switch,
  // false when the name was never set.  logOff: true while debugOn or
  // appLogOn is off; else the negation of the stored switch, false when the
  // name was never set (an unknown name is neither on nor off).
  bool logOn(String const& name) const;
  bool logOff(String const& name) const;
  void logOn(String const& name, bool on);
  // The same on msgLogOn and the message categories.
  bool msgOn(String const& name) const;
  bool msgOff(String const& name) const;
  void msgOn(String const& name, bool on);

  // --- files and identity ----------------------------------------------------
  // Sets the main name and derives the debug name from it.
  void filename(istr const& name);
  String filename() const;
  // Sets the debug name alone.
  void debugFilename(istr const& name);
  String debugFilename() const;
  // Sets the main file (when name is non-null and differs from the current
  // one, deriving the debug name) and writes the opening lines - rules, "log
  // file is ..." or "log file ... changed to ...", version and build time -
  // to the default logger "ZEK".
  void useLogfile(char const* name);
  // Nothing for a null name, else useLogfile(name).
  void open(char const* name);
  std::string id() const;
  // Appends the id to out (the record builders' form: no copy).
  void appendId(std::string& out) const;
  // The id as a view for the record builders: no lock, no copy; it stays
  // valid while the logger lives (a replaced id is kept until then).
  istr idView() const {
    std::string const* p = idText_.load(std::memory_order_acquire);
    return p ? istr(p->data(), p->size()) : istr("", 0);
  }

  // Runs once per logger (later calls return at once, also when two threads
  // call at the same time): reads the configuration file's "log" section,
  // sets the id and starts the once-a-second write-out timer.  A malformed
  // configuration file's error passes through after the id is set and the
  // timer started (the settings stay as they were).
  logger& init(std::string const& name);
  // Re-reads the settings from the configuration file (zek/log/config_file.h)
  // at its default place, or from file.  An empty or disabled file changes
  // nothing.
  void reload();
  void reload(istr const& file);
  // Binds the settings to s under the settings lock, in their fixed order
  // and keys, "asyncWriteOut" after the file keys, then "minLevel",
  // "stderrOn", "syslogOn", "journalOn", "maxFileSize" and "backupCount"
  // (writes all of them into an output stream, reads those present from an
  // input stream).  A "minLevel" that names no level is told on standard
  // error and leaves the level as it was.
  void codec(pml::stream& s);

  // The callbacks are not owned; null removes one.  A callback is called with
  // no lock held.  Replacing or removing one waits until every call of the
  // old one already running on other threads has returned, so the old object
  // may be destroyed as soon as setCallback returns (a callback that itself
  // replaces its logger's callback does not wait for its own call).
  void setCallback(LoggerCallback* cb);
  void setDebugCallback(LoggerCallback* cb);

  // --- writing texts ----------------------------------------------------------
  // Main cache, then the callback.
  void write(istr const& text);
  void write(char const* p, unsigned long n);
  // Debug cache, then the debug callback.
  void writeDebug(istr const& text);
  void writeDebug(char const* p, unsigned long n);
  // Main cache, callback, then the console when consoleOn.
  void writeAndPrint(istr const& text);
  // Debug cache and callback when useDebugLogfile, else main cache and
  // callback; then the console when useLogfile is off and consoleOn is on.
  void writeOrPrint(istr const& text);
  // The same for a record whose level and site are known (the log-call
  // functions): the sinks receive rec with its text; rec.logger, when
  // empty, is filled with the logger's id.
  void writeAndPrint(LogRecord const& rec);
  void writeOrPrint(LogRecord const& rec);
  // Writes both caches to their files and resets both byte counts.  When it
  // returns, every text appended before the call has been written.
  void flush();
  // The write-out timer's handler: flush().
  void onTimer(void* param);
  // Stops and deletes the write-out timer (waiting for a running write-out)
  // and ends the write-out thread, then flush().  Texts written after close
  // are still cached and written; a full cache is then written by the
  // thread that filled it.
  void close();

  // The size check on an open file: when the file's size is greater than
  // maxSize - min(addSize, maxSize), f is closed, name is renamed to
  // name + ".bak" (replacing an older backup; a failure is printed on the
  // console) and reopened for appending.
  static void renameLargeFile(std::ofstream& f, String const& name, unsigned long maxSize,
                              unsigned long addSize);
  // The same on a file opened for the check and closed again.
  static void renameLargeFile(String const& name, unsigned long maxSize, unsigned long addSize);

  // The logger's number for the debug site gates (zek/log/log_format.h):
  // unique among the loggers of the process (30 bits, never 0; a copy gets
  // its own), so that a gate's word names its logger exactly.
  std::uint32_t gateSerial() const { return static_cast<std::uint32_t>(gateBits_ >> 2); }
  // The serial placed as a gate word has it: serial << 2 | the valid bit.
  std::uint64_t gateBits() const { return gateBits_; }

  // Block "zek::logger" with every setting, both maps and caches, id_ and
  // inited_ (settings lock, then cache lock).
  dumper& dump(dumper& d) const;

 private:
  static bool ld(std::atomic<bool> const& b) { return b.load(std::memory_order_relaxed); }
  static void st(std::atomic<bool>& b, bool v) { b.store(v, std::memory_order_relaxed); }

  void id(std::string const& name);
  // Publishes id_ for appendId; called with the settings lock held.
  void publishId() ZEK_REQUIRES(settingsLock_);
  // Stores cb in slot and waits for the calls of the old callback that are
  // running (setCallback, setDebugCallback).
  void replaceCallback(std::atomic<LoggerCallback*>& slot, LoggerCallback* cb);
  // Sets both file names as they are (no derivation).
  void setNames(String const& main, String const& debug);
  void copyFrom(logger const& o) ZEK_REQUIRES(settingsLock_);
  // Takes the write-out timer out and stops it (close, destructor).
  void stopTimer();
  void route(istr const& text, bool debug, bool echo, LogRecord const* rec = nullptr);
  // Hands a routed text to the sinks (with the callbacks' call counted).
  void toSinks(istr const& text, bool debug, LogRecord const* rec, unsigned bits);
  // Moves the callback epoch on and waits for the calls of the old parity
  // that run on other threads (callback and sink replacement).
  void awaitOldCalls() ZEK_REQUIRES(settingsLock_);
  void setSinkBit(unsigned bit, bool on);
  struct SinkList;
  void replaceSinks(SinkList* now) ZEK_REQUIRES(settingsLock_);

  enum : unsigned { kStderrSink = 1, kSyslogSink = 2, kJournalSink = 4, kUserSinks = 8 };

  friend struct LoggerRegistry;
  friend class LoggerFactoryImpl;

  mutable detail::LogRecMutex settingsLock_;

  // Serialises init() (recursive: init may log to its own logger).
  detail::LogRecMutex initLock_;
  // Guards flushTimer_.
  detail::LogMutex timerLock_;

  std::uint64_t const gateBits_;
  std::atomic<bool> debugOn_;
  std::atomic<bool> traceOn_;
  std::atomic<bool> dataLogOn_;
  std::atomic<bool> debugLogOn_;
  std::atomic<bool> traceLogOn_;
  std::atomic<bool> diagLogOn_;
  std::atomic<bool> cmdLogOn_;
  std::atomic<bool> commLogOn_;
  std::atomic<bool> hbLogOn_;
  std::atomic<bool> appLogOn_;
  CategoryMap appLogs_ ZEK_GUARDED_BY(settingsLock_);
  std::atomic<bool> msgLogOn_;
  CategoryMap msgLogs_ ZEK_GUARDED_BY(settingsLock_);
  std::atomic<bool> useLogfile_;
  std::atomic<bool> useDebugLogfile_;
  std::atomic<unsigned long> maxNumofMsg_;
  std::atomic<unsigned long> maxCacheSize_;
  std::atomic<bool> consoleOn_;
  std::atomic<bool> mlcOn_;
  // Full caches go to the write-out thread (asyncWriteOut).
  std::atomic<bool> asyncWriteOut_{false};
  // The lowest level written (a LogLevel), and the sinks that are on
  // (kStderrSink ...; kUserSinks while sinks_ holds any).
  std::atomic<unsigned> minLevel_{static_cast<unsigned>(LogLevel::info)};
  std::atomic<unsigned> sinkBits_{0};
  // The application's sinks: an immutable list, replaced whole under the
  // settings lock; the replaced one is deleted once its calls are done.
  std::atomic<SinkList*> sinks_{nullptr};
  std::atomic<LoggerCallback*> callback_;
  std::atomic<LoggerCallback*> debugCallback_;
  // Callback calls in progress, by the parity of callEpoch_ when they
  // started: setCallback moves the epoch on and waits until the calls of the
  // old parity are done (setCallback calls are serialised by the settings
  // lock).
  std::atomic<unsigned> callEpoch_;
  std::atomic<int> callsRunning_[2];
  Timer_T<logger>* flushTimer_ ZEK_GUARDED_BY(timerLock_);
  std::string id_ ZEK_GUARDED_BY(settingsLock_);
  // The id for the record builders, read without a lock: an immutable copy
  // of id_, replaced (never changed) when id_ changes; the replaced copies
  // live until the logger goes (an id changes once per init or assignment).
  std::atomic<std::string const*> idText_;
  std::list<std::string> idTexts_ ZEK_GUARDED_BY(settingsLock_);
  std::atomic<bool> inited_;
  // init() has finished (inited_ is set when it starts).
  std::atomic<bool> initDone_;
  // Every text is written out at once: the logger was retired by the
  // factory's destroy, or the process has had its last write at exit.
  std::atomic<bool> writeThrough_;
  // The caches, the files and their write-out (src/zek/log/log_writer.h).
  struct Impl;
  Impl* const impl_;
};

// Dumps the logger into os with a non-compact dumper.
ZEK_API std::ostream& operator<<(std::ostream& os, logger const& l);

}  // namespace zek

#endif  // ZEK_LOG_LOGGER_H
