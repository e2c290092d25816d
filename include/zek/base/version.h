// zek/base/version.h - the library's version and build-options report.
//
//   std::cout << zek::show_version();
//
// writes, each line ending in a line end and a flush:
//
//   ZEK version 2.0.0
//
//   Current time = 2026-12-18 11:35:36.120
//   Compile time = Dec 18 2026 11:30:02
//   Compile options:
//   	LINUX
//   	NDEBUG                      (release builds only)
//   	_ZEK_UNIT_TEST OFF          (ON when the build defines it)
//   	... _ZEK_DEBUG, _ZEK_TRACE, _ZEK_TRACE_LOG, _ZEK_MEMLEAKCHECK,
//   	    _ZEK_ASSERT, _ZEK_ASSERT_ABORT, _ZEK_BREAK_ON_EXCEPTION
//   	_ZEK_THROW_REALLY = 1
//
// The options are those the library itself was built with.  The version
// macros of the headers (ZEK_VERSION_MAJOR ... ZEK_VERSION_TEXT) come from
// zek/version.h, included here.
#ifndef ZEK_BASE_VERSION_H
#define ZEK_BASE_VERSION_H

#include <iosfwd>

#include "zek/base/export.h"
#include "zek/version.h"

namespace zek {

// The tag that selects the report.
struct ZEK_API show_version {};

ZEK_API std::ostream& operator<<(std::ostream& os, show_version);

// The library's version text, as the log files' opening lines show it.
ZEK_API char const* versionText();
// The build's date and time: "Mmm dd yyyy hh:mm:ss" (day blank-padded).
ZEK_API char const* buildTimeText();

}  // namespace zek

#endif  // ZEK_BASE_VERSION_H
