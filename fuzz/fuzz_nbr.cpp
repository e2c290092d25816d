// libFuzzer harness of the nbr decoder.
//
// Every input is used three times:
//  1. as bytes from a peer: parser::from, then every simple value of the
//     tree read as every type, values added to the tree and the tree dumped
//     (lengthOfSize > 4 and the nesting limit may throw
//     nbr::DecodeException; nothing leaks);
//  2. the same bytes through one Decoder kept across all inputs (its memory
//     reused after every earlier input, refused ones too) and through
//     parser::from with limits taken from the input: the same tree as
//     parser::from, or a refusal exactly when the tree is over a limit;
//  3. as a script of a record: a random tree of values is written with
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

// The same tree (and getSimple agreeing with get on every tag).
bool sameTree(ValueBase const* a, ValueBase const* b) {
  if (!a || !b) return a == b;
  auto const* sa = dynamic_cast<SimpleValue const*>(a);
  auto const* sb = dynamic_cast<SimpleValue const*>(b);
  if (sa || sb)
    return sa && sb && sa->text() == sb->text() &&
           std::string(sa->data()) == std::string(sb->data());
  auto const* ca = dynamic_cast<ComplexValue const*>(a);
  auto const* cb = dynamic_cast<ComplexValue const*>(b);
  if (!ca || !cb || ca->data().size() != cb->data().size()) return false;
  for (unsigned t = 0; t < 256; ++t) {
    unsigned char const tag = static_cast<unsigned char>(t);
    ValueBase* const g = cb->get(tag);
    if (cb->getSimple(tag) != (g && g->simple() ? g : nullptr)) return false;
    if ((ca->get(tag) == nullptr) != (g == nullptr)) return false;
  }
  for (unsigned long i = 0; i < ca->data().size(); ++i)
    if (ca->data()[i].tag != cb->data()[i].tag ||
        !sameTree(ca->data()[i].value, cb->data()[i].value))
      return false;
  return true;
}

unsigned long countValues(ValueBase const* v) {
  if (!v) return 0;
  auto const* c = dynamic_cast<ComplexValue const*>(v);
  unsigned long n = 1;
  if (c)
    for (auto const& item : *c) n += countValues(item.value);
  return n;
}

void decodeReusedAndLimited(uint8_t const* data, size_t size) {
  static zek::nbr::Decoder kept;  // across inputs
  zek::istr const bytes(reinterpret_cast<char const*>(data), size);
  zek::nbr::ValuePtr fresh;
  try {
    fresh.reset(zek::nbr::parser::from(bytes));
  } catch (zek::nbr::DecodeException const&) {
    bool refused = false;
    try {
      kept.decode(bytes);
    } catch (zek::nbr::DecodeException const&) {
      refused = true;
    }
    if (!refused || kept.get()) std::abort();
    return;
  }
  if (!sameTree(fresh.get(), kept.decode(bytes))) std::abort();
  zek::nbr::parser::Limits limits;
  limits.maxValues = size ? data[0] % 64 : 0;
  limits.maxBytes = size > 1 ? data[1] * 16ul : 0;
  bool const over = (limits.maxValues && countValues(fresh.get()) > limits.maxValues) ||
                    (limits.maxBytes && size > limits.maxBytes);
  try {
    zek::nbr::ValuePtr const limited(zek::nbr::parser::from(bytes, limits));
    if (over || !sameTree(fresh.get(), limited.get())) std::abort();
  } catch (zek::nbr::DecodeException const&) {
    if (!over) std::abort();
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
  decodeReusedAndLimited(data, size);
  roundTrip(data, size);
  return 0;
}
