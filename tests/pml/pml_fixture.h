// Small helpers of the pml tests: a one-line description of a tree and a
// scratch file.
#ifndef ZEK_TESTS_PML_PML_FIXTURE_H
#define ZEK_TESTS_PML_PML_FIXTURE_H

#include <unistd.h>

#include <cstdio>
#include <string>

#include "zek/mlc/tracked.h"
#include "zek/pml/ntv.h"

namespace zek_test {

// name[:type] followed by ="text" for a leaf, {children} for a list, or
// nothing for a unit without value.
inline std::string describe(zek::pml::ntv::Unit const& u) {
  std::string s = u.name();
  if (!u.type().empty()) s += ":" + u.type();
  if (zek::pml::ntv::StringValue const* sv = u.stringValue()) {
    s += "=\"" + sv->data() + "\"";
  } else if (zek::pml::ntv::ListValue const* lv = u.listValue()) {
    s += "{";
    bool first = true;
    for (zek::pml::ntv::Unit const* c : *lv) {
      if (!first) s += ",";
      first = false;
      s += describe(*c);
    }
    s += "}";
  }
  return s;
}

// The same tree, where a unit without value counts as one holding "".
inline bool sameTree(zek::pml::ntv::Unit const& a, zek::pml::ntv::Unit const& b) {
  if (a.name() != b.name() || a.type() != b.type()) return false;
  zek::pml::ntv::ListValue const* la = a.listValue();
  zek::pml::ntv::ListValue const* lb = b.listValue();
  if ((la == nullptr) != (lb == nullptr)) return false;
  if (la == nullptr) return std::string(a.getStringValue()) == std::string(b.getStringValue());
  if (la->size() != lb->size()) return false;
  for (unsigned long i = 0; i < la->size(); ++i)
    if (!sameTree(*la->data()[i], *lb->data()[i])) return false;
  return true;
}

// A document of levels nested lists around one leaf: a(a(...a(x)...)).
inline std::string nestedDocument(unsigned long levels) {
  std::string s;
  for (unsigned long i = 0; i < levels; ++i) s += "a(";
  s += "x";
  s.append(levels, ')');
  return s;
}

// Releases what the library made by tracked creation (for std::unique_ptr).
struct TrackedDelete {
  template <class T>
  void operator()(T* p) const {
    ZEK_DELETE(p);
  }
};

// A file name in the temporary directory, removed at the end of the scope.
class TempFile {
 public:
  explicit TempFile(char const* tag) {
    static int seq = 0;
    name_ = "/tmp/zek_pml_" + std::to_string(::getpid()) + "_" + tag + "_" + std::to_string(seq++);
    std::remove(name_.c_str());
  }
  ~TempFile() { std::remove(name_.c_str()); }
  std::string const& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace zek_test

#endif  // ZEK_TESTS_PML_PML_FIXTURE_H
