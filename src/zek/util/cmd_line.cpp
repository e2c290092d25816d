// CmdLine: the argument vector split into command and arguments.
#include "zek/util/cmd_line.h"

#include <ostream>

#include "zek/log/dumper.h"
#include "zek/util/filename.h"

namespace zek {

// Keeps the argument count and vector as given and derives from them the command, which is the
// file part of argv[0], and a list of strings for the rest. Both constructors start empty; the
// second hands over to init, which replaces any earlier result.
CmdLine::CmdLine() : argc_(0), argv_(nullptr) {}

CmdLine::CmdLine(int argc, char** argv) : argc_(0), argv_(nullptr) { init(argc, argv); }

CmdLine& CmdLine::init(int argc, char** argv) {
  argc_ = argc;
  argv_ = argv;
  cmd_.clear();
  args_.clear();
  // With no arguments or a null vector the command and list stay empty, while argc_ keeps the
  // value passed; dump therefore tests argv_ before it trusts the count.
  if (argc < 1 || !argv) return *this;
  cmd_ = Filename(istr(argv[0])).file();
  args_.reserve(static_cast<std::size_t>(argc - 1));
  for (int i = 1; i < argc; ++i) args_.push_back(String(argv[i]));
  return *this;
}

dumper& CmdLine::dump(dumper& d) const {
  DumpBlock b(d, "zek::CmdLine");
  d.field("argc_", argc_);
  d.indent();
  if (!d.compact()) d.raw("argv = ");
  {
    // Each entry as a pointer to a character: its first character, or null.
    DumpBlock arr(d, "zek::array_ref");
    int const n = argv_ ? argc_ : 0;
    for (int i = 0; i < n; ++i) {
      d.indent();
      if (argv_[i]) {
        d << argv_[i][0];
      } else {
        d.raw("null");
      }
      d.endline();
    }
  }
  d.endline();
  d.field("cmd_", cmd_);
  d.field("args_", args_);
  return d;
}

std::ostream& CmdLine::dump(std::ostream& os) const {
  dumper d(os, true, "\n", "    ", 0, "");
  dump(d);
  return os;
}

std::ostream& operator<<(std::ostream& os, CmdLine const& c) { return c.dump(os); }

}  // namespace zek
