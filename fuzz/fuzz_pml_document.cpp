// libFuzzer harness of the compact pml Document, differential against the
// tree parser.
//
// The input, cut at its first NUL, is parsed as a whole unit and as a bare
// value, once into a Document and once into a Unit tree (ntvFromPml /
// ntvFromValueString on the text in memory).  Both must refuse alike (the
// same text, line, column and path) or accept alike; an accepted text must
// give the same tree (toUnit), the same bytes from every writer, and the
// same answers to lookups of paths made from the input's own bytes and of
// the paths of its units.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "zek/pml/ntv.h"
#include "zek/pml/pml_document.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_show.h"

namespace {

using zek::istr;
using zek::String;
using zek::pml::Document;
using zek::pml::pmlParseError;
using zek::pml::ShowMode;
using zek::pml::ShowPattern;
using zek::pml::ntv::Unit;

struct Refusal {
  bool refused = false;
  std::string what, path;
  unsigned long line = 0, column = 0;
  void set(pmlParseError const& e) {
    refused = true;
    what = e.what();
    path = e.path();
    line = e.line();
    column = e.column();
  }
  bool operator!=(Refusal const& o) const {
    return refused != o.refused || what != o.what || path != o.path || line != o.line ||
           column != o.column;
  }
};

// A failed comparison names its line before aborting.
#define check(ok)                                                        \
  do {                                                                   \
    if (!(ok)) {                                                         \
      std::fprintf(stderr, "fuzz_pml_document:%d: %s\n", __LINE__, #ok); \
      std::abort();                                                      \
    }                                                                    \
  } while (0)

// The paths of every unit of the tree (iterative; deep trees).
std::vector<std::string> paths(Unit const& top) {
  std::vector<std::string> out;
  std::vector<Unit const*> stack{&top};
  while (!stack.empty() && out.size() < 200) {
    Unit const* u = stack.back();
    stack.pop_back();
    out.push_back(u->path());
    if (zek::pml::ntv::ListValue const* lv = u->listValue()) {
      for (Unit const* c : *lv) stack.push_back(c);
    }
  }
  return out;
}

void compare(std::string const& text, bool bare) {
  Refusal rt, rd;
  Unit tree;
  try {
    if (bare) {
      zek::pml::ntvFromValueString(tree, istr(text));
    } else {
      zek::pml::ntvFromPml(tree, istr(text));
    }
  } catch (pmlParseError const& e) {
    rt.set(e);
  } catch (...) {
    std::abort();
  }
  Document doc;
  try {
    doc = Document(text, bare);
  } catch (pmlParseError const& e) {
    rd.set(e);
  } catch (...) {
    std::abort();  // every refusal is a pmlParseError
  }
  check(!(rt != rd));
  if (rt.refused) {
    check(doc.empty());
    return;
  }
  Unit back;
  doc.toUnit(back);
  String a, b;
  zek::pml::ntvToCompactPml(back, a, ShowPattern(15));
  zek::pml::ntvToCompactPml(tree, b, ShowPattern(15));
  check(a == b);
  for (int mode = 1; mode <= 4; ++mode) {
    for (int pattern : {7, 15, 0, 6}) {
      String want, got;
      zek::pml::ntvToPml(tree, want, ShowMode(mode), ShowPattern(pattern));
      doc.write(got, ShowMode(mode), ShowPattern(pattern));
      check(want == got);
    }
  }
  // Lookups: the paths of the units, and paths cut from the input.
  std::vector<std::string> ps = paths(tree);
  for (std::size_t at = 0; at < text.size() && ps.size() < 260; at += 7)
    ps.push_back(text.substr(at, 1 + at % 11));
  for (std::string const& p : ps) {
    Unit const* u = tree.find(istr(p));
    Document::Node const n = doc.find(p);
    check(n.valid() == (u != nullptr));
    if (u == nullptr) continue;
    check(n.path() == u->path());
    check(n.size() == u->numofChildren());
    check(std::string(n.name()) == u->name());
    int vi = 0, di = 0;
    bool const ok = (*u) >> vi;
    check(n.get("", di) == ok && di == vi);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const text(reinterpret_cast<char const*>(data), size);
  std::string const cut = text.substr(0, text.find('\0'));
  compare(cut, false);
  compare(cut, true);
  return 0;
}
