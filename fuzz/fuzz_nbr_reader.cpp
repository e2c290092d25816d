// libFuzzer harness of the nbr pull reader.
//
// Every input is read three ways, none of which may read outside the bytes,
// recurse, leak or crash:
//  1. walked with the Reader entering every record and reading every item
//     as every type;
//  2. walked again skipping every nested record (next() without enter()),
//     and leaving each record early after a number of items taken from the
//     input;
//  3. compared with the tree decoder: the same simple values in the same
//     places, and a refusal (status other than Ok) exactly where the tree
//     throws nbr::DecodeException.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zek/base/exception.h"
#include "zek/nbr/nbr.h"

namespace {

using zek::nbr::ComplexValue;
using zek::nbr::Reader;
using zek::nbr::SimpleValue;
using zek::nbr::ValueBase;

void readAll(Reader& r) {
  unsigned char uc;
  bool b;
  char c;
  short sh;
  unsigned short us;
  long l;
  unsigned long ul;
  long long ll;
  unsigned long long ull;
  float f;
  double d;
  zek::Time t;
  zek::String str;
  zek::wstring w;
  zek::Bytes bytes;
  zek::istr view;
  r.read(uc);
  r.read(b);
  r.read(c);
  r.read(sh);
  r.read(us);
  r.read(l);
  r.read(ul);
  r.read(ll);
  r.read(ull);
  r.read(f);
  r.read(d);
  r.read(t);
  r.read(str);
  r.read(w);
  r.read(bytes);
  r.read(view);
  if (view.size() > r.data().size()) std::abort();
}

// Walk 1, and the text compared with the tree in 3.
std::string walk(Reader& r) {
  std::string out;
  while (r.next()) {
    readAll(r);
    if (r.kind() == Reader::Complex) {
      out += std::to_string(r.tag()) + "{";
      if (!r.enter()) return out;
      out += walk(r);
      if (!r.leave()) return out;
      out += "}";
    } else if (r.kind() == Reader::Simple) {
      out += std::to_string(r.tag()) + (r.text() ? "t" : "r") + std::string(r.data()) + ";";
    }
  }
  return out;
}

std::string walk(ValueBase const* v) {
  std::string out;
  for (auto const& item : *static_cast<ComplexValue const*>(v)) {
    if (item.value->simple()) {
      auto const* s = static_cast<SimpleValue const*>(item.value);
      out += std::to_string(item.tag) + (s->text() ? "t" : "r") + std::string(s->data()) + ";";
    } else {
      out += std::to_string(item.tag) + "{" + walk(item.value) + "}";
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  zek::istr const bytes(reinterpret_cast<char const*>(data), size);

  Reader a(bytes);
  readAll(a);
  std::string pulled;
  bool const record = a.enter();
  if (record) pulled = walk(a);

  Reader b(bytes);
  if (b.enter()) {
    unsigned const keep = size ? data[0] % 8 : 0;
    for (unsigned i = 0; b.next(); ++i) {
      if (i == keep && b.isComplex() && b.enter()) {
        b.next();
        b.leave();
      }
    }
    b.leave();
    if (b.position() > size) std::abort();
  }

  try {
    zek::nbr::ValuePtr v(zek::nbr::parser::from(bytes));
    if (a.status() != Reader::Ok) std::abort();  // the tree took what the reader refused
    if (record != (v && !v->simple())) std::abort();
    if (record && walk(v.get()) != pulled) std::abort();
  } catch (zek::nbr::DecodeException const&) {
    if (record && a.status() == Reader::Ok) std::abort();  // the reader took what the tree refused
  }
  return 0;
}
