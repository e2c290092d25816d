// The snippet of README.md ("Using the installed package"), kept here so that
// scripts/test compiles and runs it against the installed package.
#include <iostream>

#include "zek/zek.h"

int main() {
  zek::logger& log = zek::logger_factory::instance("APP");  // reads RDN_CLI_CFG_FILE
  if (log.filename().empty()) log.filename(zek::istr("app.log"));
  zek::pml::ntv::Unit cfg;
  zek::pml::ntvFromPml(cfg, zek::istr("app(workers(4) dir('/var/lib/app'))"));
  zek::String out;
  zek::pml::ntvToFormattedPml(cfg, out);
  zek::writeInfoLog(log, __FILE__, __LINE__, "main", out.c_str(), "INFO");
  std::cout << out << "\nlogged to " << log.filename() << "\n";
  zek::System::shutdownServices();  // writes the log file, ends the library's threads
}
