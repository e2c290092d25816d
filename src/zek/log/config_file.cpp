// zek::ConfigFile and the logger's configuration: reload and codec.
#include "zek/log/config_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <mutex>
#include <set>
#include <string>

#include "../base/seam.h"
#include "log_internal.h"
#include "zek/log/dumper.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
#include "zek/mt/mutex.h"
#include "zek/mt/scoped_lock.h"
#include "zek/os/sync_annotations.h"
#include "zek/pml/ntv.h"
#include "zek/pml/pml_check.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_parser.h"
#include "zek/util/util_func.h"

namespace zek {

namespace {

// ---- reading setting texts ---------------------------------------------------------

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(std::string const& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool equalsNoCase(std::string const& a, char const* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// 0, 1, true, false (any case), blanks around allowed.
bool parseBool(std::string const& text, bool& out) {
  std::string const t = trimmed(text);
  if (t == "1" || equalsNoCase(t, "true")) {
    out = true;
    return true;
  }
  if (t == "0" || equalsNoCase(t, "false")) {
    out = false;
    return true;
  }
  return false;
}

// The whole text as a signed number in [lo, hi].
bool parseSigned(std::string const& text, long long lo, long long hi, long long& out) {
  std::string const t = trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long const v = std::strtoll(t.c_str(), &end, 0);
  if (errno != 0 || end != t.c_str() + t.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The whole text as an unsigned number up to hi; a sign is refused (strtoull
// would wrap "-1" round to the largest value).
bool parseUnsigned(std::string const& text, unsigned long long hi, unsigned long long& out) {
  std::string const t = trimmed(text);
  if (t.empty() || t[0] == '-' || t[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long const v = std::strtoull(t.c_str(), &end, 0);
  if (errno != 0 || end != t.c_str() + t.size() || v > hi) return false;
  out = v;
  return true;
}

bool parseDouble(std::string const& text, double& out) {
  std::string const t = trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double const v = std::strtod(t.c_str(), &end);
  if (errno == ERANGE || end != t.c_str() + t.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// ---- reporting a setting that cannot be read, once -------------------------

// Each (file, path, text) is reported once per process: every logger reads
// the same "log" section, and an application may look a setting up often.
// Held on the heap and never destroyed, so a report made while static
// objects are destroyed at exit still finds it.
struct ReportedSettings {
  Mutex lock;
  std::set<std::string> seen ZEK_GUARDED_BY(lock);
};

ReportedSettings& reportedSettings() {
  static ReportedSettings* r = new ReportedSettings();
  return *r;
}

// Whether key is reported for the first time in this process.
bool firstReport(std::string const& key) {
  ReportedSettings& r = reportedSettings();
  ScopedLock<Mutex> g(r.lock);
  return r.seen.insert(key).second;
}

void reportUnreadable(String const& file, std::string const& path, std::string const& text,
                      char const* type) {
  std::string key = file;
  key += '\n';
  key += path;
  key += '\n';
  key += text;
  if (!firstReport(key)) return;
  // Standard error, not a log record: the logger reads its own settings
  // through here while it is being made.
  std::fprintf(stderr, "zek: %s: %s: cannot read '%s' as %s; ignored\n", file.c_str(), path.c_str(),
               text.c_str(), type);
}

// A file that has settings but no enable(1) is ignored as a whole; said once
// per file per process, since every logger reads the file again.
void reportDisabled(String const& file) {
  std::string key = "disabled\n";
  key += file;
  ReportedSettings& r = reportedSettings();
  {
    ScopedLock<Mutex> g(r.lock);
    if (!r.seen.insert(key).second) return;
  }
  std::fprintf(stderr, "zek: %s: the file has no enable(1): its settings are ignored\n",
               file.c_str());
}

// A settings file that is there but cannot be read reads as no file, as a
// missing one does; unlike a missing one it is said, once per process, on
// standard error and as a warning record.
void reportNotRead(String const& file, char const* why) {
  std::string const msg = file + ": cannot be read (" + why + "): its settings are ignored";
  if (!firstReport("not read\n" + msg)) return;
  std::fprintf(stderr, "zek: %s\n", msg.c_str());
  ZEK_LOG_WARNING_AT("zek::ConfigFile::load", msg);
}

std::string pathText(istr const& p) {
  return p.data() ? std::string(p.data(), p.size()) : std::string();
}

// The parser reads a settings file leniently and keeps what it read; when
// that loses part of the file (an end inside a comment, a quoted run or an
// open list, text after the first unit, a NUL byte), say so, with the place,
// once per process for the same fault.
void warnIfReadInPart(std::string const& file, std::string const& text) {
  pml::CheckResult const checked = pml::check(text);
  std::string loss = checked.lossForParser(file);
  // The parser stops at a NUL byte (a binary or UTF-16 file, a stray byte):
  // whatever follows it is not read either.
  if (loss.empty() && checked.fault == pml::CheckResult::NulByte) loss = checked.describe(file);
  if (loss.empty()) return;
  std::string const msg =
      loss + " (the file is read leniently: the settings from there on may be missing)";
  // Once per process for the same fault: every logger reads the file again.
  ReportedSettings& r = reportedSettings();
  {
    ScopedLock<Mutex> g(r.lock);
    if (!r.seen.insert("read in part\n" + msg).second) return;
  }
  std::fprintf(stderr, "zek: %s\n", msg.c_str());
  ZEK_LOG_WARNING_AT("zek::ConfigFile::load", msg);
}

}  // namespace

ConfigFile::ConfigFile() : config_(getenv("RDN_CLI_CFG_FILE")), enable_(false) { load(); }

ConfigFile::ConfigFile(istr const& file)
    : config_(file.data() ? std::string(file.data(), file.size()) : std::string()), enable_(false) {
  load();
}

ConfigFile::ConfigFile(ConfigFile const& o) = default;
ConfigFile& ConfigFile::operator=(ConfigFile const& o) = default;
ConfigFile::~ConfigFile() = default;

namespace {

// Reads the whole file into text, at most kMaxConfigBytes; false when it
// cannot be opened (a missing file reads as an empty document).  A larger
// file, or a device that never ends (/dev/zero), is refused with a
// pmlParseError naming the file, so that a wrong name cannot run the
// process out of memory.
bool readConfig(String const& name, std::string& text) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(name.c_str(), ec) &&
      std::filesystem::file_size(name.c_str(), ec) > ConfigFile::kMaxConfigBytes && !ec)
    throw pml::pmlParseError("configuration file larger than 64 MiB; not read", 0, 0, String(),
                             name);
  if (std::filesystem::is_directory(name.c_str(), ec)) {
    reportNotRead(name, "is a directory");
    return false;
  }
  std::ifstream in(name.c_str(), std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    int const err = errno;
    // A missing file is the quiet default; one that is there but cannot be
    // opened (no read permission, a dangling link's loop) is said.
    if (err != ENOENT && err != 0) reportNotRead(name, std::strerror(err));
    return false;
  }
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > ConfigFile::kMaxConfigBytes)
      throw pml::pmlParseError("configuration file larger than 64 MiB; not read", 0, 0, String(),
                               name);
  }
  if (in.bad()) reportNotRead(name, "read error");
  return true;
}

// A read-only stream over text, without a copy.
struct TextBuf : std::streambuf {
  explicit TextBuf(std::string& t) { setg(&t[0], &t[0], &t[0] + t.size()); }
};

}  // namespace

void ConfigFile::load() {
  if (config_.empty()) config_ = "p2p_config.pml";
  std::string text;
  try {
    if (readConfig(config_, text)) {
      TextBuf buf(text);
      std::istream in(&buf);
      try {
        pml::ntvFromPml(settings_.unit(), in);
      } catch (pml::pmlParseError const& e) {
        throw e.inFile(config_);
      }
    }
  } catch (pml::pmlParseError const& e) {
    // Say where the file is wrong ("file:line:col: text") on standard error
    // (the logger reading its settings may not have a file yet) and in the
    // log, then let the caller see the error as before.
    std::string const where = e.where() + ": " + e.what();
    if (firstReport(where)) std::fprintf(stderr, "zek: %s\n", where.c_str());
    ZEK_LOG_ERROR_AT("zek::ConfigFile::load", where);
    throw;
  }
  warnIfReadInPart(config_, text);
  enable_ = false;
  bool const hasContent = !settings_.unit().empty();
  // The mutable lookup makes an empty "enable" child when there is none,
  // which leaves the switch off.  true and false read as 1 and 0; any other
  // text is read as a Bit (a number, non-zero is on) and reported when that
  // fails too.
  pml::ntv::Unit& e = settings_.unit()["enable"];
  if (pml::ntv::StringValue const* sv = e.stringValue()) {
    bool on = false;
    long long n = 0;
    if (parseBool(sv->data(), on)) {
      enable_ = on;
    } else if (parseSigned(sv->data(), std::numeric_limits<short>::min(),
                           std::numeric_limits<short>::max(), n)) {
      enable_ = n != 0;
    } else if (!trimmed(sv->data()).empty()) {
      reportUnreadable(config_, "enable", sv->data(), "a boolean (0, 1, true, false)");
    }
  }
  if (!enable_ && hasContent) reportDisabled(config_);
}

// ---- settings by path --------------------------------------------------------

namespace {

// The leaf text at path in the enabled settings: null when absent, not a
// leaf, or empty.
std::string const* settingText(ConfigFile const& cf, istr const& path) {
  pml::ntv::Unit const* u = cf.mps().unit().find(path);
  if (u == nullptr) return nullptr;
  pml::ntv::StringValue const* sv = u->stringValue();
  if (sv == nullptr || trimmed(sv->data()).empty()) return nullptr;
  return &sv->data();
}

// The setting at path read by parse (which sets the caller's value and
// answers whether the text was one of type); false when there is no such
// setting, or, reported, when its text is not of type.
template <class Parse>
bool readSetting(ConfigFile const& cf, istr const& path, char const* type, Parse parse) {
  std::string const* t = settingText(cf, path);
  if (t == nullptr) return false;
  if (!parse(*t)) {
    reportUnreadable(cf.name(), pathText(path), *t, type);
    return false;
  }
  return true;
}

template <class T>
bool readSigned(ConfigFile const& cf, istr const& path, T& out, char const* type) {
  return readSetting(cf, path, type, [&out](std::string const& t) {
    long long v = 0;
    if (!parseSigned(t, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v))
      return false;
    out = static_cast<T>(v);
    return true;
  });
}

template <class T>
bool readUnsigned(ConfigFile const& cf, istr const& path, T& out, char const* type) {
  return readSetting(cf, path, type, [&out](std::string const& t) {
    unsigned long long v = 0;
    if (!parseUnsigned(t, std::numeric_limits<T>::max(), v)) return false;
    out = static_cast<T>(v);
    return true;
  });
}

}  // namespace

bool ConfigFile::has(istr const& path) const { return mps().unit().find(path) != nullptr; }

bool ConfigFile::read(istr const& path, bool& out) const {
  return readSetting(*this, path, "a boolean (0, 1, true, false)",
                     [&out](std::string const& t) { return parseBool(t, out); });
}
bool ConfigFile::read(istr const& path, int& out) const {
  return readSigned(*this, path, out, "an int");
}
bool ConfigFile::read(istr const& path, long& out) const {
  return readSigned(*this, path, out, "a long");
}
bool ConfigFile::read(istr const& path, long long& out) const {
  return readSigned(*this, path, out, "a long long");
}
bool ConfigFile::read(istr const& path, unsigned int& out) const {
  return readUnsigned(*this, path, out, "an unsigned int");
}
bool ConfigFile::read(istr const& path, unsigned long& out) const {
  return readUnsigned(*this, path, out, "an unsigned long");
}
bool ConfigFile::read(istr const& path, unsigned long long& out) const {
  return readUnsigned(*this, path, out, "an unsigned long long");
}
bool ConfigFile::read(istr const& path, double& out) const {
  return readSetting(*this, path, "a number",
                     [&out](std::string const& t) { return parseDouble(t, out); });
}
bool ConfigFile::read(istr const& path, String& out) const {
  pml::ntv::Unit const* u = mps().unit().find(path);
  pml::ntv::StringValue const* sv = u ? u->stringValue() : nullptr;
  if (sv == nullptr || sv->data().empty()) return false;
  out = sv->data();
  return true;
}
bool ConfigFile::read(istr const& path, std::string& out) const {
  String s;
  if (!read(path, s)) return false;
  out = s;
  return true;
}

String ConfigFile::value(istr const& path, char const* def) const {
  String v(def ? def : "");
  read(path, v);
  return v;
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

// The logger's switches and numbers by key; every other key of "log" is a
// text (file names) or a map of switches (appLogs, msgLogs).
char const* const kLogSwitches[] = {"debugOn",         "traceOn",   "dataLogOn", "debugLogOn",
                                    "traceLogOn",      "diagLogOn", "cmdLogOn",  "commLogOn",
                                    "hbLogOn",         "appLogOn",  "msgLogOn",  "useLogfile",
                                    "useDebugLogfile", "consoleOn", "mlcOn",     "asyncWriteOut"};
char const* const kLogNumbers[] = {"maxNumofMsg", "maxCacheSize"};
char const* const kLogMaps[] = {"appLogs", "msgLogs"};

// A switch's leaf text in the form the codec reads: true/false become 1/0;
// a text that is no switch is reported and emptied, so the setting stays.
// False when it was not a switch.
bool normalizeSwitch(String const& file, std::string const& path, pml::ntv::Unit& u) {
  pml::ntv::StringValue* sv = u.stringValue();
  if (sv == nullptr || trimmed(sv->data()).empty()) return true;
  bool on = false;
  if (parseBool(sv->data(), on)) {
    sv->assign(istr(on ? "1" : "0"));
    return true;
  }
  reportUnreadable(file, path, sv->data(), "a boolean (0, 1, true, false)");
  sv->assign(istr(""));
  return false;
}

// Prepares a copy of the "log" section for the codec (see above).
void normalizeLogSection(String const& file, pml::ntv::Unit& log) {
  std::string const prefix = "log/";
  for (char const* key : kLogSwitches) {
    if (pml::ntv::Unit* u = log.find(istr(key))) normalizeSwitch(file, prefix + key, *u);
  }
  for (char const* key : kLogNumbers) {
    pml::ntv::Unit* u = log.find(istr(key));
    pml::ntv::StringValue* sv = u ? u->stringValue() : nullptr;
    if (sv == nullptr || trimmed(sv->data()).empty()) continue;
    unsigned long long v = 0;
    if (parseUnsigned(sv->data(), std::numeric_limits<unsigned long>::max(), v)) {
      sv->assign(istr(std::to_string(v)));
    } else {
      reportUnreadable(file, prefix + key, sv->data(), "an unsigned number");
      sv->assign(istr(""));
    }
  }
  for (char const* key : kLogMaps) {
    pml::ntv::Unit* m = log.find(istr(key));
    pml::ntv::ListValue* lv = m ? m->listValue() : nullptr;
    if (lv == nullptr) continue;
    bool allRead = true;
    for (pml::ntv::Unit* entry : lv->data()) {
      if (entry != nullptr && !normalizeSwitch(file, prefix + key + "/" + entry->name(), *entry))
        allRead = false;
    }
    if (allRead) continue;
    // A map reads an entry without a value as "off"; an unreadable entry
    // must leave its category as it was, so the map goes without it.
    pml::ntv::Unit fresh(istr(m->name()), istr(m->type()),
                         static_cast<pml::ntv::ValueBase*>(nullptr));
    for (pml::ntv::Unit* entry : lv->data()) {
      pml::ntv::StringValue const* sv = entry ? entry->stringValue() : nullptr;
      if (sv != nullptr && !sv->data().empty()) fresh.addChild(*entry);
    }
    log.updateChild(fresh);
  }
}

void apply(logger& l, ConfigFile const& cf) {
  if (cf.empty()) return;
  pml::stream in(cf.mps().unit()["log"]);
  normalizeLogSection(cf.name(), in.unit());
  l.codec(in);
}

}  // namespace

void logger::reload() { apply(*this, ConfigFile()); }

void logger::reload(istr const& file) { apply(*this, ConfigFile(file)); }

namespace {
// The logger's settings reader (log_internal.h).
void readOnInit(logger& log) { log.reload(); }
ZEK_SEAM_PROVIDER void installSettingsReader() { detail::setSettingsReader(&readOnInit); }
}  // namespace

}  // namespace zek
