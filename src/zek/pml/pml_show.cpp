// The pml writers: COMPACT, SIMPLE, MIXED and FORMATTED, for a stream, a
// String and a file; format, the converter classes and the text forms.
//
// The writers walk the tree with explicit stacks, so trees of any depth are
// written without deep recursion.  Text is built in a String; stream targets
// receive it in chunks.
#include "zek/pml/pml_show.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string_view>
#include <vector>

#include "ntv_lazy.h"
#include "pml_write.h"
#include "zek/pml/pml_parser.h"

namespace zek {
namespace pml {

using ntv::ListValue;
using ntv::StringValue;
using ntv::Unit;

namespace {

// The Unit tree as the writers walk it.
struct UnitTree {
  typedef Unit const* Node;
  static Node none() { return nullptr; }
  static std::string_view name(Node u) { return u->name(); }
  static std::string_view type(Node u) { return u->type(); }
  static bool list(Node u) { return u->listValue() != nullptr; }
  typedef Unit* const* Cursor;
  // size() and first() dereference listValue() unchecked, so list() must have answered true for
  // the unit.
  static std::size_t size(Node u) { return u->listValue()->data().size(); }
  // The cursor is a bare pointer into the list's own array: it has no end mark, so size() must
  // bound the walk, and a change to the list during the walk may leave it dangling.
  static Cursor first(Node u) { return u->listValue()->data().data(); }
  static Node at(Cursor c) { return *c; }
  static void step(Cursor& c) { ++c; }
  // Units and values made together lie in memory in the order they were
  // made, which is mostly the order they are written; the processor's own
  // prefetch stops at each page, so ask for the memory a little ahead.
  static void ahead(Node u) {
    // Three addresses 64 bytes apart, starting 2048 bytes past the unit, ask for 192 bytes in a
    // row where cache lines have 64. They may lie beyond the last unit: a prefetch is a hint and
    // does not fault on a bad address.
    char const* const p = reinterpret_cast<char const*>(u);
    __builtin_prefetch(p + 2048);
    __builtin_prefetch(p + 2112);
    __builtin_prefetch(p + 2176);
  }
  static bool leaf(Node u, std::string_view& text) {
    // Without a string value text is left as it was, so the result must be tested before text is
    // used.
    StringValue const* sv = u->stringValue();
    if (sv == nullptr) return false;
    text = sv->data();
    return true;
  }
  static Node parent(Node u) { return u->parent(); }
  static unsigned long index(Node u) { return u->index(); }
};

// These numbers must agree with what ShowMode::get() returns, since ntvToPml passes that straight
// on as the mode. The range tests below also need them to stay contiguous, with kCompact lowest
// and kFormatted highest.
enum Mode { kCompact = 1, kSimple = 2, kMixed = 3, kFormatted = 4 };

void writeTo(Unit const& u, std::string& out, std::ostream* os, int mode, ShowPattern p) {
  // A list not made yet is written from its document (the same bytes).
  if (detail::LazyDocument::write(u, out, os, mode, p)) return;
  // Reached only when the lazy document declined the unit. Both ways get the same out, os, mode
  // and pattern, so a change to the output of one has to be matched in the other.
  detail::writeTree<UnitTree>(&u, out, os, mode, p);
}

bool toStream(Unit const& u, std::ostream& os, int mode, ShowPattern p) {
  // Refused before anything is written: 0 and 5 fall just outside 1 to 4 and give false with os
  // untouched.
  if (mode < kCompact || mode > kFormatted) return false;
  // A working buffer for this call alone; the text passes through it on its way to os.
  std::string buf;
  writeTo(u, buf, &os, mode, p);
  return true;
}

bool toString(Unit const& u, String& out, int mode, ShowPattern p) {
  if (mode < kCompact || mode > kFormatted) return false;
  // The null stream makes out itself the target, so the whole text stays in the caller's string.
  writeTo(u, out, nullptr, mode, p);
  return true;
}

bool toFile(Unit const& u, File const& file, int mode, ShowPattern p) {
  // toStream tests the mode again, but testing here first keeps a bad mode from opening the file
  // at all.
  if (mode < kCompact || mode > kFormatted) return false;
  std::ofstream f;
  if (!file.open(f)) return false;
  return toStream(u, f, mode, p);
}

template <class Src, class Dst>
bool formatAny(Src& in, Dst& out, ShowMode m, ShowPattern p) {
  // Each step guards the next: an unknown mode leaves the input unread, and input that does not
  // parse leaves out untouched. The whole tree is built in u before writing starts.
  if (!m.known()) return false;
  Unit u;
  if (!ntvFromPml(u, in)) return false;
  return ntvToPml(u, out, m, p);
}

}  // namespace

// ------------------------------------------------------------ the writers

bool ntvToCompactPml(Unit const& u, std::ostream& out, ShowPattern p) {
  // The mode is a constant within the range, so the stream and String forms with a fixed mode
  // return true; the File forms return false when the file does not open.
  return toStream(u, out, kCompact, p);
}
bool ntvToCompactPml(Unit const& u, String& out, ShowPattern p) {
  return toString(u, out, kCompact, p);
}
bool ntvToCompactPml(Unit const& u, File const& out, ShowPattern p) {
  return toFile(u, out, kCompact, p);
}
bool ntvToSimplePml(Unit const& u, std::ostream& out, ShowPattern p) {
  return toStream(u, out, kSimple, p);
}
bool ntvToSimplePml(Unit const& u, String& out, ShowPattern p) {
  return toString(u, out, kSimple, p);
}
bool ntvToSimplePml(Unit const& u, File const& out, ShowPattern p) {
  return toFile(u, out, kSimple, p);
}
bool ntvToMixedPml(Unit const& u, std::ostream& out, ShowPattern p) {
  return toStream(u, out, kMixed, p);
}
bool ntvToMixedPml(Unit const& u, String& out, ShowPattern p) {
  return toString(u, out, kMixed, p);
}
bool ntvToMixedPml(Unit const& u, File const& out, ShowPattern p) {
  return toFile(u, out, kMixed, p);
}
bool ntvToFormattedPml(Unit const& u, std::ostream& out, ShowPattern p) {
  return toStream(u, out, kFormatted, p);
}
bool ntvToFormattedPml(Unit const& u, String& out, ShowPattern p) {
  return toString(u, out, kFormatted, p);
}
bool ntvToFormattedPml(Unit const& u, File const& out, ShowPattern p) {
  return toFile(u, out, kFormatted, p);
}

bool ntvToPml(Unit const& u, std::ostream& out, ShowMode m, ShowPattern p) {
  // The mode is not checked here; toStream, toString and toFile turn down a number outside the
  // range with false.
  return toStream(u, out, m.get(), p);
}
bool ntvToPml(Unit const& u, String& out, ShowMode m, ShowPattern p) {
  return toString(u, out, m.get(), p);
}
bool ntvToPml(Unit const& u, File const& out, ShowMode m, ShowPattern p) {
  return toFile(u, out, m.get(), p);
}

bool format(std::istream& in, std::ostream& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(std::istream& in, String& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(std::istream& in, File const& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(char const*& in, std::ostream& out, ShowMode m, ShowPattern p) {
  // in is the caller's own pointer, handed on by reference, so any move the parser makes is seen
  // by the caller.
  return formatAny(in, out, m, p);
}
bool format(char const*& in, String& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(char const*& in, File const& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(istr in, std::ostream& out, ShowMode m, ShowPattern p) {
  // Here in is a copy, and formatAny's reference binds to that, so the caller's istr keeps its
  // place.
  return formatAny(in, out, m, p);
}
bool format(istr in, String& out, ShowMode m, ShowPattern p) { return formatAny(in, out, m, p); }
bool format(istr in, File const& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(File const& in, std::ostream& out, ShowMode m, ShowPattern p) {
  // Src is deduced as File const, which lets a constant file bind to formatAny's plain reference.
  return formatAny(in, out, m, p);
}
bool format(File const& in, String& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(File const& in, File const& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}

// ------------------------------------------------- modes stored in a unit

Unit& operator<<(Unit& u, ShowPattern const& p) {
  // The pattern is stored as its name, not its number, so the unit's value is ordinary text that
  // the writers can show.
  u.setValue(istr(showPatternName(p)));
  return u;
}

Unit& operator<<(Unit& u, ShowMode const& m) {
  u.setValue(istr(showModeName(m)));
  return u;
}

// ------------------------------------------------------------- converters

pmlType::~pmlType() {}
pmlString::~pmlString() {}
pmlFile::~pmlFile() {}

bool pmlString::fromNTV(Unit const& u, ShowMode m, ShowPattern p) {
  ntvToPml(u, data_, m, p);
  return true;
}

// data_ is only read, so the same object can be converted again.
bool pmlString::toNTV(Unit& u) const { return ntvFromPml(u, istr(data_)); }

bool pmlFile::fromNTV(Unit const& u, ShowMode m, ShowPattern p) { return ntvToPml(u, file_, m, p); }

bool pmlFile::toNTV(Unit& u) const {
  // bareValue_ selects the parser: one takes the file's content as a value alone, the other as a
  // whole unit.
  return bareValue_ ? ntvFromValueString(u, file_) : ntvFromPml(u, file_);
}

// ------------------------------------------------------ text forms of Unit

namespace ntv {

String Unit::str(ShowMode m) const {
  String s;
  // The result is dropped: for a mode out of range nothing is written and the empty string is
  // returned.
  ntvToPml(*this, s, m, ShowPattern());
  return s;
}

// With a mode out of range out keeps its former content, and the caller gets no sign of it.
void Unit::toString(String& out, ShowMode m) const { ntvToPml(*this, out, m, ShowPattern()); }

std::ostream& operator<<(std::ostream& os, Unit const& u) {
  // Insertion has no place for a mode, so it is fixed to the formatted one with the default
  // pattern; str() and toString() take a mode.
  ntvToFormattedPml(u, os, ShowPattern());
  return os;
}

String& operator<<(String& out, Unit const& u) {
  ntvToFormattedPml(u, out, ShowPattern());
  return out;
}

}  // namespace ntv

}  // namespace pml
}  // namespace zek
