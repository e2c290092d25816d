// Shared main() of every test program.
//
// The whole run is covered by a MemLeakChecker::Helper, so every object that
// the library makes by tracked creation during the tests is recorded.  After
// the tests the library's process-wide services are shut down (each releases
// what it made), and a program whose tests passed still fails when anything
// is left: the leak report is printed on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "zek/mlc/mem_leak_checker.h"
#include "zek/util/system.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int rc = 0;
  std::size_t leaked = 0;
  std::string report;
  {
    zek::MemLeakChecker::Helper leakChecker;
    rc = RUN_ALL_TESTS();
    zek::System::shutdownServices();
    if (zek::MemLeakChecker* c = zek::MemLeakChecker::instance()) {
      leaked = c->size();
      if (leaked) {
        std::ostringstream os;
        c->dump(os);
        report = os.str();
      }
    }
  }
  // Writing the report re-created the default logger; end it again.
  zek::System::shutdownServices();
  if (leaked) {
    std::fprintf(stderr, "%lu object(s) made by tracked creation were not released:\n%s\n",
                 static_cast<unsigned long>(leaked), report.c_str());
    if (rc == 0) rc = 1;
  }
  return rc;
}
