// zek::ConfigFile and the logger's configuration: reload and codec.
#include "zek/log/logger.h"

namespace zek {

// Transitional until the pml stream binding lands: no configuration is read.
void logger::reload() {}
void logger::reload(istr const&) {}
void logger::codec(pml::stream&) {}

}  // namespace zek
