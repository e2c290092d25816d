// zek/util/filename.h - Filename, a path held whole and as directory and
// file name.
//
// The library's directory separator is the backslash (separator(), merge);
// on this platform split() also cuts at '/', at whichever of the two comes
// last, so native paths split as expected.  A value type; not thread-safe.
#ifndef ZEK_UTIL_FILENAME_H
#define ZEK_UTIL_FILENAME_H

#include <iosfwd>

#include "zek/base/export.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

class ZEK_API Filename {
 public:
  Filename() {}
  // full_ = full, then split().  Implicit: a view converts to its Filename.
  Filename(istr const& full);
  // dir_ and file_, then merge().
  Filename(istr const& dir, istr const& file);
  Filename(Filename const&) = default;
  Filename& operator=(Filename const&) = default;
  ~Filename() = default;

  static char separator() { return '\\'; }

  Filename& full(istr const& s);  // then split()
  Filename& dir(istr const& s);   // then merge()
  Filename& file(istr const& s);  // then merge()
  String const& full() const { return full_; }
  String const& dir() const { return dir_; }
  String const& file() const { return file_; }

  // full_ = dir_ + '\\' + file_, or file_ when dir_ is empty.
  void merge();
  // dir_ = the text before the last separator, file_ = the text after it;
  // without a separator file_ = full_.
  void split();

  // Block "zek::Filename" with full_, dir_ and file_.
  dumper& dump(dumper& d) const;
  std::ostream& dump(std::ostream& os) const;

 private:
  String full_;
  String dir_;
  String file_;
};

}  // namespace zek

#endif  // ZEK_UTIL_FILENAME_H
