// Funcname: a qualified name and its two parts.
#include "zek/util/funcname.h"

#include <ostream>

#include "zek/log/dumper.h"

namespace zek {

// Keeps a qualified name and its two parts in step: a new whole is split at its last "::", and a
// new part rebuilds the whole through merge.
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
  // The "::" is written even when ns_ is empty, so "f" alone becomes "::f", which split takes
  // apart into the same two parts.
  f += "::";
  f += func_;
  full_.swap(f);
}

void Funcname::split() {
  ns_.clear();
  func_.clear();
  if (full_.empty()) return;
  // Searching from the end keeps nested scopes together: "a::b::c" gives "a::b" and "c".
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
