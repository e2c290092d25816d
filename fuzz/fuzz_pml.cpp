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
