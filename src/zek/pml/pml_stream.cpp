// The pml stream: a document with a direction, and the map binding.
#include "zek/pml/pml_stream.h"

#include <ostream>
#include <stdexcept>

namespace zek {
namespace pml {

// Keeps one ntv unit together with a direction. Text or a file is parsed into the unit, as a bare
// value or as pml, and the unit is rendered back in a chosen mode, formatted into a String or
// compact onto an ostream. The map binding works on the same unit: set() builds a child unit and
// hands it over through addFieldUnit(), and get() finds it by name and reads its children back
// into the map.
name_id::~name_id() {}

stream::stream() : direction_(OutputStream) {}

stream::stream(ntv::Unit const& u) : unit_(u), direction_(InputStream) {}

stream::stream(istr text, bool bareValue) : direction_(InputStream) { from(text, bareValue); }

stream::stream(istr filename, from_file tag, bool bareValue) : direction_(InputStream) {
  from(filename, tag, bareValue);
}

void stream::from(istr text, bool bareValue) {
  if (bareValue) {
    ntvFromValueString(unit_, text);
  } else {
    ntvFromPml(unit_, text);
  }
}

void stream::from(istr filename, from_file, bool bareValue) {
  File const file(filename);
  if (bareValue) {
    ntvFromValueString(unit_, file);
  } else {
    ntvFromPml(unit_, file);
  }
}

bool stream::has(istr path) const { return unit_.find(path) != nullptr; }

bool stream::empty(istr path) const {
  ntv::Unit const* u = unit_.find(path);
  return u == nullptr || u->valueEmpty();
}

// Where both streams have a child of the same name, this stream's child stays: a, b combined with
// b, c gives a, b, c. Without a list in the other stream nothing changes.
stream& stream::combine(stream const& other) {
  ntv::ListValue const* lv = other.unit_.listValue();
  if (lv == nullptr) return *this;
  // By index: other may be this stream, whose list grows meanwhile.
  unsigned long const n = lv->size();
  for (unsigned long i = 0; i < n; ++i) {
    ntv::Unit const& c = *other.unit_.listValue()->data()[i];
    if (unit_.find(istr(c.name())) == nullptr) unit_.addChild(c);
  }
  return *this;
}

String stream::str(ShowMode m) const { return unit_.str(m); }

void stream::toString(String& out, ShowMode m) const { unit_.toString(out, m); }

ntv::Unit& operator<<(ntv::Unit& u, stream const& s) {
  u << s.unit();
  return u;
}

ntv::Unit const& operator>>(ntv::Unit const& u, stream& s) {
  s.unit() << u;
  return u;
}

String& operator<<(String& out, stream const& s) {
  ntvToFormattedPml(s.unit(), out, ShowPattern());
  return out;
}

std::ostream& operator<<(std::ostream& os, stream const& s) {
  ntvToCompactPml(s.unit(), os, ShowPattern());
  return os;
}

namespace detail {

// Takes over u in every outcome: the unit owns it once addChild() returns true, and a refusal or
// an exception deletes it here, under the caller's site. Callers must not touch u afterwards.
void addFieldUnit(stream& s, ntv::Unit* u, char const* site) {
  bool added = false;
  try {
    added = s.unit().addChild(u);
  } catch (...) {
    ZEK_DELETE_AT(site, u);
    throw;
  }
  if (!added) ZEK_DELETE_AT(site, u);
}

}  // namespace detail

// ------------------------------------------------------ std::map<String, Bit>

namespace ntv {

void output_(Unit& u, std::map<String, Bit> const& m) {
  for (std::map<String, Bit>::const_iterator it = m.begin(); it != m.end(); ++it) {
    Unit* c = ZEK_NEW_AT("zek::pml::ntv::output_", Unit)(istr(it->first), istr(),
                                                         istr(it->second.value() ? "1" : "0"));
    bool added = false;
    try {
      added = u.addChild(c);
    } catch (...) {
      ZEK_DELETE_AT("zek::pml::ntv::output_", c);
      throw;
    }
    if (!added) ZEK_DELETE_AT("zek::pml::ntv::output_", c);
  }
}

}  // namespace ntv

stream& Field__<std::map<String, Bit> >::set(stream& s) const {
  char const* site = detail::fieldSetSite<Map>();
  ntv::Unit* u = ZEK_NEW_AT(site, ntv::Unit)(name_);
  try {
    u->type(istr("map"));
    ntv::output_(*u, *variable_);
  } catch (...) {
    ZEK_DELETE_AT(site, u);
    throw;
  }
  // Must stay outside the try block: addFieldUnit() already deletes u when it throws, so the
  // handler above would delete it a second time.
  detail::addFieldUnit(s, u, site);
  return s;
}

// The map is not cleared first: listed entries overwrite or add keys, and other keys survive. A
// missing unit or one without a list leaves the map as it was.
void Field__<std::map<String, Bit> >::get(stream const& s) const {
  ntv::Unit const* u = s.unit().at(name_);
  if (u == nullptr) return;
  ntv::ListValue const* lv = u->listValue();
  if (lv == nullptr) return;
  for (ntv::Unit const* c : *lv) {
    Bit b(false);
    *c >> b;
    (*variable_)[c->name()] = b;
  }
}

}  // namespace pml
}  // namespace zek
