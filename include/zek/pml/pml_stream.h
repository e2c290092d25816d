// zek/pml/pml_stream.h - binding program variables to a pml document.
//
// A class describes its settings once, in a member codec(pml::stream&), with
// one codec call per variable; the same description saves and loads:
//
//   void Settings::codec(pml::stream& s) {
//     pml::codec(s, pml::Field__<bool volatile>("debug", "", debug_));
//     pml::codec(s, pml::Field__<String>("file", "", file_));
//     pml::codec(s, pml::Field__<std::map<String, Bit> >("logs", "", logs_));
//   }
//
//   pml::stream out;                    // output: every field becomes a unit
//   settings.codec(out);                // out.str() == "(debug(1)file(x)logs:map(a(1)))"
//   pml::stream in("cfg(debug(0))", false);   // input: parsed from text
//   settings.codec(in);                 // sets debug_, keeps file_ and logs_
//
// stream: a document (an owned ntv::Unit) plus a direction.  Default-made it
// is an output stream; made from a unit, a text or a file it is an input
// stream.  The direction can be switched (also on a const stream).
//
// Field__<T>: name, type and a pointer to the variable (not owned).  set()
// adds a unit holding the variable to an output stream ("duplicated unit"
// when the name is already there); get() reads the unit of that name from an
// input stream into the variable, which keeps its value when the unit is
// missing or its text does not parse.  T is any type with Unit::operator<<
// and Unit::operator>> (ntv.h, ntv_stl.h), plus std::map<String, Bit>, which
// is written as a unit of type "map" with one child per entry.
//
// One thread at a time; the bound variables are read and written as plain
// values.
#ifndef ZEK_PML_PML_STREAM_H
#define ZEK_PML_PML_STREAM_H

#include <iosfwd>
#include <map>
#include <string>

#include "zek/base/export.h"
#include "zek/base/scalar.h"
#include "zek/base/site.h"
#include "zek/mlc/tracked.h"
#include "zek/pml/ntv.h"
#include "zek/pml/ntv_stl.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_show.h"
#include "zek/pml/show_mode.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {

// Tag selecting the file-reading overloads.
struct ZEK_API from_file {};

// An object that yields a unit name: name(-1) returns it as a C string.
class ZEK_API name_id {
 public:
  virtual char const* name(int id) const = 0;
  virtual ~name_id();
};

class ZEK_API stream {
 public:
  enum { OutputStream = 0, InputStream = 1 };

  // Empty document; output stream.
  stream();
  // The document is a copy of u; input stream.
  explicit stream(ntv::Unit const& u);
  // Input stream parsed from text (ntvFromValueString when bareValue, else
  // ntvFromPml).  Parse errors pass on.
  explicit stream(istr text, bool bareValue = false);
  // Input stream parsed from the named file; a missing file gives an empty
  // document.
  stream(istr filename, from_file, bool bareValue = false);
  stream(stream const& o) = default;
  stream& operator=(stream const& o) = default;

  // Parse again into the document (cleared first); the direction stays and
  // the parse result is not reported.
  void from(istr text, bool bareValue = false);
  void from(istr filename, from_file, bool bareValue = false);

  void setAsInputStream() const { direction_ = InputStream; }
  void setAsOutputStream() const { direction_ = OutputStream; }
  bool isInputStream() const { return direction_ == InputStream; }
  bool isOutputStream() const { return direction_ == OutputStream; }

  ntv::Unit& unit() { return unit_; }
  ntv::Unit const& unit() const { return unit_; }

  stream& name(istr n) {
    unit_.name(n);
    return *this;
  }
  stream& type(istr t) {
    unit_.type(t);
    return *this;
  }
  stream& value(istr v) {
    unit_.setValue(v);
    return *this;
  }
  String const& name() const { return unit_.name(); }
  String const& type() const { return unit_.type(); }

  // Whether find(path) on the document finds a unit.
  bool has(istr path) const;
  // True when nothing is found at path or the unit found is valueEmpty.
  bool empty(istr path) const;

  // The document's operator[]: the const forms give Unit::null() when the
  // child is missing, the mutable forms create it.
  ntv::Unit const& operator[](istr name) const { return unit_[name]; }
  ntv::Unit& operator[](istr name) { return unit_[name]; }
  ntv::Unit const& operator[](name_id const& id) const { return unit_[istr(id.name(-1))]; }
  ntv::Unit& operator[](name_id const& id) { return unit_[istr(id.name(-1))]; }

  // Empties the document.
  stream& clear() {
    unit_.clear();
    return *this;
  }

  // Adds a deep copy of each top-level unit of other whose name (followed
  // as a path) finds nothing here; the others are left alone.
  stream& combine(stream const& other);

  // The document's text in mode m with pattern NAME|TYPE|VALUE.
  String str(ShowMode m = ShowMode(ShowMode::COMPACT)) const;
  void toString(String& out, ShowMode m = ShowMode(ShowMode::COMPACT)) const;

 private:
  ntv::Unit unit_;
  mutable int direction_;
};

// Copies the type and value of s's document into u.
ZEK_API ntv::Unit& operator<<(ntv::Unit& u, stream const& s);
// Copies u's type and value into s's document.
ZEK_API ntv::Unit const& operator>>(ntv::Unit const& u, stream& s);
// Appends the FORMATTED text.
ZEK_API String& operator<<(String& out, stream const& s);
// Writes the COMPACT text.
ZEK_API std::ostream& operator<<(std::ostream& os, stream const& s);

namespace detail {

// "zek::pml::Field__<T>::set", one interned text per T.
template <class T>
char const* fieldSetSite() {
  static std::string const site =
      "zek::pml::Field__<" + ::zek::detail::typeNameFromSignature(__PRETTY_FUNCTION__) + ">::set";
  return site.c_str();
}

// Adds u to s's document; u is released when that throws.
ZEK_API void addFieldUnit(stream& s, ntv::Unit* u, char const* site);

}  // namespace detail

// One described variable.
template <class T>
class Field__ {
 public:
  Field__(istr name, istr type, T& variable) : name_(name), type_(type), variable_(&variable) {}

  // Output direction: a unit named name, typed type, holding the variable.
  stream& set(stream& s) const {
    char const* site = detail::fieldSetSite<T>();
    ntv::Unit* u = ZEK_NEW_AT(site, ntv::Unit)(name_, type_, static_cast<ntv::ValueBase*>(nullptr));
    try {
      *u << *variable_;
    } catch (...) {
      ZEK_DELETE_AT(site, u);
      throw;
    }
    detail::addFieldUnit(s, u, site);
    return s;
  }

  // Input direction: the unit named name, when present and parsable, sets
  // the variable.
  void get(stream const& s) const {
    ntv::Unit const* u = s.unit().at(name_);
    if (u != nullptr) *u >> *variable_;
  }

  istr name() const { return name_; }
  istr type() const { return type_; }
  T* variable() const { return variable_; }

 private:
  istr name_;
  istr type_;
  T* variable_;
};

// An ordered map from String to Bit: a unit of type "map" with one child per
// entry, in key order, holding 1 or 0.
template <>
class ZEK_API Field__<std::map<String, Bit> > {
 public:
  typedef std::map<String, Bit> Map;

  Field__(istr name, istr type, Map& variable) : name_(name), type_(type), variable_(&variable) {}

  stream& set(stream& s) const;
  // Each child of the unit (when it holds a list) is read as a Bit (false
  // when its text does not parse) and stored under the child's name;
  // entries without a child stay.
  void get(stream const& s) const;

  istr name() const { return name_; }
  istr type() const { return type_; }
  Map* variable() const { return variable_; }

 private:
  istr name_;
  istr type_;
  Map* variable_;
};

// Writes (output stream) or reads (input stream) one field; returns s.
template <class T>
stream& codec(stream& s, Field__<T> const& f) {
  if (s.isOutputStream()) {
    f.set(s);
  } else {
    f.get(s);
  }
  return s;
}

namespace ntv {
// Adds one child per entry of m to u (tracked creation under
// "zek::pml::ntv::output_"): named by the key, holding 1 or 0.
ZEK_API void output_(Unit& u, std::map<String, Bit> const& m);
}  // namespace ntv

}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_PML_STREAM_H
