// zek/log/current.h - a source position: file, line, function and a print
// prefix.
//
// A plain value, copied freely.  file and func point to static C strings (the
// compiler's __FILE__ and an interned or literal qualified function name) and
// are never owned.  The prefix is written before the position in its text
// form; it may be changed through a const object, because the text forms set
// it while writing.  A Current is used by one thread at a time.
//
//   Current here(__FILE__, __LINE__, "zek::TimerManager::start");
//   os << here;                          // zek::TimerManager::start(timer.cpp:12)
//   os << here.prefix("\n        AT: "); // the framed-report form
#ifndef ZEK_LOG_CURRENT_H
#define ZEK_LOG_CURRENT_H

#include <iosfwd>
#include <string>

#include "zek/base/export.h"
#include "zek/string/istr.h"

namespace zek {

class dumper;

class ZEK_API Current {
 public:
  // A default position: no file, line 0, no function, empty prefix.
  Current() = default;
  // A position with an empty prefix.  file and func must outlive the object.
  Current(char const* file, unsigned int line, char const* func)
      : file_(file), line_(line), func_(func) {}
  Current(Current const&) = default;
  Current& operator=(Current const&) = default;
  ~Current() = default;

  char const* file() const { return file_; }
  unsigned int line() const { return line_; }
  char const* func() const { return func_; }

  // Sets the prefix (null means empty); allowed on a const object.
  Current const& prefix(char const* p) const {
    prefix_ = p ? p : "";
    return *this;
  }
  istr prefix() const { return istr(prefix_); }

  // Orders by file text (bytes compared unsigned), then line, then function
  // text.  A null text orders before every other text.  Used as a map key.
  bool operator<(Current const& o) const;
  bool operator==(Current const& o) const { return !(*this < o) && !(o < *this); }

  // The file's name without its directory: the text after the last '\\' or
  // '/', or the whole path.  Empty for a null file.
  static char const* baseName(char const* path);

  // "zek::Current" block with the fields "_v.file()", "_v.line()",
  // "_v.func()" and "_v.prefix()".
  dumper& dump(dumper& d) const;

 private:
  char const* file_ = nullptr;
  unsigned int line_ = 0;
  char const* func_ = nullptr;
  mutable std::string prefix_;
};

// Text form: func, then "(" file-name ":" line ")" when there is a file.
// With a prefix the text is written after it, wrapped so that the first line
// is at most 119 characters; the rest is right-aligned on a 118-character
// line of its own.
ZEK_API std::ostream& operator<<(std::ostream& os, Current const& c);
ZEK_API dumper& operator<<(dumper& d, Current const& c);

}  // namespace zek

#endif  // ZEK_LOG_CURRENT_H
