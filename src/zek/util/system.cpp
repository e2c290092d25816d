// The process-wide shut-down flags (false at load) and the report of a
// failure once the services are shut down.  Shutting the services down is
// in shutdown.cpp: it reaches every service, this file none.
#include "zek/util/system.h"

#include <cstdio>
#include <string>

namespace zek {

std::atomic<bool> System::closing_{false};
std::atomic<bool> System::servicesShutDown_{false};

void System::reportAfterShutdown(bool failure, char const* mark, char const* func,
                                 char const* text) {
  if (!failure) return;
  std::string line("zek: ");
  line += mark ? mark : "";
  line += ' ';
  line += func ? func : "";
  line += ": ";
  line += text ? text : "";
  if (line.empty() || line.back() != '\n') line += '\n';
  // One call on the (unbuffered, locked) stream: lines of several threads
  // do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zek
