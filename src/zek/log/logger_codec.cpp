// logger::codec: the logger's settings read from and written to a pml
// stream (the "log" section of the configuration file).  Beside the logger
// by folder, but a part of the configuration component: it is built on pml,
// which sits above the logger.
#include <string>

#include "../os/log_file_os.h"
#include "log_writer.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
#include "zek/pml/pml_stream.h"

namespace zek {

void logger::codec(pml::stream& s) {
  using pml::Field__;
  detail::LogGuard<detail::LogRecMutex> g(settingsLock_);
  // The switches are atomics and the file names are also read by the
  // write-out; bind plain copies and store them back after an input.
  bool volatile debugOn = ld(debugOn_), traceOn = ld(traceOn_), dataLogOn = ld(dataLogOn_),
                debugLogOn = ld(debugLogOn_), traceLogOn = ld(traceLogOn_),
                diagLogOn = ld(diagLogOn_), cmdLogOn = ld(cmdLogOn_), commLogOn = ld(commLogOn_),
                hbLogOn = ld(hbLogOn_), appLogOn = ld(appLogOn_), msgLogOn = ld(msgLogOn_),
                useLogfile = ld(useLogfile_), useDebugLogfile = ld(useDebugLogfile_),
                consoleOn = ld(consoleOn_), mlcOn = ld(mlcOn_), asyncWriteOut = ld(asyncWriteOut_);
  unsigned long volatile maxNumofMsg = maxNumofMsg_.load(), maxCacheSize = maxCacheSize_.load();
  unsigned long volatile maxFileSize = impl_->maxFileSize_.load(), backups = impl_->backups_.load();
  unsigned const bits = sinkBits_.load();
  bool volatile stderrOn = (bits & kStderrSink) != 0, syslogOn = (bits & kSyslogSink) != 0,
                journalOn = (bits & kJournalSink) != 0;
  String level(logLevelName(static_cast<LogLevel>(minLevel_.load())));
  String fn = filename(), fnd = debugFilename();
  bool const in = s.isInputStream();

  pml::codec(s, Field__<bool volatile>("debugOn", "", debugOn));
  pml::codec(s, Field__<bool volatile>("traceOn", "", traceOn));
  pml::codec(s, Field__<bool volatile>("dataLogOn", "", dataLogOn));
  pml::codec(s, Field__<bool volatile>("debugLogOn", "", debugLogOn));
  pml::codec(s, Field__<bool volatile>("traceLogOn", "", traceLogOn));
  pml::codec(s, Field__<bool volatile>("diagLogOn", "", diagLogOn));
  pml::codec(s, Field__<bool volatile>("cmdLogOn", "", cmdLogOn));
  pml::codec(s, Field__<bool volatile>("commLogOn", "", commLogOn));
  pml::codec(s, Field__<bool volatile>("hbLogOn", "", hbLogOn));
  pml::codec(s, Field__<bool volatile>("appLogOn", "", appLogOn));
  pml::codec(s, Field__<CategoryMap>("appLogs", "map", appLogs_));
  pml::codec(s, Field__<bool volatile>("msgLogOn", "", msgLogOn));
  pml::codec(s, Field__<CategoryMap>("msgLogs", "map", msgLogs_));
  pml::codec(s, Field__<bool volatile>("useLogfile", "", useLogfile));
  // An absent or empty name never clears one already set.
  if (!in || !s.empty("filename")) pml::codec(s, Field__<String>("filename", "", fn));
  pml::codec(s, Field__<bool volatile>("useDebugLogfile", "", useDebugLogfile));
  if (!in || !s.empty("filenameDebug")) pml::codec(s, Field__<String>("filenameDebug", "", fnd));
  pml::codec(s, Field__<unsigned long volatile>("maxNumofMsg", "", maxNumofMsg));
  pml::codec(s, Field__<unsigned long volatile>("maxCacheSize", "", maxCacheSize));
  pml::codec(s, Field__<bool volatile>("consoleOn", "", consoleOn));
  pml::codec(s, Field__<bool volatile>("mlcOn", "", mlcOn));
  pml::codec(s, Field__<bool volatile>("asyncWriteOut", "", asyncWriteOut));
  // The keys added beside the files: level, sinks, rotation.
  if (!in || !s.empty("minLevel")) pml::codec(s, Field__<String>("minLevel", "", level));
  pml::codec(s, Field__<bool volatile>("stderrOn", "", stderrOn));
  pml::codec(s, Field__<bool volatile>("syslogOn", "", syslogOn));
  pml::codec(s, Field__<bool volatile>("journalOn", "", journalOn));
  pml::codec(s, Field__<unsigned long volatile>("maxFileSize", "", maxFileSize));
  pml::codec(s, Field__<unsigned long volatile>("backupCount", "", backups));

  if (!in) return;
  LogLevel lv;
  if (logLevelFromName(istr(level.data(), level.size()), lv)) {
    minLevel(lv);
  } else {
    std::string const m = "zek logger: minLevel \"" + std::string(level) +
                          "\" is not one of info, notice, warning, error; the level stays " +
                          logLevelName(this->minLevel()) + "\n";
    os::logFileStderr(m.data(), m.size());
  }
  setSinkBit(kStderrSink, stderrOn);
  setSinkBit(kSyslogSink, syslogOn);
  setSinkBit(kJournalSink, journalOn);
  setMaxFileSize(maxFileSize);
  backupCount(backups > kMaxBackups ? kMaxBackups : static_cast<unsigned>(backups));
  st(debugOn_, debugOn);
  st(traceOn_, traceOn);
  st(dataLogOn_, dataLogOn);
  st(debugLogOn_, debugLogOn);
  st(traceLogOn_, traceLogOn);
  st(diagLogOn_, diagLogOn);
  st(cmdLogOn_, cmdLogOn);
  st(commLogOn_, commLogOn);
  st(hbLogOn_, hbLogOn);
  st(appLogOn_, appLogOn);
  st(msgLogOn_, msgLogOn);
  st(useLogfile_, useLogfile);
  st(useDebugLogfile_, useDebugLogfile);
  st(consoleOn_, consoleOn);
  st(mlcOn_, mlcOn);
  st(asyncWriteOut_, asyncWriteOut);
  maxNumofMsg_.store(maxNumofMsg);
  maxCacheSize_.store(maxCacheSize);
  // Reading "filename" does not derive the debug name.
  setNames(fn, fnd);
  detail::reportSwitchesChanged();
}

}  // namespace zek
