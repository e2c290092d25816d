// zek/log/config_file.h - zek::ConfigFile, the library's configuration file.
//
// One pml document, named by the environment variable RDN_CLI_CFG_FILE or,
// by default, "p2p_config.pml" in the current directory.  Its unit "enable"
// switches it on; every logger reads its unit "log" (logger::reload):
//
//   cfg(
//     enable(1)
//     log(debugOn(1) filename(app.log) appLogs:map(TIMER.DEBUG(1)))
//   )
//
// A ConfigFile reads the file once, when it is made.  A missing file gives
// an empty document; a file that is not valid pml throws the parser's
// std::invalid_argument (a pml::pmlParseError), and says on standard error
// where the file is wrong (once per process for the same error):
//   zek: <file>:<line>:<column>: <parser's text>
// A file of more than kMaxConfigBytes (or a device such as /dev/zero) is
// not read: "zek: <file>: configuration file larger than 64 MiB; not read",
// and the same kind of error.
//
// An application reads its own settings by path, with a default:
//
//   zek::ConfigFile cfg;                                   // RDN_CLI_CFG_FILE
//   int workers = cfg.value("app/workers", 4);
//   bool verbose = cfg.value("app/verbose", false);        // 0, 1, true, false
//   zek::String dir = cfg.value("app/dir", "/var/lib/app");
//
// Booleans read 0, 1, true and false (any case) here, in "enable" and in the
// logger's "log" section.  A value that cannot be read as its type is
// reported once per file, path and text on standard error
//   zek: <file>: <path>: cannot read 'text' as <type>; ignored
// and the default (or, for the logger, the setting as it was) is kept.
#ifndef ZEK_LOG_CONFIG_FILE_H
#define ZEK_LOG_CONFIG_FILE_H

#include <string>

#include "zek/base/export.h"
#include "zek/base/scalar.h"
#include "zek/pml/pml_stream.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

class ZEK_API ConfigFile {
 public:
  // The largest configuration file read: 64 MiB.
  static constexpr unsigned long kMaxConfigBytes = 64ul * 1024 * 1024;

  // The file named by RDN_CLI_CFG_FILE (the default name when unset).
  ConfigFile();
  // The named file (the default name when empty).
  explicit ConfigFile(istr const& file);
  ConfigFile(ConfigFile const& o);
  ConfigFile& operator=(ConfigFile const& o);
  ~ConfigFile();

  // Reads the file: the default name when none is set; the whole file as one
  // unit; then the "enable" switch (false unless the file sets it).
  void load();
  // Whether the loaded document is empty.
  bool empty() const;
  // The loaded settings when the file is enabled, else an empty stream.
  pml::stream const& mps() const;
  // The file's name.
  String const& name() const { return config_; }
  bool enabled() const { return enable_; }

  // ---- settings by path ----------------------------------------------------
  // Paths are taken from the top unit, with the rules of pml::ntv::Unit::find
  // ("app/workers", "app/dirs[1]", ...).  They look at the enabled settings
  // only (mps()): a disabled file gives every default.

  // The leaf text at path, read as T; def when the file is disabled, the
  // setting is absent or its text is empty, or the text does not read as T
  // (then reported once, see above).  T is one of bool, int, long, long long,
  // unsigned int, unsigned long, unsigned long long, double, String and
  // std::string (the read overloads below).
  template <class T>
  T value(istr const& path, T const& def) const {
    T v = def;
    read(path, v);
    return v;
  }
  // value() for a text default given as a literal.
  String value(istr const& path, char const* def) const;
  // Whether path names a unit of the enabled settings.
  bool has(istr const& path) const;

  // Reads the setting at path into out: true when it was there and read;
  // false leaves out as it was (and reports a text that does not read).
  // Numbers take the whole text (blanks around it aside), in the type's
  // range, decimal or with a 0x prefix; unsigned types refuse a sign.
  bool read(istr const& path, bool& out) const;
  bool read(istr const& path, int& out) const;
  bool read(istr const& path, long& out) const;
  bool read(istr const& path, long long& out) const;
  bool read(istr const& path, unsigned int& out) const;
  bool read(istr const& path, unsigned long& out) const;
  bool read(istr const& path, unsigned long long& out) const;
  bool read(istr const& path, double& out) const;
  bool read(istr const& path, String& out) const;
  bool read(istr const& path, std::string& out) const;

  // Block "zek::ConfigFile": config_ (quoted) and mps, the loaded settings'
  // FORMATTED text, quoted - shown whether or not the file is enabled.
  dumper& dump(dumper& d) const;

 private:
  String config_;
  pml::stream settings_;
  pml::stream empty_;
  Bit enable_;
};

}  // namespace zek

#endif  // ZEK_LOG_CONFIG_FILE_H
