// libFuzzer harness of the streaming pml reader.
//
// The input, cut at its first NUL, is read by pmlReader as a whole unit and
// as a bare value.  The events must be well formed (lists balanced, End
// last and then for good, the depth as the events say) and describe the
// same tree the parser builds from a std::istream through the lexer's
// character interface; a refusal must carry the parser's text, line, column
// and path.  Input the parser refuses as "duplicated unit" is only checked
// for form (the reader does not look for duplicated names).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zek/pml/ntv.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_reader.h"

namespace {

using zek::pml::pmlParseError;
using zek::pml::pmlReader;
using zek::pml::ntv::ListValue;
using zek::pml::ntv::Unit;

// name[:type] then ="text", {children} or nothing; iterative (deep trees).
std::string describe(Unit const& top) {
  std::string out;
  struct Frame {
    Unit const* u;
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto head = [&](Unit const& u) {
    out += u.name();
    if (!u.type().empty()) out += ":" + u.type();
    if (ListValue const* lv = u.listValue()) {
      out += "{";
      stack.push_back(Frame{&u, 0});
      (void)lv;
    } else if (u.stringValue() != nullptr) {
      out += "=\"" + std::string(u.getStringValue()) + "\"";
    }
  };
  head(top);
  while (!stack.empty()) {
    Frame& f = stack.back();
    ListValue const* lv = f.u->listValue();
    if (f.next < lv->size()) {
      if (f.next > 0) out += ",";
      Unit const& c = *lv->data()[f.next++];
      head(c);
    } else {
      stack.pop_back();
      out += "}";
    }
  }
  return out;
}

struct Outcome {
  bool refused = false;
  std::string what, path, tree;
  unsigned long line = 0, column = 0;

  void refusedBy(pmlParseError const& e) {
    refused = true;
    what = e.what();
    path = e.path();
    line = e.line();
    column = e.column();
  }
};

Outcome read(std::string const& text, bool bare) {
  Outcome o;
  pmlReader r(text, bare);
  std::vector<std::size_t> siblings;  // units reported per open list
  bool ended = false;
  try {
    for (int guard = 0;; ++guard) {
      pmlReader::Event const e = r.next();
      if (ended && e != pmlReader::End) std::abort();
      if (e == pmlReader::End) {
        if (!siblings.empty()) std::abort();  // every list ends first
        if (ended) break;
        ended = true;
        continue;
      }
      if (e == pmlReader::EndList) {
        if (siblings.empty()) std::abort();
        siblings.pop_back();
        o.tree += "}";
        if (r.depth() != siblings.size()) std::abort();
        continue;
      }
      if (!siblings.empty() && siblings.back()++ > 0) o.tree += ",";
      o.tree += std::string(r.name());
      if (!r.type().empty()) o.tree += ":" + std::string(r.type());
      if (e == pmlReader::Leaf) {
        o.tree += "=\"" + std::string(r.text()) + "\"";
      } else if (e == pmlReader::BeginList) {
        o.tree += "{";
        siblings.push_back(0);
      }
      if (r.depth() != siblings.size()) std::abort();
      if (r.position() < text.c_str() || r.position() > text.c_str() + text.size()) std::abort();
    }
  } catch (pmlParseError const& e) {
    o.refusedBy(e);
    if (r.next() != pmlReader::End) std::abort();
  }
  return o;
}

Outcome parse(std::string const& text, bool bare) {
  Outcome o;
  Unit u;
  std::istringstream in(text);
  try {
    if (bare) {
      zek::pml::ntvFromValueString(u, in);
    } else {
      zek::pml::ntvFromPml(u, in);
    }
  } catch (pmlParseError const& e) {
    o.refusedBy(e);
    return o;
  } catch (...) {
    std::abort();  // every refusal is a pmlParseError
  }
  o.tree = describe(u);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const text(reinterpret_cast<char const*>(data), size);
  std::string const cut = text.substr(0, text.find('\0'));
  for (bool bare : {false, true}) {
    Outcome const r = read(cut, bare);
    Outcome const p = parse(cut, bare);
    if (p.refused && p.what == "duplicated unit") continue;
    if (r.refused != p.refused || r.what != p.what || r.path != p.path || r.line != p.line ||
        r.column != p.column)
      std::abort();
    if (!r.refused && r.tree != p.tree) std::abort();
  }
  return 0;
}
