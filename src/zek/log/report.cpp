// The report seam: routes the library's one-line reports to the default
// logger "ZEK".  Until the logger is wired in, error, warning and throw
// reports go to standard error and the others are dropped.
#include "zek/log/report.h"

#include <cstdio>

namespace zek {
namespace detail {

bool reportDebugOn(char const*) { return false; }

void report(ReportKind kind, char const* mark, char const* file, unsigned int line,
            char const* func, char const* text) {
  if (kind == ReportKind::Error || kind == ReportKind::Warning || kind == ReportKind::Throw) {
    std::fprintf(stderr, "[%s] %s (%s:%u): %s\n", mark, func ? func : "", file ? file : "", line,
                 text ? text : "");
  }
}

}  // namespace detail
}  // namespace zek
