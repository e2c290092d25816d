// libFuzzer harness of the nbr decoder.
//
// Every input is used twice:
//  1. as bytes from a peer: parser::from, then every simple value of the
//     tree read as every type, values added to the tree and the tree dumped
//     (lengthOfSize > 4 and the nesting limit may throw
//     nbr::DecodeException; nothing leaks);
//  2. as a script of a record: a random tree of values is written with
//     OutputStream and must decode to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zek/base/exception.h"
#include "zek/log/dumper.h"
#include "zek/nbr/nbr.h"

namespace {

using zek::nbr::ComplexValue;
using zek::nbr::SimpleValue;
using zek::nbr::ValueBase;

void readEverything(ValueBase const* v, unsigned depth) {
  if (!v) return;
  if (auto const* s = dynamic_cast<SimpleValue const*>(v)) {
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
    s->read(uc).read(b).read(c).read(sh).read(us).read(l).read(ul).read(ll).read(ull);
    s->read(f).read(d).read(t).read(str).read(w).read(bytes);
    return;
  }
  auto const* x = dynamic_cast<ComplexValue const*>(v);
  if (!x) std::abort();
  for (auto const& item : *x) readEverything(item.value, depth + 1);
  for (unsigned tag = 0; tag < 256; ++tag) x->get(static_cast<unsigned char>(tag));
}

void decodePeerBytes(uint8_t const* data, size_t size) {
  zek::istr const bytes(reinterpret_cast<char const*>(data), size);
  try {
    zek::nbr::ValuePtr v(zek::nbr::parser::from(bytes));
    readEverything(v.get(), 0);
    // A decoded tree changed by its caller frees what was added with it.
    if (auto* root = dynamic_cast<ComplexValue*>(v.get())) {
      root->add(1, new SimpleValue(zek::istr("x"), true));
      for (auto const& item : *root)
        if (auto* inner = dynamic_cast<ComplexValue*>(item.value)) {
          inner->add(2, new ComplexValue);
          break;
        }
    }
    if (v && size < 4096) {
      zek::dumper d;
      v->dump(d);
      zek::dumper compact(true);
      v->dump(compact);
    }
  } catch (zek::nbr::DecodeException const&) {
  }
}

struct Script {
  uint8_t const* p;
  size_t n;
  unsigned take() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

// The expected tree: a simple value's bytes and flag, or a complex value's
// items.
struct Node {
  bool complex = false;
  std::string data;
  bool text = false;
  std::vector<std::pair<unsigned char, Node>> items;
};

void writeNode(Script& s, zek::nbr::OutputStream& os, Node& node, unsigned depth) {
  unsigned const kind = s.take() % 4;
  if (kind == 0 && depth < 8) {
    node.complex = true;
    os.beginComplex();
    unsigned const count = s.take() % 6;
    for (unsigned i = 0; i < count && s.n; ++i) {
      unsigned char const tag = static_cast<unsigned char>(s.take());
      Node child;
      os.tag(tag);
      writeNode(s, os, child, depth + 1);
      node.items.emplace_back(tag, child);
    }
    os.endComplex();
    return;
  }
  std::string bytes(1 + s.take() % 48, '\0');  // never empty: empty items decode to nothing
  for (char& c : bytes) c = static_cast<char>(s.take());
  if (kind == 1) {
    for (char& c : bytes) c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 0x5F);
    os << zek::String(bytes);
    node.text = true;
  } else {
    os << zek::istr(bytes);
  }
  node.data = bytes;
}

void checkNode(Node const& want, ValueBase const* got) {
  if (!got) std::abort();
  if (!want.complex) {
    auto const* s = dynamic_cast<SimpleValue const*>(got);
    if (!s || std::string(s->data()) != want.data || s->text() != want.text) std::abort();
    return;
  }
  auto const* x = dynamic_cast<ComplexValue const*>(got);
  if (!x || x->data().size() != want.items.size()) std::abort();
  size_t i = 0;
  for (auto const& item : *x) {
    if (item.tag != want.items[i].first) std::abort();
    checkNode(want.items[i].second, item.value);
    ++i;
  }
}

void roundTrip(uint8_t const* data, size_t size) {
  Script s{data, size};
  zek::nbr::OutputStream os;
  Node root;
  writeNode(s, os, root, 0);
  zek::nbr::ValuePtr v(zek::nbr::parser::from(os.str()));
  checkNode(root, v.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  decodePeerBytes(data, size);
  roundTrip(data, size);
  return 0;
}
