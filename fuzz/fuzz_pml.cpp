// libFuzzer harness of the pml parser and writers.
//
// The input is parsed as a whole unit (ntvFromPml) and as a bare value
// (ntvFromValueString), from the text and from a stream; both sources must
// agree, on a refusal also on its text, line, column and path.  Refused
// input throws pmlParseError and nothing else.  For
// every tree the parser accepts, the tree is written in each show mode (with
// the path comments in FORMATTED) and parsed back; the result must be the
// same tree (a unit without value comes back holding an empty text).  Deep
// copies must equal their original.  The strict check never throws, and a
// text it accepts is read by the parser, unit after unit, to its end.
// The tree a text parse makes a level at a time must be the one built at
// once: the same outcome, error and kept units, and the same answers to a
// sequence of lookups, walks, writes, copies and changes driven by the
// input's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zek/pml/ntv.h"
#include "zek/pml/pml_check.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_show.h"

namespace {

using zek::istr;
using zek::String;
using zek::pml::ShowMode;
using zek::pml::ShowPattern;
using zek::pml::ntv::ListValue;
using zek::pml::ntv::Unit;

bool sameTree(Unit const& a, Unit const& b) {
  // Iterative: trees may be deep.
  struct Pair {
    Unit const* a;
    Unit const* b;
  };
  std::vector<Pair> work{{&a, &b}};
  while (!work.empty()) {
    Pair p = work.back();
    work.pop_back();
    if (p.a->name() != p.b->name() || p.a->type() != p.b->type()) return false;
    ListValue const* la = p.a->listValue();
    ListValue const* lb = p.b->listValue();
    if ((la == nullptr) != (lb == nullptr)) return false;
    if (la == nullptr) {
      if (std::string(p.a->getStringValue()) != std::string(p.b->getStringValue())) return false;
      continue;
    }
    if (la->size() != lb->size()) return false;
    for (unsigned long i = 0; i < la->size(); ++i)
      work.push_back(Pair{la->data()[i], lb->data()[i]});
  }
  return true;
}

enum Outcome { Parsed, Refused };

// Where the last refusal was: the text, line, column and path.
std::string lastError;

template <class Parse>
Outcome tryParse(Unit& u, Parse parse) {
  try {
    parse(u);
    return Parsed;
  } catch (zek::pml::pmlParseError const& e) {
    lastError = std::string(e.what()) + "@" + std::to_string(e.line()) + ":" +
                std::to_string(e.column()) + " " + e.path();
    return Refused;
  } catch (std::invalid_argument const&) {
    std::abort();  // every refusal says where
  }
}

void roundTrip(Unit const& u) {
  for (int mode = ShowMode::COMPACT; mode <= ShowMode::FORMATTED; ++mode) {
    for (int pattern : {int(ShowPattern::DEFAULT), int(ShowPattern::DEFAULT | ShowPattern::PATH)}) {
      String text;
      if (!zek::pml::ntvToPml(u, text, ShowMode(mode), ShowPattern(pattern))) std::abort();
      Unit back;
      try {
        if (!zek::pml::ntvFromPml(back, istr(text))) std::abort();
      } catch (std::invalid_argument const&) {
        std::abort();  // the writers' text is always readable
      }
      if (!sameTree(u, back)) std::abort();
    }
  }
}

// Applies the same operation, picked by op, to the units a (of the lazily
// made tree) and b (of the eager one); aborts when they answer differently.
// Moves both cursors along the trees.
void step(Unit*& a, Unit*& b, unsigned char op, Unit& rootA, Unit& rootB) {
  unsigned long const n = a->numofChildren();
  if (n != b->numofChildren()) std::abort();
  switch (op % 9) {
    case 0:  // down to a child by index
      if (n != 0) {
        a = a->at(static_cast<unsigned long>(op / 9) % n);
        b = b->at(static_cast<unsigned long>(op / 9) % n);
      }
      break;
    case 1:  // down by key, through the const lookup
      if (n != 0) {
        Unit const* ca = static_cast<Unit const*>(a)->at(static_cast<unsigned long>(op) % n);
        String const key =
            ca->name().empty() ? String("[" + std::to_string(op % n) + "]") : ca->name();
        Unit const* x = static_cast<Unit const*>(a)->at(istr(key));
        Unit const* y = static_cast<Unit const*>(b)->at(istr(key));
        if ((x == nullptr) != (y == nullptr) || (x && x->path() != y->path())) std::abort();
      }
      break;
    case 2:  // up
      if (a->parent() != nullptr && b->parent() != nullptr) {
        a = a->parent();
        b = b->parent();
      }
      break;
    case 3:  // a text form
      if (a->str(ShowMode(1 + op / 9 % 4)) != b->str(ShowMode(1 + op / 9 % 4))) std::abort();
      break;
    case 4: {  // a walk
      std::string wa, wb;
      for (Unit const& c : *static_cast<Unit const*>(a)) wa += c.name() + c.type() + "|";
      for (Unit const& c : *static_cast<Unit const*>(b)) wb += c.name() + c.type() + "|";
      if (wa != wb) std::abort();
      break;
    }
    case 5: {  // a copy, then the original changed
      Unit ca(*a), cb(*b);
      if (!sameTree(ca, cb)) std::abort();
      int thrown = 0;
      try {
        a->addChild(istr("added"), istr(""), istr("1"));
      } catch (std::invalid_argument const&) {
        thrown += 1;
      }
      try {
        b->addChild(istr("added"), istr(""), istr("1"));
      } catch (std::invalid_argument const&) {
        thrown += 2;
      }
      if ((thrown == 1 || thrown == 2) || !sameTree(ca, cb)) std::abort();
      break;
    }
    case 6: {  // the value moved to another unit and back
      Unit ha, hb;
      ha.value(a->popValue());
      hb.value(b->popValue());
      if (!sameTree(ha, hb)) std::abort();
      a->value(ha.popValue());
      b->value(hb.popValue());
      break;
    }
    case 7:  // the path of this unit, and a lookup of it from the root
      if (a->path() != b->path()) std::abort();
      if ((rootA.find(istr(a->path())) == nullptr) != (rootB.find(istr(b->path())) == nullptr))
        std::abort();
      break;
    default:  // back to the top
      a = &rootA;
      b = &rootB;
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const text(reinterpret_cast<char const*>(data), size);
  std::string const cut = text.substr(0, text.find('\0'));

  Unit whole;
  Outcome const w =
      tryParse(whole, [&](Unit& u) { zek::pml::ntvFromPml(u, istr(text.data(), text.size())); });
  std::string const textError = lastError;
  Unit viaStream;
  std::istringstream in(cut);
  Outcome const s = tryParse(viaStream, [&](Unit& u) { zek::pml::ntvFromPml(u, in); });
  if (w != s) std::abort();
  if (w == Refused && textError != lastError) std::abort();  // the same place from both sources
  Unit eager;
  zek::pml::detail::eagerTreeParse(true);
  Outcome const e =
      tryParse(eager, [&](Unit& u) { zek::pml::ntvFromPml(u, istr(text.data(), text.size())); });
  zek::pml::detail::eagerTreeParse(false);
  if (e != w || (w == Refused && lastError != textError)) std::abort();
  if (!sameTree(whole, eager)) std::abort();  // also the units kept on a refusal
  if (w == Parsed) {
    Unit lazy;
    zek::pml::ntvFromPml(lazy, istr(text.data(), text.size()));
    Unit* a = &lazy;
    Unit* b = &eager;
    for (std::size_t i = 0; i < size && i < 64; ++i) step(a, b, data[size - 1 - i], lazy, eager);
    if (!sameTree(lazy, eager)) std::abort();
  }
  if (w == Parsed) {
    if (!sameTree(whole, viaStream)) std::abort();
    roundTrip(whole);
    Unit copy(whole);
    if (!sameTree(copy, whole)) std::abort();
  }

  zek::pml::CheckResult const chk = zek::pml::check(text);
  if (chk) {
    char const* p = text.c_str();  // no NUL inside: the check refuses one
    for (std::size_t i = 0; i < chk.units; ++i) {
      Unit u;
      if (tryParse(u, [&](Unit& x) { zek::pml::ntvFromPml(x, p); }) != Parsed) std::abort();
    }
    zek::pml::CheckResult const rest = zek::pml::check(p);
    if (!rest || rest.units != 0) std::abort();  // only blanks and comments are left
  }

  Unit value;
  if (tryParse(value, [&](Unit& u) { zek::pml::ntvFromValueString(u, istr(cut)); }) == Parsed) {
    roundTrip(value);
  }
  return 0;
}
