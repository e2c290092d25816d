// Filename and Funcname: a whole name and its two parts.
#include "zek/util/filename.h"

#include <ostream>

#include "zek/log/dumper.h"
#include "zek/util/funcname.h"

namespace zek {

// ---------------------------------------------------------------- Filename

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

// ---------------------------------------------------------------- Funcname

Funcname::Funcname(istr const& full) : full_(full) { split(); }

Funcname::Funcname(istr const& ns, istr const& func) : ns_(ns), func_(func) { merge(); }

Funcname& Funcname::full(istr const& s) {
  full_ = String(s);
  split();
  return *this;
}

Funcname& Funcname::ns(istr const& s) {
  ns_ = String(s);
  merge();
  return *this;
}

Funcname& Funcname::func(istr const& s) {
  func_ = String(s);
  merge();
  return *this;
}

void Funcname::merge() {
  String f(ns_);
  f += "::";
  f += func_;
  full_.swap(f);
}

void Funcname::split() {
  ns_.clear();
  func_.clear();
  if (full_.empty()) return;
  std::string::size_type const at = full_.rfind("::");
  if (at == std::string::npos) {
    func_ = full_;
    return;
  }
  ns_ = String(full_.substr(0, at));
  func_ = String(full_.substr(at + 2));
}

dumper& Funcname::dump(dumper& d) const {
  DumpBlock b(d, "zek::Funcname");
  d.field("full_", full_).field("ns_", ns_).field("func_", func_);
  return d;
}

std::ostream& Funcname::dump(std::ostream& os) const { return dumpTo(os, *this, true); }

}  // namespace zek
