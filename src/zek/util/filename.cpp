// Filename: a whole file name and its two parts.
#include "zek/util/filename.h"

#include <ostream>

#include "zek/log/dumper.h"

namespace zek {

// Keeps a whole name and its directory and file parts in step: setting the whole splits it again,
// and setting either part rebuilds the whole.
Filename::Filename(istr const& full) : full_(full) { split(); }

Filename::Filename(istr const& dir, istr const& file) : dir_(dir), file_(file) { merge(); }

Filename& Filename::full(istr const& s) {
  full_ = String(s);
  split();
  return *this;
}

Filename& Filename::dir(istr const& s) {
  dir_ = String(s);
  merge();
  return *this;
}

Filename& Filename::file(istr const& s) {
  file_ = String(s);
  merge();
  return *this;
}

void Filename::merge() {
  // An empty directory adds no separator, so the whole is then just the file part.
  if (dir_.empty()) {
    full_ = file_;
    return;
  }
  String f(dir_);
  f += separator();
  f += file_;
  full_.swap(f);
}

void Filename::split() {
  dir_.clear();
  file_.clear();
  if (full_.empty()) return;
  // The library's backslash and, on this platform, the native '/'.
  std::string::size_type const at = full_.find_last_of("\\/");
  // The last separator of either kind decides: "a/b\c" gives "a/b" and "c". Without one, the whole
  // name is the file part.
  if (at == std::string::npos) {
    file_ = full_;
    return;
  }
  dir_ = String(full_.substr(0, at));
  file_ = String(full_.substr(at + 1));
}

dumper& Filename::dump(dumper& d) const {
  DumpBlock b(d, "zek::Filename");
  d.field("full_", full_).field("dir_", dir_).field("file_", file_);
  return d;
}

std::ostream& Filename::dump(std::ostream& os) const { return dumpTo(os, *this, true); }

}  // namespace zek
