// settings.h - the sample's own settings, the "sample" section of its
// configuration file.
//
// codec() describes every setting once; the same description reads them from
// the configuration file and writes them back (zek/pml/pml_stream.h).  A
// setting missing from the file, or one whose text is not a number, keeps its
// default.  check() then refuses values outside the ranges below.
#ifndef ZEK_SAMPLE_SETTINGS_H
#define ZEK_SAMPLE_SETTINGS_H

#include <string>

#include "zek/string/string.h"

namespace zek {
namespace pml {
class stream;
}
}  // namespace zek

namespace sample {

struct Settings {
  unsigned long runSeconds = 3;         // 0: until interrupted (Ctrl-C)
  unsigned long tickInterval = 100;     // ms between ticks of the data source
  unsigned long recordsPerTick = 4;     // readings encoded on every tick
  unsigned long reportInterval = 1000;  // ms between status records
  unsigned long decoders = 3;           // worker threads decoding the readings
  unsigned long batchWorkers = 2;       // worker threads that run one batch and end
  unsigned long batchRecords = 500;     // readings round-tripped by each batch worker
  unsigned long historyLength = 4;      // entries in each reading's nested history
  zek::String source = "sensor.1";      // the readings' source name
  // Where the effective settings are written back as pml; empty: nowhere.
  zek::String settingsFile = "logs/zek_sample.settings.pml";

  void codec(zek::pml::stream& s);
  // Empty when every setting is usable, else what is wrong.
  std::string check() const;
};

}  // namespace sample

#endif  // ZEK_SAMPLE_SETTINGS_H
