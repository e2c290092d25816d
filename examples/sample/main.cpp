// zek_sample - a small application on zek, meant to be copied.
//
// It shows the pieces an application of the product family is made of: a
// unit of work built from the argument vector, one pml configuration file
// for the loggers and for its own settings, periodic work on timers, worker
// threads under an asynchronous thread manager, records sent between threads
// as nbr values, settings written back as pml, crash reports and the leak
// checker - and the shut-down order that lets all of them end cleanly:
//
//   System::close()             (SampleApp::on_loop)
//   units stopped               (the unit's loop ends, its timers stop)
//   TimerManager::stop()        (SampleApp::on_fini, from here on)
//   logger::close()
//   AsyncThreadManager::close()
//   the leak report             (main, when the Helper ends)
//   System::shutdownServices()  (main, last: loggers, console, thread factory)
//
// Exit status: 0 when every record arrived intact, every file was written
// and nothing leaked, 1 when a check failed, a file could not be written or
// the run could not start, 2 for a bad command line or a setting out of
// range.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "sample_app.h"
#include "zek/log/config_file.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/mlc/mem_leak_checker.h"
#include "zek/mlc/mlc_entry.h"
#include "zek/util/system.h"

namespace fs = std::filesystem;

namespace {

// One line on standard error, in one write: the library's threads report on
// standard error too (a log file that cannot be written, say), and a line
// made of several writes could be cut by theirs.
void complain(std::string const& what) {
  std::string const line = "zek_sample: " + what + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

char const kConfigVariable[] = "RDN_CLI_CFG_FILE";
char const kShippedConfig[] = "zek_sample.pml";

fs::path executablePath(char const* argv0) {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) p = fs::absolute(argv0 ? argv0 : "zek_sample", ec);
  return p;
}

// Points RDN_CLI_CFG_FILE at the configuration file, before any logger is
// looked up (the first lookup reads it): --config, else the variable as the
// user set it, else the file shipped next to the program.
std::string chooseConfigFile(std::string const& option, fs::path const& exe) {
  if (!option.empty()) {
    ::setenv(kConfigVariable, option.c_str(), 1);
  } else if (char const* set = std::getenv(kConfigVariable); !set || !*set) {
    ::setenv(kConfigVariable, (exe.parent_path() / kShippedConfig).c_str(), 1);
  }
  return std::getenv(kConfigVariable);
}

// The log files are written where the configuration says, relative to the
// current directory; their directories are made here, before the loggers
// first write.  A malformed file throws the parser's error.
void makeLogDirectories() {
  zek::ConfigFile const cfg;
  for (char const* key : {"log/filename", "log/filenameDebug"}) {
    zek::pml::ntv::Unit const* u = cfg.mps().unit().find(key);
    if (!u) continue;
    fs::path const file(std::string(zek::String(u->getStringValue())));
    std::error_code ec;
    if (file.has_parent_path() && !fs::create_directories(file.parent_path(), ec) && ec) {
      // The logger would lose its texts silently; say so once, here.
      complain("cannot make the log directory " + file.parent_path().string() + ": " +
               ec.message());
    }
  }
}

// The files the loggers write: the main log file when useLogfile is on, the
// debug log file when useDebugLogfile is on (each only when named).
std::vector<std::string> logFiles(std::initializer_list<zek::logger const*> loggers) {
  std::vector<std::string> files;
  auto add = [&files](zek::String const& name) {
    std::string const s(name);
    if (!s.empty() && std::find(files.begin(), files.end(), s) == files.end()) files.push_back(s);
  };
  for (zek::logger const* l : loggers) {
    if (l->useLogfile()) add(l->filename());
    if (l->useDebugLogfile()) add(l->debugFilename());
  }
  return files;
}

// Opens each file for appending (which makes it), so that a file the
// loggers could not write is refused before the run, with the reason;
// empty when all of them can be written.
std::string probeLogFiles(std::vector<std::string> const& files) {
  for (std::string const& f : files) {
    errno = 0;
    std::ofstream probe(f, std::ios::app);
    if (!probe) {
      return "cannot write the log file " + f + ": " +
             (errno ? std::strerror(errno) : "cannot be opened");
    }
  }
  return std::string();
}

// After the run every log file holds records (each gets at least the
// start-up record or the leak report); empty when they do.
std::string checkLogFiles(std::vector<std::string> const& files) {
  for (std::string const& f : files) {
    std::error_code ec;
    auto const size = fs::file_size(f, ec);
    if (ec || size == 0) {
      return "the log file " + f + " was not written" + (ec ? ": " + ec.message() : std::string());
    }
  }
  return std::string();
}

std::string place(zek::String const& file) {
  if (file.empty()) return "(none configured: records stay in memory)";
  std::error_code ec;
  fs::path const p = fs::absolute(fs::path(std::string(file)), ec);
  return ec ? std::string(file) : p.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  sample::SampleApp app(argc, argv);
  if (!app.optionError().empty()) {
    complain(app.optionError());
    std::cerr << sample::SampleApp::usage();
    return 2;
  }
  if (app.helpWanted()) {
    std::cout << sample::SampleApp::usage();
    return 0;
  }

  fs::path const exe = executablePath(argv[0]);
  std::string const config = chooseConfigFile(app.configOption(), exe);
  std::error_code ec;
  if (!fs::exists(config, ec)) {
    complain("configuration file " + config + " not found: built-in defaults, no log files");
  }

  zek::logger* zekLog = nullptr;
  zek::logger* appLog = nullptr;
  try {
    makeLogDirectories();
    // The first lookup reads the configuration's "log" section and starts
    // the timer service for the once-a-second write-out.  Every logger reads
    // the same section; "SAMPLE" is the application's, "ZEK" the library's.
    zekLog = &zek::logger_factory::instance("ZEK");
    appLog = &zek::logger_factory::instance("SAMPLE");
  } catch (std::exception const& e) {
    complain("configuration file " + config + ": " + e.what());
    return 1;
  }
  app.useLoggers(*appLog, *zekLog);
  std::vector<std::string> const files = logFiles({zekLog, appLog});
  if (std::string const why = probeLogFiles(files); !why.empty()) {
    complain(why);
    zek::System::shutdownServices();
    return 1;
  }

  int rc = 0;
  std::size_t leaked = 0;
  bool const crashReports = zekLog->mlcOn();
  {
    // Crash reports for the whole run, switched by the configuration's
    // log/mlcOn; made before the leak checker so that its own set-up is not
    // counted.
    zek::MLC_Entry crashEntry;
    {
      zek::MemLeakChecker::Helper leakCheck;  // records every tracked creation from here
      rc = app.start();
      zek::MemLeakChecker* mlc = zek::MemLeakChecker::instance();
      leaked = mlc ? mlc->size() : 0;
    }  // the leak report goes to the library's log
    // The loggers were closed by the shut-down; write out what came since.
    zekLog->flush();
    appLog->flush();
  }

  std::string const filesError = checkLogFiles(files);
  if (!app.initError().empty()) complain(app.initError());
  if (!app.settingsError().empty()) complain(app.settingsError());
  if (!filesError.empty()) complain(filesError);
  bool const ok = rc == 0 && app.initError().empty() && app.settingsError().empty() &&
                  filesError.empty() && app.recordsOk() && leaked == 0;
  sample::Counters const& c = app.counters();
  sample::Settings const& s = app.settings();
  std::ostringstream out;
  out << std::fixed << std::setprecision(1);
  out << "zek sample: ran " << app.secondsRun() << " s"
      << (app.interrupted() ? " (interrupted)" : "") << "\n";
  for (std::string const* e : {&app.initError(), &app.settingsError(), &filesError}) {
    if (!e->empty()) out << "  error               : " << *e << "\n";
  }
  out << "  configuration       : " << config << "\n"
      << "  settings            : " << app.settingsText() << "\n"
      << "  timer ticks         : " << c.ticks << " (every " << s.tickInterval << " ms"
      << (c.ticksSkipped ? ", " + std::to_string(c.ticksSkipped) +
                               " skipped: the source or the "
                               "decoders were behind"
                         : std::string())
      << "), " << c.reports << " status records\n"
      << "  records encoded     : " << c.encoded << " (nbr, " << s.recordsPerTick << " per tick)\n"
      << "  records decoded     : " << c.decoded << " by " << s.decoders << " decoder threads, "
      << c.bad << " bad\n"
      << "  batch round trips   : " << c.batchRecords << " in " << s.batchWorkers
      << " batch threads, " << c.batchBad << " bad\n"
      << "  workers run         : " << c.workersStarted << " (" << c.endedByThemselves
      << " ended by themselves, " << c.stoppedAtClose << " stopped at shut-down)\n"
      << "  crash reports       : "
      << (crashReports ? "on, a fault writes " + exe.string() + ".exp.xml"
                       : std::string("off (log/mlcOn is 0)"))
      << "\n"
      << "  leak report         : "
      << (leaked == 0 ? std::string("no memory leaked")
                      : std::to_string(leaked) + " tracked objects still alive")
      << ", written to "
      << place(zekLog->useDebugLogfile() ? zekLog->debugFilename() : zekLog->filename()) << "\n"
      << "  settings written to : "
      << (s.settingsFile.empty()         ? std::string("(nowhere)")
          : !app.settingsError().empty() ? std::string("(not written)")
                                         : place(s.settingsFile))
      << "\n"
      << "  log file            : " << place(appLog->filename()) << "\n"
      << "  debug log file      : " << place(appLog->debugFilename()) << "\n"
      << "zek sample: " << (ok ? "OK" : "FAILED") << "\n";
  // Last: the library's services end (the loggers are gone from here on),
  // so that no thread of the library is left running at exit.
  zek::System::shutdownServices();
  std::cout << out.str() << std::flush;
  if (rc != 0) return rc;
  return ok ? 0 : 1;
}
