// The values of the pml document tree (ValueBase, StringValue, ListValue)
// and the node storage of units and values.
#include <string>
#include <utility>
#include <vector>

#include "ntv_alloc.h"
#include "ntv_lazy.h"
#include "zek/log/report.h"
#include "zek/mlc/tracked.h"
#include "zek/pml/ntv.h"
#include "zek/pml/pml_show.h"

namespace zek {
namespace pml {
namespace ntv {

namespace {

// Clones a list iteratively: each list is filled with copies of its
// source's units; sub-lists are queued instead of recursed into.  On an
// allocation failure everything made so far is released and the failure
// passes on.
ListValue* cloneList(ListValue const& src, char const* func);

}  // namespace

// ------------------------------------------------------------ node storage

void* ValueBase::operator new(std::size_t n) { return detail::nodeAllocate(n); }
void* ValueBase::operator new(std::size_t n, char const*, unsigned int, char const*) {
  return detail::nodeAllocate(n);
}
void ValueBase::operator delete(void* p) noexcept { detail::nodeRelease(p); }
void ValueBase::operator delete(void* p, char const*, unsigned int, char const*) noexcept {
  detail::nodeRelease(p);
}
void* Unit::operator new(std::size_t n) { return detail::nodeAllocate(n); }
void* Unit::operator new(std::size_t n, char const*, unsigned int, char const*) {
  return detail::nodeAllocate(n);
}
void Unit::operator delete(void* p) noexcept { detail::nodeRelease(p); }
void Unit::operator delete(void* p, char const*, unsigned int, char const*) noexcept {
  detail::nodeRelease(p);
}

// ---------------------------------------------------------------- values

ValueBase::~ValueBase() {}

StringValue::StringValue(Unit* owner) : ValueBase(owner, Leaf) {}
StringValue::StringValue(istr text, Unit* owner)
    : ValueBase(owner, Leaf),
      data_(text.size() == 0 ? String()
            : text.size() <= 0xffffffffUL
                ? String(text.data(), static_cast<unsigned int>(text.size()))
                : String(text)) {}
StringValue::~StringValue() {}

ValueBase* StringValue::clone() const {
  StringValue* v = ZEK_NEW_AT("zek::pml::ntv::StringValue::clone", StringValue)();
  v->data_ = data_;
  return v;
}

void StringValue::dump(std::ostream& os) const { os << static_cast<std::string const&>(data_); }

ListValue::ListValue(Unit* owner) : ValueBase(owner, List) {}

ListValue::ListValue(Units const& units, Unit* owner) : ValueBase(owner, List) {
  data_.reserve(units.size());
  try {
    for (Unit* u : units) {
      if (u == nullptr) continue;
      data_.push_back(ZEK_NEW_AT("zek::pml::ntv::ListValue::ListValue", Unit)(*u));
    }
  } catch (...) {
    clear();
    throw;
  }
}

ListValue::~ListValue() { clear(); }

ValueBase* ListValue::clone() const {
  // A pending list's copy shares its document (both make their own units).
  if (ListValue* shared = detail::LazyDocument::share(*this, "zek::pml::ntv::ListValue::clone"))
    return shared;
  return cloneList(*this, "zek::pml::ntv::ListValue::clone");
}

void ListValue::dump(std::ostream& os) const {
  for (Unit* u : data()) {
    ntvToFormattedPml(*u, os, ShowPattern(ShowPattern::DEFAULT));
    os << '\n';
  }
}

Unit* ListValue::at(unsigned long i) const {
  need();
  if (i >= data_.size()) {
    ZEK_LOG_ERROR_AT("zek::pml::ntv::ListValue::at",
                     String("Index too large: ") + String(std::to_string(i)));
    return nullptr;
  }
  return data_[i];
}

namespace {

// Releases of arena nodes counted by a teardown and settled with their
// arena in one step per run of nodes of the same arena.
class ArenaReleases {
 public:
  ArenaReleases() = default;
  ArenaReleases(ArenaReleases const&) = delete;
  ArenaReleases& operator=(ArenaReleases const&) = delete;
  ~ArenaReleases() { settle(); }
  void count(detail::NodeArena* a, std::size_t n) {
    if (a != arena_) {
      settle();
      arena_ = a;
    }
    count_ += n;
  }
  void settle() noexcept {
    if (arena_ != nullptr) arena_->unref(count_);
    arena_ = nullptr;
    count_ = 0;
  }

 private:
  detail::NodeArena* arena_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace

// Destroys a unit whose list (if any) is empty.  A unit of an arena and a
// value of the same arena are of the parser's own classes: destroyed in
// place, their storage counted back to the arena; anything else goes the
// ordinary way.
void ListValue::destroyUnit(Unit* u, void* releases) {
  detail::NodeArena* const a = detail::arenaOf(u);
  if (a == nullptr) {
    detail::destroyNode(u, "zek::pml::ntv::ListValue::clear");
    return;
  }
  ArenaReleases& r = *static_cast<ArenaReleases*>(releases);
  ValueBase* const v = u->value_;
  u->value_ = nullptr;
  if (v != nullptr) {
    if (detail::arenaOf(v) == a && v->kind() != Other) {
      if (v->kind() == Leaf) {
        static_cast<StringValue*>(v)->StringValue::~StringValue();
      } else {
        static_cast<ListValue*>(v)->ListValue::~ListValue();
      }
      a->discard(v);
      r.count(a, 1);
    } else {
      detail::destroyNode(v, "zek::pml::ntv::ListValue::clear");
    }
  }
  u->~Unit();
  a->discard(u);
  r.count(a, 1);
}

void ListValue::clear() {
  // A pending list gives up its document; a pending list met below is
  // destroyed the same way (its data_ is empty).
  if (detail::LazyDocument* d = lazy_.exchange(nullptr, std::memory_order_acq_rel)) d->unref();
  if (data_.empty()) return;
  // Iterative teardown in the order the units were made (a parse makes a
  // unit, its value, then its children): a unit whose list still holds
  // children is kept on a stack (one frame per level) until they are gone,
  // so no destructor recurses into a subtree, no work list grows with the
  // width of the tree, and the nodes are visited the way they lie in memory.
  struct Frame {
    ListValue* list;
    std::size_t next;
    Unit* owner;  // destroyed once its list is done; null for this list
  };
  std::vector<Frame> stack;
  stack.reserve(16);
  stack.push_back(Frame{this, 0, nullptr});
  detail::ReleaseRun run;
  ArenaReleases releases;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.list->data_.size()) {
      Unit* done = top.owner;
      top.list->data_.clear();
      stack.pop_back();
      if (done != nullptr) destroyUnit(done, &releases);
      continue;
    }
    Unit* u = top.list->data_[top.next++];
    ListValue* sub = u->listValue();
    if (sub != nullptr && !sub->data_.empty()) {
      stack.push_back(Frame{sub, 0, u});
    } else {
      destroyUnit(u, &releases);
    }
  }
}

namespace {

ListValue* cloneList(ListValue const& src, char const* func) {
  ListValue* top = ZEK_NEW_AT(func, ListValue)();
  try {
    std::vector<std::pair<ListValue const*, ListValue*>> work;
    work.emplace_back(&src, top);
    while (!work.empty()) {
      ListValue const* from = work.back().first;
      ListValue* to = work.back().second;
      work.pop_back();
      to->data().reserve(from->size());
      for (Unit* c : *from) {
        Unit* n = ZEK_NEW_AT(func, Unit)(istr(c->name()), istr(c->type()),
                                         static_cast<ValueBase*>(nullptr));
        to->data().push_back(n);  // capacity reserved: cannot throw
        if (ListValue const* sub = c->listValue()) {
          if (ListValue* shared = detail::LazyDocument::share(*sub, func)) {
            n->value(shared);
            continue;
          }
          ListValue* copy = ZEK_NEW_AT(func, ListValue)();
          n->value(copy);
          work.emplace_back(sub, copy);
        } else if (StringValue const* sv = c->stringValue()) {
          n->value(sv->clone());
        }
      }
      // The list is complete: link its units to their owner.
      if (to->owner() != nullptr) to->owner()->value(to->owner()->popValue());
    }
  } catch (...) {
    ZEK_DELETE_AT(func, top);
    throw;
  }
  return top;
}

}  // namespace

}  // namespace ntv
}  // namespace pml
}  // namespace zek
