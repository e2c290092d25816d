// The lazy tree: pending lists of a Unit tree read from a text in memory
// (see ntv_lazy.h).
#include "ntv_lazy.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "ntv_alloc.h"
#include "pml_write.h"
#include "zek/mlc/tracked.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_parser.h"

namespace zek {
namespace pml {
namespace detail {

namespace {

char const* const kParseSite = "zek::pml::pmlParserBase::__doParser";

// A pending list being made holds its document's address with this bit set:
// the thread that set it owns the list until it stores null (done) or the
// address again (it failed).  Others wait meanwhile; the list holds its
// reference to the document throughout, so the document is alive for
// whoever holds the list.
std::uintptr_t const kBusy = 1;

LazyDocument* busy(LazyDocument* d) {
  return reinterpret_cast<LazyDocument*>(reinterpret_cast<std::uintptr_t>(d) | kBusy);
}
bool isBusy(LazyDocument* d) { return (reinterpret_cast<std::uintptr_t>(d) & kBusy) != 0; }

// Waiting for another thread to make a level: a few yields, then short
// sleeps (a level of a million units takes tens of milliseconds).
class Backoff {
 public:
  void pause() {
    if (++rounds_ < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

 private:
  unsigned rounds_ = 0;
};

// Takes list for its units: the document, or null when they are made
// (by another thread meanwhile, perhaps).
LazyDocument* claim(std::atomic<LazyDocument*>& lazy) {
  LazyDocument* d = lazy.load(std::memory_order_acquire);
  Backoff wait;
  for (;;) {
    if (d == nullptr) return nullptr;
    if (isBusy(d)) {
      wait.pause();
      d = lazy.load(std::memory_order_acquire);
      continue;
    }
    if (lazy.compare_exchange_weak(d, busy(d), std::memory_order_acquire,
                                   std::memory_order_acquire))
      return d;
  }
}

}  // namespace

std::atomic<bool>& LazyDocument::eagerOnly() {
  static std::atomic<bool> eager{false};
  return eager;
}

LazyDocument::~LazyDocument() {
  // Announced again so that the document's release is matched.
  if (untracked_) ::zek::detail::trackedPush(doc_.nodes_, __FILE__, __LINE__, kParseSite);
  if (arena_ != nullptr) arena_->close();
}

void LazyDocument::unref() noexcept {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void LazyDocument::pend(ntv::ListValue& list, std::uint32_t node) {
  // The reference is counted by the caller.
  list.node_ = node;
  list.pendingSize_ = doc_.nodes_[node].a;
  list.lazy_.store(this, std::memory_order_relaxed);
}

bool LazyDocument::build(ntv::Unit& target, char const*& text, unsigned long long maxUnits) {
  if (text == nullptr || eagerOnly().load(std::memory_order_relaxed)) return false;
  std::unique_ptr<LazyDocument, void (*)(LazyDocument*)> d(new (std::nothrow) LazyDocument,
                                                           [](LazyDocument* p) { p->unref(); });
  if (d == nullptr) return false;
  char const* end = nullptr;
  try {
    d->doc_.parse(text, std::strlen(text), true, false, &end);
  } catch (pmlParseError const&) {
    return false;
  } catch (std::length_error const&) {
    return false;
  } catch (std::bad_alloc const&) {
    return false;
  }
  Document const& doc = d->doc_;
  if (doc.empty_ || (maxUnits != 0 && doc.size() >= maxUnits)) return false;
  Document::Raw const& r = doc.nodes_[0];
  Document::Kind const kind = r.kind();
  std::string_view const name = doc.nameOf(r);
  std::string_view const type = doc.typeOf(r);
  if (kind == Document::None || (type.empty() && !target.type_.empty())) return false;
  try {
    // Name and type as the eager parse sets them (it sets them again when
    // it takes over after a failure below).
    target.name(istr(name));
    if (!type.empty()) target.type(istr(type));
    if (kind == Document::Leaf) {
      target.setValue(istr(doc.leafOf(r)));
      text = end;
      return true;
    }
    NodeArena* const a = NodeArena::open(__FILE__, __LINE__, kParseSite);
    d->arena_ = a;
    ntv::ListValue* const list = a->make<ntv::ListValue>(&target);
    // From here nothing fails.
    ::zek::detail::trackedPop(d->doc_.nodes_, __FILE__, __LINE__, kParseSite);
    d->untracked_ = true;
    if (target.value_ != nullptr) target.clearValue();
    if (r.a != 0) {
      d->ref();
      d->pend(*list, 0);
    }
    target.value(list);
  } catch (std::bad_alloc const&) {
    return false;
  }
  text = end;
  return true;
}

namespace {

// A level's child list of at most this many units, all of them leaves (or
// units without value), is made together with the level instead of being
// left pending: claiming, locking and counting a pending list costs more
// than making such a list, and a walk reaches it anyway.  The units made
// this way in one level are bounded (see fill), so a level never makes
// much more than its own units.
std::uint32_t const kSmallLeafList = 16;
std::size_t const kNestedBudget = 64;

}  // namespace

// The units of the list node of nodes at node, whose children are all
// leaves or units without value, appended to list (capacity for them
// reserved here).
inline ntv::Unit* LazyDocument::append(ntv::ListValue::Units& out, Document::Raw const& r,
                                       ntv::Unit* owner, std::uint32_t i) {
  NodeArena& a = *arena_;
  ntv::Unit* const u = a.make<ntv::Unit>(ntv::Unit::Built(), istr(doc_.nameOf(r)),
                                         istr(doc_.typeOf(r)), owner, i, nullptr);
  out.push_back(u);  // before its value: a failure below destroys it with the level
  if (r.kind() == Document::Leaf)
    u->value_ = a.make<ntv::StringValue>(istr(doc_.leafOf(r)), u);
  else if (r.kind() == Document::List)
    u->value_ = a.make<ntv::ListValue>(u);  // its units: the caller's
  return u;
}

void LazyDocument::fillLeaves(ntv::ListValue& list, std::uint32_t node) {
  Document::Raw const* const nodes = doc_.nodes_;
  std::uint32_t const n = nodes[node].a;
  list.data_.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) append(list.data_, nodes[node + 1 + i], list.owner_, i);
}

std::size_t LazyDocument::fill(ntv::ListValue& list) {
  Document::Raw const* const nodes = doc_.nodes_;
  Document::Raw const& self = nodes[list.node_];
  ntv::ListValue::Units& out = list.data_;
  std::size_t pended = 0;
  // Units of small leaf lists this level may still make with it: as many
  // as the level's own, at least kNestedBudget.
  std::size_t budget = self.a > kNestedBudget ? self.a : kNestedBudget;
  try {
    out.reserve(self.a);
    std::uint32_t c = list.node_ + 1;
    for (std::uint32_t i = 0; i < self.a; ++i) {
      Document::Raw const& r = nodes[c];
      ntv::Unit* const u = append(out, r, list.owner_, i);
      if (r.kind() == Document::List) {
        ntv::ListValue* const l = static_cast<ntv::ListValue*>(u->value_);
        // A list node's b is the node after its subtree: its children are
        // all without units of their own when they take one node each.
        if (r.a != 0 && r.a <= kSmallLeafList && r.b == c + 1 + r.a && r.a <= budget) {
          budget -= r.a;
          fillLeaves(*l, c);
        } else if (r.a != 0) {
          pend(*l, c);
          ++pended;
        }
        c = r.b;
      } else {
        ++c;
      }
    }
  } catch (...) {
    // Nothing made stays: the list stays pending.  The pending lists made
    // hold no reference yet: they give up none.
    for (ntv::Unit* u : out) {
      if (ntv::ListValue* l = u->listValue()) l->lazy_.store(nullptr, std::memory_order_relaxed);
      destroyNode(u, kParseSite);
    }
    out.clear();
    throw;
  }
  return pended;
}

void LazyDocument::materialise(ntv::ListValue const& list) {
  LazyDocument* const d = claim(list.lazy_);
  if (d == nullptr) return;
  std::size_t pended = 0;
  {
    // One thread at a time cuts nodes from the arena.
    Backoff wait;
    while (d->cutting_.exchange(true, std::memory_order_acquire)) wait.pause();
    try {
      pended = d->fill(const_cast<ntv::ListValue&>(list));
    } catch (...) {
      d->cutting_.store(false, std::memory_order_release);
      list.lazy_.store(d, std::memory_order_release);
      throw;
    }
    d->cutting_.store(false, std::memory_order_release);
  }
  // The new pending lists' references, less the list's own, in one step:
  // counted before they are published (another thread may make them and
  // give their references up at once), the list's own given up after.
  if (pended > 1) d->refs_.fetch_add(pended - 1, std::memory_order_relaxed);
  list.lazy_.store(nullptr, std::memory_order_release);
  if (pended == 0) d->unref();
}

ntv::ListValue* LazyDocument::share(ntv::ListValue const& src, char const* func) {
  if (src.lazy_.load(std::memory_order_acquire) == nullptr) return nullptr;
  ntv::ListValue* copy = ZEK_NEW_AT(func, ntv::ListValue)();
  LazyDocument* const d = claim(src.lazy_);
  if (d == nullptr) {
    ZEK_DELETE_AT(func, copy);
    return nullptr;
  }
  // Still pending: src holds d, so d is alive while src is held.
  copy->node_ = src.node_;
  copy->pendingSize_ = src.pendingSize_;
  d->ref();
  copy->lazy_.store(d, std::memory_order_relaxed);
  src.lazy_.store(d, std::memory_order_release);
  return copy;
}

// A unit whose list is pending, as the writers walk it: its own name and
// type (the unit may have been renamed), the rest from its document.
struct LazyDocument::PendingTree {
  struct Node {
    Document const* doc;
    std::uint32_t i;
    std::uint32_t top;      // the unit's node
    ntv::Unit const* unit;  // the unit
    bool operator==(Node const& o) const { return i == o.i && doc == o.doc; }
    bool operator!=(Node const& o) const { return !(*this == o); }
  };
  typedef Node Cursor;
  static Node none() { return Node{nullptr, 0xffffffffu, 0, nullptr}; }
  static Document::Raw const& raw(Node n) { return n.doc->nodes_[n.i]; }
  static std::string_view name(Node n) {
    return n.i == n.top ? std::string_view(n.unit->name()) : n.doc->nameOf(raw(n));
  }
  static std::string_view type(Node n) {
    return n.i == n.top ? std::string_view(n.unit->type()) : n.doc->typeOf(raw(n));
  }
  static bool list(Node n) { return raw(n).kind() == Document::List; }
  static std::size_t size(Node n) { return raw(n).a; }
  static Cursor first(Node n) { return Node{n.doc, n.i + 1, n.top, n.unit}; }
  static Node at(Cursor c) { return c; }
  static void step(Cursor& c) { c.i = c.doc->after(c.i); }
  static void ahead(Node) {}  // read in order: the processor follows
  static bool leaf(Node n, std::string_view& text) {
    Document::Raw const& r = raw(n);
    if (r.kind() != Document::Leaf) return false;
    text = n.doc->leafOf(r);
    return true;
  }
  // Used for the path comments, written only for a unit without parent.
  static Node parent(Node n) {
    if (n.i == n.top) return none();
    return Node{n.doc, raw(n).parent, n.top, n.unit};
  }
  static unsigned long index(Node n) {
    if (n.i == n.top) return n.unit->index();
    unsigned long k = 0;
    for (std::uint32_t c = raw(n).parent + 1; c != n.i; c = n.doc->after(c)) ++k;
    return k;
  }
};

bool LazyDocument::write(ntv::Unit const& u, std::string& out, std::ostream* os, int mode,
                         ShowPattern p) {
  ntv::ListValue const* const list = u.listValue();
  if (list == nullptr || list->lazy_.load(std::memory_order_acquire) == nullptr) return false;
  if (p.show_path() && u.parent() != nullptr) return false;  // paths from above the list
  // A reference for the time of the write (the list may be made meanwhile
  // by another thread, and the document released).
  LazyDocument* const d = claim(list->lazy_);
  if (d == nullptr) return false;
  d->ref();
  std::uint32_t const node = list->node_;
  list->lazy_.store(d, std::memory_order_release);
  struct Hold {
    LazyDocument* d;
    ~Hold() { d->unref(); }
  } hold{d};
  writeTree<PendingTree>(PendingTree::Node{&d->doc_, node, node, &u}, out, os, mode, p);
  return true;
}

void eagerTreeParse(bool on) { LazyDocument::eagerOnly().store(on, std::memory_order_relaxed); }

}  // namespace detail

namespace ntv {

void ListValue::materialise() const { detail::LazyDocument::materialise(*this); }

}  // namespace ntv
}  // namespace pml
}  // namespace zek
