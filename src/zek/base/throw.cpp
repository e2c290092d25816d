// Report-and-throw: the text rule and the one report of a throw.
#include "zek/base/throw.h"

#include <cstdio>
#include <cstdlib>

#include "zek/log/report.h"

namespace zek {
namespace detail {

std::string throwText(char const* typeName, char const* msg) {
  std::string text(typeName ? typeName : "");
  text += ": ";
  text += (msg && *msg) ? msg : (typeName ? typeName : "");
  return text;
}

// The "THROWING" framed record (exceptionThrown) on the default logger.
void reportThrow(char const* file, unsigned int line, char const* func, char const* text) {
  report(ReportKind::Throw, "", file, line, func, text);
}

void reportAndAbort(char const* file, unsigned int line, char const* func, char const* typeName,
                    char const* msg) {
  std::string const text = throwText(typeName, msg);
  reportThrow(file, line, func, text.c_str());
  reportFlush();  // the record reaches its file before the end
  std::fprintf(stderr, "%s:%u: %s: not thrown (_ZEK_THROW_REALLY = 0), aborting: %s\n",
               file ? file : "", line, func ? func : "", text.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace detail
}  // namespace zek
