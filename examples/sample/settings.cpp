// settings.cpp - binding the sample's settings to pml.
#include "settings.h"

#include "zek/pml/pml_stream.h"

namespace sample {

// Binds each setting to its pml name, then judges the values separately. codec() tests no range,
// so after reading a file check() has to run before the numbers are used. check() changes nothing
// and stops at the first bad setting, so a second one shows only once the first is corrected.
void Settings::codec(zek::pml::stream& s) {
  using zek::pml::Field__;
  zek::pml::codec(s, Field__<unsigned long>("runSeconds", "", runSeconds));
  zek::pml::codec(s, Field__<unsigned long>("tickInterval", "", tickInterval));
  zek::pml::codec(s, Field__<unsigned long>("recordsPerTick", "", recordsPerTick));
  zek::pml::codec(s, Field__<unsigned long>("reportInterval", "", reportInterval));
  zek::pml::codec(s, Field__<unsigned long>("decoders", "", decoders));
  zek::pml::codec(s, Field__<unsigned long>("batchWorkers", "", batchWorkers));
  zek::pml::codec(s, Field__<unsigned long>("batchRecords", "", batchRecords));
  zek::pml::codec(s, Field__<unsigned long>("historyLength", "", historyLength));
  zek::pml::codec(s, Field__<zek::String>("source", "", source));
  // An empty text in the file must not wipe the default place.
  if (s.isOutputStream() || !s.empty("settingsFile")) {
    zek::pml::codec(s, Field__<zek::String>("settingsFile", "", settingsFile));
  }
}

namespace {
// Both bounds are allowed values: with 10 and 60000, 10 passes and 9 does not.
bool outside(unsigned long v, unsigned long lo, unsigned long hi) { return v < lo || v > hi; }
std::string range(char const* name, unsigned long lo, unsigned long hi) {
  return std::string(name) + " must be between " + std::to_string(lo) + " and " +
         std::to_string(hi);
}
}  // namespace

std::string Settings::check() const {
  if (outside(runSeconds, 0, 86400)) return range("runSeconds", 0, 86400);
  if (outside(tickInterval, 10, 60000)) return range("tickInterval", 10, 60000);
  // SourceThread tests kMaxQueued only before a tick's readings, so this limit also caps the
  // queue, at 20000 + 1000 = 21000 records.
  if (outside(recordsPerTick, 1, 1000)) return range("recordsPerTick", 1, 1000);
  if (outside(reportInterval, 100, 3600000)) return range("reportInterval", 100, 3600000);
  // At least one, since only decoders empty the queue; batch workers feed nobody and may be 0.
  if (outside(decoders, 1, 64)) return range("decoders", 1, 64);
  if (outside(batchWorkers, 0, 64)) return range("batchWorkers", 0, 64);
  if (outside(batchRecords, 0, 1000000)) return range("batchRecords", 0, 1000000);
  // History entries are tagged 1..n; tag 255 has a meaning of its own.
  if (outside(historyLength, 0, 254)) return range("historyLength", 0, 254);
  // settingsFile goes untested because empty is valid there.
  if (source.empty()) return "source must not be empty";
  return std::string();
}

}  // namespace sample
