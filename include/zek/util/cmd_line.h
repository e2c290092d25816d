// zek/util/cmd_line.h - a program's argument vector, split.
//
// CmdLine keeps the vector it was given (not copied: it must outlive the
// CmdLine when argv() is used or the CmdLine is dumped), the file-name part
// of argv[0] without its directory as cmd(), and copies of argv[1..argc-1] as
// args().  A null entry gives an empty string; argc below 1 gives no command
// and no arguments.
#ifndef ZEK_UTIL_CMD_LINE_H
#define ZEK_UTIL_CMD_LINE_H

#include <iosfwd>
#include <vector>

#include "zek/base/export.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

class ZEK_API CmdLine {
 public:
  typedef std::vector<String> args_type;

  CmdLine();
  CmdLine(int argc, char** argv);
  CmdLine(CmdLine const&) = default;
  CmdLine& operator=(CmdLine const&) = default;
  ~CmdLine() = default;

  // Replaces the whole command line; returns this one.
  CmdLine& init(int argc, char** argv);

  int argc() const { return argc_; }
  char** argv() const { return argv_; }
  String& cmd() { return cmd_; }
  String const& cmd() const { return cmd_; }
  args_type& args() { return args_; }
  args_type const& args() const { return args_; }

  // Block "zek::CmdLine": argc_, argv (a "zek::array_ref" of the first
  // character of each entry, or null), cmd_ and args_.
  dumper& dump(dumper& d) const;
  // The same, compact, on a plain stream.
  std::ostream& dump(std::ostream& os) const;

 private:
  int argc_;
  char** argv_;
  String cmd_;
  args_type args_;
};

ZEK_API std::ostream& operator<<(std::ostream& os, CmdLine const& c);

}  // namespace zek

#endif  // ZEK_UTIL_CMD_LINE_H
