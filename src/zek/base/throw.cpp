// Report-and-throw: the text rule and the one report of a throw.
#include "zek/base/throw.h"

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

}  // namespace detail
}  // namespace zek
