// The version and build-options report.
#include "zek/base/version.h"

#include <ostream>

#include "zek/base/time.h"
#include "zek/version.h"

#ifndef ZEK_THROW_REALLY
// The build may set this itself; 1 is the fallback. The report casts it to int, so a definition
// needs a value that converts.
#define ZEK_THROW_REALLY 1
#endif

namespace zek {
namespace {

struct BuildOption {
  char const* name;
  bool on;
};

// The options this library was built with (compile definitions of the build).
BuildOption const kOptions[] = {
#ifdef _ZEK_UNIT_TEST
    {"_ZEK_UNIT_TEST", true},
#else
    {"_ZEK_UNIT_TEST", false},
#endif
#ifdef _ZEK_DEBUG
    {"_ZEK_DEBUG", true},
#else
    {"_ZEK_DEBUG", false},
#endif
#ifdef _ZEK_TRACE
    {"_ZEK_TRACE", true},
#else
    {"_ZEK_TRACE", false},
#endif
#ifdef _ZEK_TRACE_LOG
    {"_ZEK_TRACE_LOG", true},
#else
    {"_ZEK_TRACE_LOG", false},
#endif
#ifdef _ZEK_MEMLEAKCHECK
    {"_ZEK_MEMLEAKCHECK", true},
#else
    {"_ZEK_MEMLEAKCHECK", false},
#endif
#ifdef _ZEK_ASSERT
    {"_ZEK_ASSERT", true},
#else
    {"_ZEK_ASSERT", false},
#endif
#ifdef _ZEK_ASSERT_ABORT
    {"_ZEK_ASSERT_ABORT", true},
#else
    {"_ZEK_ASSERT_ABORT", false},
#endif
#ifdef _ZEK_BREAK_ON_EXCEPTION
    {"_ZEK_BREAK_ON_EXCEPTION", true},
#else
    {"_ZEK_BREAK_ON_EXCEPTION", false},
#endif
};

#ifdef NDEBUG
// Holding the macro as a constant lets the report test it with a plain if.
bool const kReleaseBuild = true;
#else
bool const kReleaseBuild = false;
#endif

}  // namespace

char const* versionText() { return ZEK_VERSION_TEXT; }

// Both parts are fixed when this file is compiled, so relinking an old object file keeps the
// earlier time.
char const* buildTimeText() { return __DATE__ " " __TIME__; }

// The show_version argument only selects this overload; its value is not used.
std::ostream& operator<<(std::ostream& os, show_version) {
  os << "ZEK version " << versionText() << std::endl;
  os << "\nCurrent time = " << Time::now().toDateTime() << std::endl;
  os << "Compile time = " << buildTimeText() << std::endl;
  os << "Compile options:" << std::endl;
  os << "\tLINUX" << std::endl;
  // Printed only when set, unlike the table's options, which appear either way with ON or OFF.
  if (kReleaseBuild) os << "\tNDEBUG" << std::endl;
  for (BuildOption const& o : kOptions)
    os << '\t' << o.name << (o.on ? " ON" : " OFF") << std::endl;
  // The cast makes a definition such as true print as 1, whatever the stream's boolalpha flag.
  os << "\t_ZEK_THROW_REALLY = " << static_cast<int>(ZEK_THROW_REALLY) << std::endl;
  return os;
}

}  // namespace zek
