// zek/util/funcname.h - Funcname, a qualified name held whole and as scope
// and function name, split at the last "::".  A value type; not thread-safe.
#ifndef ZEK_UTIL_FUNCNAME_H
#define ZEK_UTIL_FUNCNAME_H

#include <iosfwd>

#include "zek/base/export.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

class ZEK_API Funcname {
 public:
  Funcname() {}
  // full_ = full, then split().  Implicit: a view converts to its Funcname.
  Funcname(istr const& full);
  // ns_ and func_, then merge().
  Funcname(istr const& ns, istr const& func);
  Funcname(Funcname const&) = default;
  Funcname& operator=(Funcname const&) = default;
  ~Funcname() = default;

  static istr separator() { return istr("::", 2); }

  Funcname& full(istr const& s);  // then split()
  Funcname& ns(istr const& s);    // then merge()
  Funcname& func(istr const& s);  // then merge()
  istr full() const { return istr(full_); }
  istr ns() const { return istr(ns_); }
  istr func() const { return istr(func_); }

  // full_ = ns_ + "::" + func_ (also for an empty ns_).
  void merge();
  // ns_ = the text before the last "::", func_ = the text after it; without
  // "::" func_ = full_.
  void split();

  // Block "zek::Funcname" with full_, ns_ and func_.
  dumper& dump(dumper& d) const;
  std::ostream& dump(std::ostream& os) const;

 private:
  String full_;
  String ns_;
  String func_;
};

}  // namespace zek

#endif  // ZEK_UTIL_FUNCNAME_H
