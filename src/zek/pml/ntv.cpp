// The pml document tree: units, their children, lookup and typed values (the
// value classes and node storage are in ntv_value.cpp).
#include "zek/pml/ntv.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "ntv_alloc.h"
#include "ntv_read.h"
#include "zek/log/report.h"
#include "zek/mlc/tracked.h"
#include "zek/pml/pml_show.h"

namespace zek {
namespace pml {
namespace ntv {

namespace {

// Keeps a document as a tree of units, where a unit holds no value, a leaf text or a list of child
// units. A child carries its parent, its index in the list and a lookup key, which init() and
// addChild() fill in. Path lookup splits a path into steps and hands them to at(), which ends in
// findChild(); that searches a short list in order and makes a hash index for a long one.
// Replacing or removing a value drops the index first, because it points at the children. Const
// lookups may run side by side, but a change needs the tree to itself.
void setIndexKey(String& key, unsigned long i);

inline std::string_view view(istr s) {
  // A view with a null pointer becomes an empty string_view, so the code behind it can compare and
  // search without a null check.
  return s.data() ? std::string_view(s.data(), s.size()) : std::string_view();
}

inline istr toIstr(std::string_view s) { return istr(s.data(), s.size()); }

// "[i]" - the map key of an unnamed child and the index step of a path.
String indexKey(unsigned long i) {
  char buf[32];
  buf[0] = '[';
  // The end passed to to_chars stops one short of the buffer, which keeps room for the closing
  // bracket. A 64-bit index has at most 20 digits, so 32 bytes are enough.
  std::to_chars_result r = std::to_chars(buf + 1, buf + sizeof buf - 1, i);
  *r.ptr++ = ']';
  return String(std::string(buf, static_cast<std::size_t>(r.ptr - buf)));
}

template <class T>
String decimal(T v) {
  char buf[32];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  return String(std::string(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// What a default-formatted std::ostream writes for a floating value: %g with
// 6 significant digits.
String general(double v) {
  char buf[64];
  // Six significant digits means that 1234567.0 is stored as "1.23457e+06", so a double does not
  // always read back as the same number.
  int n = std::snprintf(buf, sizeof buf, "%g", v);
  if (n < 0) n = 0;
  // snprintf returns the length it wanted to write, which can be more than the buffer holds; the
  // clamp keeps the String within the bytes really written.
  if (n >= static_cast<int>(sizeof buf)) n = sizeof buf - 1;
  return String(std::string(buf, static_cast<std::size_t>(n)));
}

}  // namespace

// ----------------------------------------------------------------- units

String const Unit::path_root("/");
String const Unit::path_parent("..");
String const Unit::path_me(".");
String const Unit::path_separator("/");
String const Unit::path_index_left("[");
String const Unit::path_index_right("]");

// The parent is only recorded here. The new unit does not enter the parent's list and gets no key
// until addChild() links it.
Unit::Unit(Unit* parent) : value_(nullptr), parent_(parent), index_(0) {}

Unit::Unit(istr name, Unit* parent) : name_(name), value_(nullptr), parent_(parent), index_(0) {}

Unit::Unit(ValueBase* value, Unit* parent) : value_(nullptr), parent_(parent), index_(0) {
  init(value);
}

Unit::Unit(istr name, istr type, ValueBase* value, Unit* parent)
    : name_(name), type_(type), value_(nullptr), parent_(parent), index_(0) {
  init(value);
}

Unit::Unit(istr name, istr type, istr value, Unit* parent)
    : name_(name), type_(type), value_(nullptr), parent_(parent), index_(0) {
  value_ = ZEK_NEW_AT("zek::pml::ntv::Unit::Unit", StringValue)(value, this);
}

namespace {
// A String of the view's bytes, made in place (one copy).
String textOf(istr s) {
  if (s.size() == 0) return String();
  // This constructor takes an unsigned int length, so a longer view goes through the istr
  // constructor below instead of having its size cut.
  if (s.size() <= 0xffffffffUL) return String(s.data(), static_cast<unsigned int>(s.size()));
  return String(s);
}

// The map key of a child named name at index i.
String keyOf(istr name, unsigned long i) {
  // A named child is keyed by its name, an unnamed one by its position: index 3 gives "[3]".
  if (name.size() != 0) return textOf(name);
  char buf[32];
  buf[0] = '[';
  std::to_chars_result r = std::to_chars(buf + 1, buf + sizeof buf - 1, i);
  *r.ptr++ = ']';
  return String(buf, static_cast<unsigned int>(r.ptr - buf));
}
}  // namespace

// For a unit made complete in one step: parent, index and key are set here, so appendBuilt() need
// not fill them in. The value is stored as it is, without init(), so neither its owner nor the
// links of its children are touched here.
Unit::Unit(Built, istr name, istr type, Unit* parent, unsigned long index, ValueBase* value)
    : name_(textOf(name)),
      type_(textOf(type)),
      value_(value),
      parent_(parent),
      index_(index),
      key_(keyOf(name, index)) {}

// The copy is detached: it has no parent, index 0 and no key of its own yet, whatever place the
// source had in its tree. Its value is a clone, whose children init() links to the copy.
Unit::Unit(Unit const& other)
    : name_(other.name_), type_(other.type_), value_(nullptr), parent_(nullptr), index_(0) {
  if (other.value_ != nullptr) init(other.value_->clone());
}

Unit& Unit::operator=(Unit const& other) {
  if (&other == this) return *this;
  // Clone first: other may live inside the value about to be destroyed.
  ValueBase* v = other.value_ ? other.value_->clone() : nullptr;
  // The strings are copied before clearValue() for the same reason as the clone. The unit's own
  // parent, index and key stay, since it keeps its place in its list.
  String n(other.name_), t(other.type_);
  clearValue();
  name_.swap(n);
  type_.swap(t);
  init(v);
  return *this;
}

Unit::~Unit() { clearValue(); }

// Takes over type and value but keeps this unit's name, unlike the assignment operator. Clone and
// type copy are made before the old value goes, so other may be a descendant of this unit.
void Unit::operator<<(Unit const& other) {
  ValueBase* v = other.value_ ? other.value_->clone() : nullptr;
  String t(other.type_);
  clearValue();
  type_.swap(t);
  init(v);
}

bool Unit::operator>>(Unit& other) const {
  other << *this;
  return true;
}

Unit& Unit::operator+=(Unit const& other) {
  ListValue const* lv = other.listValue();
  if (lv == nullptr) return *this;
  // By index: other may be this unit, whose list grows meanwhile.
  unsigned long const n = lv->size();
  for (unsigned long i = 0; i < n; ++i) addChild(*other.listValue()->data()[i]);
  return *this;
}

Unit const& Unit::null() {
  static Unit const nullUnit;
  return nullUnit;
}

// Changes the name but not key_. The parent goes on finding the unit under the key it was entered
// with until initChildrenMap() sets the keys again, while path() shows the new name at once.
Unit& Unit::name(istr n) {
  name_.assign(n.data() ? n.data() : "", n.size());
  return *this;
}

Unit& Unit::type(istr t) {
  type_.assign(t.data() ? t.data() : "", t.size());
  return *this;
}

Unit& Unit::root() {
  Unit* u = this;
  while (u->parent_ != nullptr) u = u->parent_;
  return *u;
}

Unit const& Unit::root() const {
  Unit const* u = this;
  while (u->parent_ != nullptr) u = u->parent_;
  return *u;
}

bool Unit::getValue(StringValue*& out) {
  out = stringValue();
  return out != nullptr;
}
bool Unit::getValue(ListValue*& out) {
  out = listValue();
  return out != nullptr;
}
bool Unit::getValue(StringValue const*& out) const {
  out = stringValue();
  return out != nullptr;
}
bool Unit::getValue(ListValue const*& out) const {
  out = listValue();
  return out != nullptr;
}

// The result points into the leaf's own storage and must not be used after the value is changed or
// destroyed. A list or a missing value gives an empty view.
istr Unit::getStringValue() const {
  StringValue const* sv = stringValue();
  return sv ? istr(sv->data().data(), sv->data().size()) : istr();
}

bool Unit::empty() const { return name_.empty() && type_.empty() && value_ == nullptr; }

// A list counts as a value even when it has no children; a leaf counts as empty when its text is.
bool Unit::valueEmpty() const {
  if (value_ == nullptr) return true;
  StringValue const* sv = stringValue();
  return sv != nullptr && sv->data().empty();
}

unsigned long Unit::numofChildren() const {
  ListValue const* lv = listValue();
  return lv ? lv->size() : 0;
}

// Follows the first child downwards and gives up at the first list with more than one entry. A
// leaf, a missing value or an empty list ends the walk with true.
bool Unit::childWasSingle() const {
  Unit const* u = this;
  for (;;) {
    ListValue const* lv = u->listValue();
    if (lv == nullptr) return true;
    if (lv->size() > 1) return false;
    if (lv->empty()) return true;
    u = lv->data()[0];
  }
}

bool Unit::childrenWereUnnamedList() const {
  ListValue const* lv = listValue();
  if (lv == nullptr || lv->size() < 2) return false;
  for (Unit const* c : *lv) {
    // One child with a name, or without a type, is enough to say no.
    if (!c->name_.empty() || c->type_.empty()) return false;
  }
  return true;
}

Unit& Unit::setValue(istr v) {
  if (value_ != nullptr && !value_->isLeaf()) {
    // v may point into the subtree about to be destroyed.
    String keep(v);
    // clearValue() leaves value_ null, so if making the new leaf throws, the unit is left without
    // a value rather than with a dangling one.
    clearValue();
    value_ = ZEK_NEW_AT("zek::pml::ntv::Unit::setValue", StringValue)(istr(keep), this);
    return *this;
  }
  if (value_ == nullptr) {
    value_ = ZEK_NEW_AT("zek::pml::ntv::Unit::setValue", StringValue)(v, this);
  } else {
    // The cast holds because a value that is not a leaf was dealt with above. The existing node is
    // reused, which saves an allocation.
    static_cast<StringValue*>(value_)->assign(v);
  }
  return *this;
}

Unit& Unit::value(ValueBase* v) {
  init(v);
  return *this;
}

// Hands the value to the caller, who must give it to another unit or destroy it. Children in a
// popped list still name this unit as parent until init() of the next owner links them again. The
// index goes too, since it describes the list that leaves.
ValueBase* Unit::popValue() {
  ValueBase* v = value_;
  value_ = nullptr;
  if (v != nullptr) v->owner() = nullptr;
  dropIndex();
  return v;
}

void Unit::clear() {
  name_.clear();
  type_.clear();
  clearValue();
  parent_ = nullptr;
  index_ = 0;
}

// Overwrites value_ without destroying what was there, so an old value has to be cleared or popped
// before. value_ is set first because both calls below read it.
void Unit::init(ValueBase* v) {
  value_ = v;
  setValueOwner();
  initChildrenMap();
}

void Unit::setValueOwner() {
  if (value_ != nullptr) value_->owner() = this;
}

// The hash index of a long list: open addressing with linear probing over
// the children, by the key each was entered under (the key_ strings stay put
// while the index exists: only initChildrenMap changes them, and it drops the
// index first).  Half full at most; the first child entered under a key
// wins.
struct Unit::Index {
  // Two parallel arrays: a null slot is free, and the hash beside a used one spares most string
  // compares and lets grow() move entries without hashing again.
  std::vector<Unit*> slots;
  std::vector<std::uint32_t> hashes;
  std::size_t count = 0;

  static std::uint32_t hash(std::string_view k) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : k) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Folds the upper half into the lower one, since the slot is picked from the low bits alone.
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  explicit Index(std::size_t expected) {
    // The size stays a power of two so that size - 1 works as a mask. For 17 children it doubles
    // from 16 to 32 to 64, the first size that is not below 34.
    std::size_t n = 16;
    while (n < expected * 2) n *= 2;
    slots.assign(n, nullptr);
    hashes.assign(n, 0);
  }
  Unit* find(std::string_view k) const {
    std::uint32_t const h = hash(k);
    std::size_t const mask = slots.size() - 1;
    // The loop needs no end test: at least half of the slots are free, so probing reaches a null
    // one.
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Unit* u = slots[i];
      if (u == nullptr) return nullptr;
      if (hashes[i] == h && std::string_view(u->key_) == k) return u;
    }
  }
  void insert(Unit* c) {
    // Checked before placing, to keep the table at most half full: with 64 slots and 32 entries
    // the next insert makes 66 > 64 and doubles the table first.
    if ((count + 1) * 2 > slots.size()) grow();
    place(c, hash(c->key_));
  }

 private:
  void place(Unit* c, std::uint32_t h) {
    std::size_t const mask = slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      if (slots[i] == nullptr) {
        slots[i] = c;
        hashes[i] = h;
        ++count;
        return;
      }
      // Equal keys can occur, as an unnamed child at index 1 and a child named "[1]" share one.
      // Keeping the first gives the same answer as the search in order in findChild().
      if (hashes[i] == h && slots[i]->key_ == c->key_) return;  // the first one stays
    }
  }
  void grow() {
    // Both new arrays are allocated before anything changes, so a failed allocation leaves the
    // index usable. After the swaps the members are the larger, empty table and the locals hold
    // the old entries.
    std::vector<Unit*> oldSlots(slots.size() * 2, nullptr);
    std::vector<std::uint32_t> oldHashes(slots.size() * 2, 0);
    oldSlots.swap(slots);
    oldHashes.swap(hashes);
    count = 0;
    for (std::size_t i = 0; i < oldSlots.size(); ++i) {
      if (oldSlots[i] != nullptr) place(oldSlots[i], oldHashes[i]);
    }
  }
};

// Only changes of the tree drop the index, and those are not made side by
// side with anything else: no atomic exchange is needed (nor paid per unit).
void Unit::dropIndex() {
  Index* const index = children_.load(std::memory_order_relaxed);
  if (index == nullptr) return;
  children_.store(nullptr, std::memory_order_relaxed);
  delete index;
}

namespace {
// Lists longer than this get a hash index over their keys, made by the first
// lookup by name; shorter ones are searched in order.
std::size_t const kIndexedSize = 16;

// Sets key to "[i]", the map key of the unnamed child at index i.
void setIndexKey(String& key, unsigned long i) {
  char buf[32];
  buf[0] = '[';
  std::to_chars_result r = std::to_chars(buf + 1, buf + sizeof buf - 1, i);
  *r.ptr++ = ']';
  key.assign(buf, static_cast<std::size_t>(r.ptr - buf));
}
}  // namespace

void Unit::initChildrenMap() {
  dropIndex();
  ListValue* lv = listValue();
  // A pending list links its units to its owner when it makes them.
  if (lv == nullptr || lv->pending()) return;
  // Children are numbered from 0 in list order and get parent and key anew, which is what makes a
  // list moved over from another unit belong to this one.
  unsigned long i = 0;
  for (Unit* c : lv->data_) {
    c->parent_ = this;
    c->index_ = i++;
    if (c->name_.empty()) {
      setIndexKey(c->key_, c->index_);
    } else {
      c->key_ = c->name_;
    }
  }
}

// index_ must be set before the call, because an unnamed child's key is made from it. The hash
// index is only kept up to date here, not created. Both the key and the insertion may allocate, so
// addChild() is ready for an exception.
void Unit::copyIntoMap(Unit* child) {
  if (child->name_.empty()) {
    setIndexKey(child->key_, child->index_);
  } else {
    child->key_ = child->name_;
  }
  if (Index* index = children_.load(std::memory_order_relaxed)) index->insert(child);
}

Unit* Unit::findChild(std::string_view key) const {
  ListValue const* lv = listValue();
  if (lv == nullptr) return nullptr;
  // A pending list has not made its units yet, so this must come before data_ is read.
  lv->need();
  // The acquire pairs with the release of the exchange below: a reader that sees the pointer also
  // sees the filled slots.
  Index* index = children_.load(std::memory_order_acquire);
  // A list of 16 is still searched in order; one of 17 gets the index.
  if (index == nullptr && lv->data_.size() > kIndexedSize) {
    // The first lookup by name of a long list makes its index; addChild
    // keeps it up to date from then on.  Lookups are const, and readers of
    // a tree nobody changes may run side by side: the first index published
    // wins, a second one made meanwhile is dropped.
    std::unique_ptr<Index> made(new Index(lv->data_.size()));
    for (Unit* c : lv->data_) made->insert(c);
    Index* expected = nullptr;
    if (children_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
      // From here children_ owns the index and dropIndex() frees it. In the other branch made
      // still owns the losing copy and deletes it on leaving the block.
      index = made.release();
    } else {
      index = expected;
    }
  }
  if (index != nullptr) return index->find(key);
  std::size_t const n = key.size();
  for (Unit* c : lv->data_) {
    String const& k = c->key_;
    // Size and first byte before the whole compare (most keys differ there).
    if (k.size() == n && (n == 0 || (k[0] == key[0] && std::memcmp(k.data(), key.data(), n) == 0)))
      return c;
  }
  return nullptr;
}

void Unit::clearValue() {
  // The index points at children that are about to be destroyed, so it goes first. value_ is also
  // reset before the node is destroyed, so the unit does not refer to a dying value.
  dropIndex();
  ValueBase* v = value_;
  value_ = nullptr;
  detail::destroyNode(v, "zek::pml::ntv::Unit::clearValue");
}

bool Unit::leafText(std::string_view& out) const {
  StringValue const* sv = stringValue();
  if (sv == nullptr) return false;
  out = sv->data();
  return true;
}

// ---------------------------------------------------------------- children

bool Unit::addChild(Unit* child) {
  // On success the list takes the child over. On false or an exception the child stays with the
  // caller, which is why the overloads below destroy it in both cases.
  if (child == nullptr) return false;
  ListValue* lv = listValue();
  if (lv != nullptr) lv->need();
  // Named: refuse a taken name before anything changes.
  if (lv != nullptr && !child->name_.empty() && findChild(child->name_) != nullptr)
    throw std::invalid_argument("duplicated unit");
  // Running out of memory is reported as false, whereas a taken name has already left the function
  // as invalid_argument.
  try {
    if (lv == nullptr) {
      // Make the list; a leaf text becomes its first, unnamed child.
      ListValue* nl = ZEK_NEW_AT("zek::pml::ntv::Unit::addChild", ListValue)(this);
      Unit* first = nullptr;
      try {
        // Room is reserved before the old value is touched, so the push_back of the first child
        // below cannot fail halfway through the move.
        nl->data_.reserve(4);
        if (value_ != nullptr) first = ZEK_NEW_AT("zek::pml::ntv::Unit::addChild", Unit)(this);
      } catch (...) {
        ZEK_DELETE_AT("zek::pml::ntv::Unit::addChild", nl);
        throw;
      }
      dropIndex();
      if (first != nullptr) {
        // The old leaf node itself moves into the new child. A unit with text "x" that gets a
        // child b ends up with "x" at "[0]" and b at index 1.
        first->value_ = value_;
        first->setValueOwner();
        first->index_ = 0;
        setIndexKey(first->key_, 0);
        nl->data_.push_back(first);  // capacity reserved
      }
      value_ = nl;
      lv = nl;
    }
    unsigned long const idx = lv->data_.size();
    lv->data_.push_back(child);
    child->parent_ = this;
    child->index_ = idx;
    try {
      copyIntoMap(child);
    } catch (...) {
      // Undoes the step: the child leaves the list, the remaining children are linked afresh and
      // the child is detached, so the caller can destroy it.
      lv->data_.pop_back();
      dropIndex();
      initChildrenMap();
      child->parent_ = nullptr;
      child->index_ = 0;
      throw;
    }
    return true;
  } catch (std::bad_alloc const&) {
    return false;
  }
}

// The value must already be a list, as the cast is not checked, and the child must come with
// parent, index and key set. Unlike addChild(), it lets a failed allocation through as an
// exception.
void Unit::appendBuilt(Unit* child) {
  ListValue* const lv = static_cast<ListValue*>(value_);
  if (!child->name_.empty() && findChild(child->key_) != nullptr)
    throw std::invalid_argument("duplicated unit");
  lv->data_.push_back(child);
  if (Index* index = children_.load(std::memory_order_relaxed)) {
    try {
      index->insert(child);
    } catch (...) {
      // The list and its index must agree, so a child that could not be indexed is taken out
      // again; the next lookup by name can make a new index.
      lv->data_.pop_back();
      dropIndex();
      throw;
    }
  }
}

bool Unit::addChild(istr name, istr type, istr value) {
  Unit* u = ZEK_NEW_AT("zek::pml::ntv::Unit::addChild", Unit)(name, type, value);
  try {
    if (addChild(u)) return true;
  } catch (...) {
    ZEK_DELETE_AT("zek::pml::ntv::Unit::addChild", u);
    throw;
  }
  ZEK_DELETE_AT("zek::pml::ntv::Unit::addChild", u);
  return false;
}

bool Unit::addChild(istr name, istr value) { return addChild(name, istr(), value); }

// Adds a deep copy, so the caller keeps its own unit and may pass one that already sits in a tree.
bool Unit::addChild(Unit const& u) {
  Unit* copy = ZEK_NEW_AT("zek::pml::ntv::Unit::addChild", Unit)(u);
  try {
    if (addChild(copy)) return true;
  } catch (...) {
    ZEK_DELETE_AT("zek::pml::ntv::Unit::addChild", copy);
    throw;
  }
  ZEK_DELETE_AT("zek::pml::ntv::Unit::addChild", copy);
  return false;
}

bool Unit::addOrUpdateChild(Unit* child) {
  if (child == nullptr) return false;
  if (child->name_.empty()) return addChild(child);
  // The non-const at() adds an empty unit when the name is missing, so updating and inserting go
  // the same way from here, and a result equal to child means it is already in place.
  Unit* sibling = at(istr(child->name_));
  if (sibling != child) {
    // The sibling takes name, type and value; its place in the list stays.
    sibling->clearValue();
    sibling->name_ = child->name_;
    sibling->type_ = child->type_;
    // popValue() leaves child without a value, so destroying it on the next line does not take the
    // moved value along.
    sibling->init(child->popValue());
    ZEK_DELETE_AT("zek::pml::ntv::Unit::addOrUpdateChild", child);
  }
  return false;
}

bool Unit::updateChild(istr name, istr type, istr value) {
  return addOrUpdateChild(ZEK_NEW_AT("zek::pml::ntv::Unit::updateChild", Unit)(name, type, value));
}

bool Unit::updateChild(istr name, istr value) { return updateChild(name, istr(), value); }

bool Unit::updateChild(Unit const& u) {
  return addOrUpdateChild(ZEK_NEW_AT("zek::pml::ntv::Unit::updateChild", Unit)(u));
}

// ------------------------------------------------------------------ lookup

Unit const* Unit::at(unsigned long i) const {
  ListValue const* lv = listValue();
  if (lv == nullptr) {
    ZEK_LOG_ERROR_AT("zek::pml::ntv::Unit::at", "Value was not a list.");
    return nullptr;
  }
  return lv->at(i);
}

Unit* Unit::at(unsigned long i) { return const_cast<Unit*>(static_cast<Unit const*>(this)->at(i)); }

// An empty name and "." mean this unit, "/" the root and ".." the parent, which is null at the
// root. Other names are looked up among the children.
Unit const* Unit::at(istr name) const {
  std::string_view const n = view(name);
  if (n.empty() || n == std::string_view(".")) return this;
  if (n == std::string_view("/")) return &root();
  if (n == std::string_view("..")) return parent_;
  return findChild(n);
}

Unit const* Unit::at(char const* b, char const* e) const {
  // A null or reversed range is treated as the empty name and so yields this unit.
  if (b == nullptr || e < b) return at(istr());
  return at(istr(b, static_cast<unsigned long>(e - b)));
}

Unit const* Unit::at(unsigned char const* b, unsigned char const* e) const {
  return at(reinterpret_cast<char const*>(b), reinterpret_cast<char const*>(e));
}

Unit* Unit::at(istr name) {
  // Only children are searched here; the special names of the const overload are not resolved. A
  // name that is not found is added as a unit without a value.
  if (Unit* found = findChild(view(name))) return found;
  Unit* u = ZEK_NEW_AT("zek::pml::ntv::Unit::at", Unit)(name);
  try {
    if (addChild(u)) return u;
  } catch (...) {
    ZEK_DELETE_AT("zek::pml::ntv::Unit::at", u);
    throw;
  }
  ZEK_DELETE_AT("zek::pml::ntv::Unit::at", u);
  throw std::bad_alloc();
}

Unit const& Unit::operator[](unsigned long i) const {
  Unit const* u = at(i);
  return u ? *u : null();
}

// Forwards to the const overload, so access by number does not add children, while the non-const
// access by name below does.
Unit const& Unit::operator[](unsigned long i) { return static_cast<Unit const&>(*this)[i]; }

Unit const& Unit::operator[](istr name) const {
  Unit const* u = at(name);
  return u ? *u : null();
}

Unit& Unit::operator[](istr name) { return *at(name); }

Unit const* Unit::find(istr path) const {
  std::string_view const p = view(path);
  std::size_t const n = p.size();
  Unit const* cur = this;
  std::size_t pos = 0;
  if (!p.empty() && p[0] == '/') {
    cur = &root();
    pos = 1;
  }
  // seg marks the start of the current step and pos the character being scanned. For "/a/b[2]" the
  // walk goes from the root to a, to b, to b's child 2, and then stands at the end with an empty
  // step, which at() answers with the unit itself.
  std::size_t seg = pos;
  for (;;) {
    if (pos >= n) return cur->at(toIstr(p.substr(seg)));
    char const c = p[pos];
    if (c == '/') {
      cur = cur->at(toIstr(p.substr(seg, pos - seg)));
      if (cur == nullptr) return nullptr;
      seg = ++pos;
    } else if (c == '[') {
      // The text before the bracket is a step of its own. It is empty for "[2]" or "/a/[1]", and
      // then the index applies to the current unit.
      cur = cur->at(toIstr(p.substr(seg, pos - seg)));
      if (cur == nullptr) return nullptr;
      seg = ++pos;
      if (pos >= n) continue;
      std::size_t const close = p.find(']', pos);
      if (close == std::string_view::npos) {
        // No closing bracket: the rest is the final segment, looked up by name.
        pos = n;
        continue;
      }
      if (close == pos) return nullptr;  // "[]"
      std::istringstream in(std::string(p.substr(pos, close - pos)));
      unsigned long idx = 0;
      in >> idx;
      // Text that is not a number, or a number too large for unsigned long, ends the search with
      // null.
      if (in.fail()) return nullptr;
      cur = cur->at(idx);
      if (cur == nullptr) return nullptr;
      seg = pos = close + 1;
    } else {
      ++pos;
    }
  }
}

Unit* Unit::find(istr path) {
  // The cast selects the const overload, whose steps use the const at(), so searching a path does
  // not create units on the way.
  return const_cast<Unit*>(static_cast<Unit const*>(this)->find(path));
}

String Unit::path() const {
  std::vector<Unit const*> chain;
  // Collected from the unit upwards and written out backwards. The root is left out, so the
  // second, unnamed child of a top-level unit a gives "/a/[1]", which find() can follow again.
  for (Unit const* u = this; u->parent_ != nullptr; u = u->parent_) chain.push_back(u);
  if (chain.empty()) return path_root;
  String out;
  for (std::size_t i = chain.size(); i-- > 0;) {
    out += '/';
    Unit const* u = chain[i];
    if (u->name_.empty()) {
      out += indexKey(u->index_);
    } else {
      out += u->name_;
    }
  }
  return out;
}

// True says that the child exists, not that it has text: for a list or a missing value out is
// cleared.
bool Unit::getChild(istr name, String& out) const {
  Unit const* c = at(name);
  if (c == nullptr) return false;
  std::string_view t;
  if (c->leafText(t)) {
    out.assign(t.data(), t.size());
  } else {
    out.clear();
  }
  return true;
}

// ------------------------------------------------------------ typed values

void Unit::operator<<(bool v) { setValue(v ? istr("1", 1) : istr("0", 1)); }
void Unit::operator<<(short v) { setValue(decimal(v)); }
void Unit::operator<<(unsigned short v) { setValue(decimal(v)); }
void Unit::operator<<(int v) { setValue(decimal(v)); }
void Unit::operator<<(unsigned int v) { setValue(decimal(v)); }
void Unit::operator<<(long v) { setValue(decimal(v)); }
void Unit::operator<<(unsigned long v) { setValue(decimal(v)); }
void Unit::operator<<(long long v) { setValue(decimal(v)); }
void Unit::operator<<(unsigned long long v) { setValue(decimal(v)); }
// Widening to double adds no stray digits, because general() rounds to six: 0.1f is stored as
// "0.1".
void Unit::operator<<(float v) { setValue(general(static_cast<double>(v))); }
void Unit::operator<<(double v) { setValue(general(v)); }
// A character is stored as a text of one byte, not as its number: 'A' becomes "A", not "65".
void Unit::operator<<(char v) { setValue(istr(&v, 1)); }
void Unit::operator<<(unsigned char v) {
  char const c = static_cast<char>(v);
  setValue(istr(&c, 1));
}
void Unit::operator<<(istr v) { setValue(v); }
void Unit::operator<<(String const& v) { setValue(istr(v.data(), v.size())); }
void Unit::operator<<(std::string const& v) { setValue(istr(v.data(), v.size())); }
void Unit::operator<<(char const* v) { setValue(istr(v)); }
void Unit::operator<<(unsigned char const* v) { setValue(istr(v)); }

bool Unit::operator>>(bool& v) const { return detail::readLeaf<bool>(*this, v); }
bool Unit::operator>>(short& v) const { return detail::readLeaf<short>(*this, v); }
bool Unit::operator>>(unsigned short& v) const {
  return detail::readLeaf<unsigned short>(*this, v);
}
bool Unit::operator>>(int& v) const { return detail::readLeaf<int>(*this, v); }
bool Unit::operator>>(unsigned int& v) const { return detail::readLeaf<unsigned int>(*this, v); }
bool Unit::operator>>(long& v) const { return detail::readLeaf<long>(*this, v); }
bool Unit::operator>>(unsigned long& v) const { return detail::readLeaf<unsigned long>(*this, v); }
bool Unit::operator>>(long long& v) const { return detail::readLeaf<long long>(*this, v); }
bool Unit::operator>>(unsigned long long& v) const {
  return detail::readLeaf<unsigned long long>(*this, v);
}
bool Unit::operator>>(float& v) const { return detail::readLeaf<float>(*this, v); }
bool Unit::operator>>(double& v) const { return detail::readLeaf<double>(*this, v); }
bool Unit::operator>>(char& v) const { return detail::readLeaf<char>(*this, v); }
bool Unit::operator>>(unsigned char& v) const { return detail::readLeaf<unsigned char>(*this, v); }
// The volatile overloads name the plain type explicitly, so they go through the same conversion as
// those above.
bool Unit::operator>>(bool volatile& v) const { return detail::readLeaf<bool>(*this, v); }
bool Unit::operator>>(short volatile& v) const { return detail::readLeaf<short>(*this, v); }
bool Unit::operator>>(unsigned short volatile& v) const {
  return detail::readLeaf<unsigned short>(*this, v);
}
bool Unit::operator>>(int volatile& v) const { return detail::readLeaf<int>(*this, v); }
bool Unit::operator>>(unsigned int volatile& v) const {
  return detail::readLeaf<unsigned int>(*this, v);
}
bool Unit::operator>>(long volatile& v) const { return detail::readLeaf<long>(*this, v); }
bool Unit::operator>>(unsigned long volatile& v) const {
  return detail::readLeaf<unsigned long>(*this, v);
}
bool Unit::operator>>(long long volatile& v) const { return detail::readLeaf<long long>(*this, v); }
bool Unit::operator>>(unsigned long long volatile& v) const {
  return detail::readLeaf<unsigned long long>(*this, v);
}
bool Unit::operator>>(float volatile& v) const { return detail::readLeaf<float>(*this, v); }
bool Unit::operator>>(double volatile& v) const { return detail::readLeaf<double>(*this, v); }
bool Unit::operator>>(char volatile& v) const { return detail::readLeaf<char>(*this, v); }
bool Unit::operator>>(unsigned char volatile& v) const {
  return detail::readLeaf<unsigned char>(*this, v);
}

bool Unit::operator>>(String& v) const {
  std::string_view t;
  // When the unit holds no leaf text, v keeps its old content, unlike the output of getChild().
  if (!leafText(t)) return false;
  v.assign(t.data(), t.size());
  return true;
}

bool Unit::operator>>(std::string& v) const {
  std::string_view t;
  if (!leafText(t)) return false;
  v.assign(t.data(), t.size());
  return true;
}

}  // namespace ntv
}  // namespace pml
}  // namespace zek
