// The lazy tree: pending lists of a Unit tree read from a text in memory
// (see ntv_lazy.h).
#include "ntv_lazy.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>

#include "ntv_alloc.h"
#include "zek/mlc/tracked.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_parser.h"

namespace zek {
namespace pml {
namespace detail {

namespace {

char const* const kParseSite = "zek::pml::pmlParserBase::__doParser";

std::uint32_t const kKindShift = 30;
std::uint32_t const kLenMask = (1u << kKindShift) - 1;

// The locks that make pending lists' units, picked by the document's
// address: a lock is never part of what it guards, so a thread that waits
// on it while another one finishes the list (and maybe releases the
// document) holds nothing that goes away.
std::mutex& lockOf(void const* doc) {
  static std::mutex locks[64];
  std::uintptr_t const a = reinterpret_cast<std::uintptr_t>(doc);
  return locks[(a >> 6 ^ a >> 12) & 63];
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
  list.node_ = node;
  list.pendingSize_ = doc_.nodes_[node].a;
  ref();
  list.lazy_.store(this, std::memory_order_release);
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
  unsigned const kind = r.typeLen >> kKindShift;
  std::string_view const name(doc.text_ + r.name, r.nameLen);
  std::string_view const type(doc.text_ + r.name + r.nameLen, r.typeLen & kLenMask);
  if (kind == Document::None || (type.empty() && !target.type_.empty())) return false;
  try {
    if (kind == Document::Leaf) {
      // No list: the unit as the eager parse sets it.
      std::string_view const leaf(doc.text_ + r.a, r.b);
      target.name(istr(name));
      if (!type.empty()) target.type(istr(type));
      target.setValue(istr(leaf));
      text = end;
      return true;
    }
    NodeArena* const a = NodeArena::open(__FILE__, __LINE__, kParseSite);
    d->arena_ = a;
    ntv::ListValue* const list = a->make<ntv::ListValue>(&target);
    // From here nothing fails.
    ::zek::detail::trackedPop(d->doc_.nodes_, __FILE__, __LINE__, kParseSite);
    d->untracked_ = true;
    target.name(istr(name));
    if (!type.empty()) target.type(istr(type));
    if (target.value_ != nullptr) target.clearValue();
    if (r.a != 0) d->pend(*list, 0);
    target.value(list);
  } catch (std::bad_alloc const&) {
    return false;
  }
  text = end;
  return true;
}

void LazyDocument::fill(ntv::ListValue& list) {
  Document::Raw const* const nodes = doc_.nodes_;
  char const* const texts = doc_.text_;
  Document::Raw const& self = nodes[list.node_];
  ntv::Unit* const owner = list.owner_;
  ntv::ListValue::Units& out = list.data_;
  NodeArena& a = *arena_;
  try {
    out.reserve(self.a);
    std::uint32_t c = list.node_ + 1;
    for (std::uint32_t i = 0; i < self.a; ++i) {
      Document::Raw const& r = nodes[c];
      unsigned const kind = r.typeLen >> kKindShift;
      std::string_view const name(texts + r.name, r.nameLen);
      std::string_view const type(texts + r.name + r.nameLen, r.typeLen & kLenMask);
      ntv::Unit* const u =
          a.make<ntv::Unit>(ntv::Unit::Built(), istr(name), istr(type), owner, i, nullptr);
      out.push_back(u);  // capacity reserved
      if (kind == Document::Leaf) {
        u->value_ = a.make<ntv::StringValue>(istr(std::string_view(texts + r.a, r.b)), u);
        ++c;
      } else if (kind == Document::List) {
        ntv::ListValue* const l = a.make<ntv::ListValue>(u);
        u->value_ = l;
        if (r.a != 0) pend(*l, c);
        c = r.b;
      } else {
        ++c;
      }
    }
  } catch (...) {
    // Nothing made stays: the list stays pending.
    for (ntv::Unit* u : out) destroyNode(u, kParseSite);
    out.clear();
    throw;
  }
}

void LazyDocument::materialise(ntv::ListValue const& list) {
  LazyDocument* d = list.lazy_.load(std::memory_order_acquire);
  if (d == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(lockOf(d));
    // Another thread may have made them meanwhile (and released d).
    d = list.lazy_.load(std::memory_order_relaxed);
    if (d == nullptr) return;
    d->fill(const_cast<ntv::ListValue&>(list));
    list.lazy_.store(nullptr, std::memory_order_release);
  }
  d->unref();  // the list's reference
}

ntv::ListValue* LazyDocument::share(ntv::ListValue const& src, char const* func) {
  LazyDocument* d = src.lazy_.load(std::memory_order_acquire);
  if (d == nullptr) return nullptr;
  ntv::ListValue* copy = ZEK_NEW_AT(func, ntv::ListValue)();
  {
    std::lock_guard<std::mutex> hold(lockOf(d));
    d = src.lazy_.load(std::memory_order_relaxed);
    // Still pending: src holds d, so d is alive while the lock is held.
    if (d != nullptr) {
      copy->node_ = src.node_;
      copy->pendingSize_ = src.pendingSize_;
      d->ref();
      copy->lazy_.store(d, std::memory_order_release);
      return copy;
    }
  }
  ZEK_DELETE_AT(func, copy);
  return nullptr;
}

void eagerTreeParse(bool on) { LazyDocument::eagerOnly().store(on, std::memory_order_relaxed); }

}  // namespace detail

namespace ntv {

void ListValue::materialise() const { detail::LazyDocument::materialise(*this); }

}  // namespace ntv
}  // namespace pml
}  // namespace zek
