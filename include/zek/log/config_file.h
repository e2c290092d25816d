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
// std::invalid_argument.
#ifndef ZEK_LOG_CONFIG_FILE_H
#define ZEK_LOG_CONFIG_FILE_H

#include "zek/base/export.h"
#include "zek/base/scalar.h"
#include "zek/pml/pml_stream.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

class ZEK_API ConfigFile {
 public:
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
