// The report-and-throw macros in code built with ZEK_THROW_REALLY = 0 (this
// program alone; see tests/base/CMakeLists.txt): a site reports, writes the
// report out, names itself on standard error and ends the process - it
// neither throws nor carries on past its check.  The library's own sites
// keep the library's setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/logger_callback.h"
#include "zek/string/str_func.h"

static_assert(ZEK_THROW_REALLY == 0, "this program is built with the option at 0");

namespace {

// Copies the throw reports of the logger "ZEK" to standard error (the timer
// threads' own records may arrive at any time and are left out).
class ToStderr : public zek::LoggerCallback {
 public:
  void onLog(zek::istr const& text) override {
    if (std::string(text.data(), text.size()).find("[THROWING]") == std::string::npos) return;
    std::fprintf(stderr, "record: %.*s", static_cast<int>(text.size()), text.data());
  }
};

[[noreturn]] void failAt(char const* what) {
  ToStderr out;
  zek::logger_factory::instance("ZEK").setCallback(&out);
  ZEK_THROW_MSG_AT("zek::test::failAt", zek::InvalidDataException, what);
}

int carryOn() {
  try {
    failAt("bad size");
  } catch (...) {
    std::fputs("caught\n", stderr);
  }
  std::fputs("carried on\n", stderr);
  return 0;
}

TEST(ThrowOff, SiteReportsThenAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(carryOn(),
               "record: .*\\[THROWING\\].*CAUSE: zek::InvalidDataException: bad size.*"
               "zek::test::failAt: not thrown \\(_ZEK_THROW_REALLY = 0\\), aborting: "
               "zek::InvalidDataException: bad size\n$");
  EXPECT_DEATH(ZEK_THROW(zek::NullPointerException),
               "not thrown .*zek::NullPointerException: zek::NullPointerException");
}

TEST(ThrowOff, LibrarySitesKeepTheLibrarySetting) {
  char buf[4] = "abc";
  EXPECT_THROW(zek::CharAt(buf, 3, 9), zek::OutOfRangeException);
}

}  // namespace
