// zek::ConfigFile and the logger's configuration: reload and codec.
#include "zek/log/config_file.h"

#include <mutex>

#include "zek/log/dumper.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
#include "zek/pml/pml_error.h"
#include "zek/util/util_func.h"

namespace zek {

ConfigFile::ConfigFile() : config_(getenv("RDN_CLI_CFG_FILE")), enable_(false) { load(); }

ConfigFile::ConfigFile(istr const& file)
    : config_(file.data() ? std::string(file.data(), file.size()) : std::string()),
      enable_(false) {
  load();
}

ConfigFile::ConfigFile(ConfigFile const& o) = default;
ConfigFile& ConfigFile::operator=(ConfigFile const& o) = default;
ConfigFile::~ConfigFile() = default;

void ConfigFile::load() {
  if (config_.empty()) config_ = "p2p_config.pml";
  try {
    settings_.from(istr(config_), pml::from_file(), false);
  } catch (pml::pmlParseError const& e) {
    // Say where the file is wrong ("file:line:col: text"), then let the
    // caller see the error as before.
    ZEK_LOG_ERROR_AT("zek::ConfigFile::load", e.where() + ": " + e.what());
    throw;
  }
  enable_ = false;
  // The mutable lookup makes an empty "enable" child when there is none,
  // which leaves the switch off.
  settings_.unit()["enable"] >> enable_;
}

bool ConfigFile::empty() const { return settings_.unit().empty(); }

pml::stream const& ConfigFile::mps() const { return enable_ ? settings_ : empty_; }

dumper& ConfigFile::dump(dumper& d) const {
  DumpBlock b(d, "zek::ConfigFile");
  d.field("config_", config_);
  d.field("mps", settings_.str(pml::ShowMode(pml::ShowMode::FORMATTED)));
  return d;
}

// --- the logger's side ------------------------------------------------------------

namespace {
void apply(logger& l, ConfigFile const& cf) {
  if (cf.empty()) return;
  pml::stream in(cf.mps().unit()["log"]);
  l.codec(in);
}
}  // namespace

void logger::reload() { apply(*this, ConfigFile()); }

void logger::reload(istr const& file) { apply(*this, ConfigFile(file)); }

void logger::codec(pml::stream& s) {
  using pml::Field__;
  std::lock_guard<std::recursive_mutex> g(settingsLock_);
  // The switches are atomics and the file names are also read by the
  // write-out; bind plain copies and store them back after an input.
  bool volatile debugOn = ld(debugOn_), traceOn = ld(traceOn_), dataLogOn = ld(dataLogOn_),
                debugLogOn = ld(debugLogOn_), traceLogOn = ld(traceLogOn_),
                diagLogOn = ld(diagLogOn_), cmdLogOn = ld(cmdLogOn_), commLogOn = ld(commLogOn_),
                hbLogOn = ld(hbLogOn_), appLogOn = ld(appLogOn_), msgLogOn = ld(msgLogOn_),
                useLogfile = ld(useLogfile_), useDebugLogfile = ld(useDebugLogfile_),
                consoleOn = ld(consoleOn_), mlcOn = ld(mlcOn_);
  unsigned long volatile maxNumofMsg = maxNumofMsg_.load(),
                         maxCacheSize = maxCacheSize_.load();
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
  if (!in || !s.empty("filenameDebug"))
    pml::codec(s, Field__<String>("filenameDebug", "", fnd));
  pml::codec(s, Field__<unsigned long volatile>("maxNumofMsg", "", maxNumofMsg));
  pml::codec(s, Field__<unsigned long volatile>("maxCacheSize", "", maxCacheSize));
  pml::codec(s, Field__<bool volatile>("consoleOn", "", consoleOn));
  pml::codec(s, Field__<bool volatile>("mlcOn", "", mlcOn));

  if (!in) return;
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
  maxNumofMsg_.store(maxNumofMsg);
  maxCacheSize_.store(maxCacheSize);
  // Reading "filename" does not derive the debug name.
  setNames(fn, fnd);
  detail::reportSwitchesChanged();
}

}  // namespace zek
