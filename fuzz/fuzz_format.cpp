// The record formatter on formats made at run time: any text, with any
// number of arguments of every kind.  No crash, no read outside the format
// or past the arguments (they live in a heap block of exactly their number,
// so the address checker sees one more), the same text twice, and a format
// without braces written as it is, the arguments appended.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "zek/log/log_format.h"

namespace {
struct Streamed {
  int v;
};
std::ostream& operator<<(std::ostream& os, Streamed const& s) { return os << "S" << s.v; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t const n = data[0] % 9;
  std::string const fmt(reinterpret_cast<char const*>(data + 1), size - 1);  // ends at a NUL

  static std::string const text = "text \xc3\xa9t\xc3\xa9";
  static Streamed const streamed{7};
  static int const target = 0;
  zek::detail::FmtArg const all[] = {
      zek::detail::fmtArg(-42),      zek::detail::fmtArg(3.25),
      zek::detail::fmtArg(text),     zek::detail::fmtArg('c'),
      zek::detail::fmtArg(true),     zek::detail::fmtArg(&target),
      zek::detail::fmtArg(streamed), zek::detail::fmtArg(18446744073709551615ULL),
  };
  std::unique_ptr<zek::detail::FmtArg[]> args(n ? new zek::detail::FmtArg[n] : nullptr);
  for (std::size_t i = 0; i < n; ++i) args[i] = all[(i + data[0] / 9) % 8];

  std::string a, b;
  zek::detail::formatTo(a, fmt.c_str(), args.get(), n);
  zek::detail::formatTo(b, fmt.c_str(), args.get(), n);
  if (a != b) std::abort();

  // Into a text that already has room (the reused buffer of the macros).
  std::string c = "prefix";
  c.reserve(4096);
  zek::detail::formatTo(c, fmt.c_str(), args.get(), n);
  if (c.compare(0, 6, "prefix") != 0 || c.compare(6, std::string::npos, a) != 0) std::abort();

  char const* const z = fmt.c_str();
  if (fmt.find_first_of("{}") == std::string::npos) {
    std::string want(z);
    for (std::size_t i = 0; i < n; ++i) {
      std::string one;
      zek::detail::formatTo(one, "{}", &args[i], 1);
      want += ' ' + one;
    }
    if (a != want) std::abort();
  }
  return 0;
}
