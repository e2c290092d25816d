// zek/pml/ntv.h - the pml document tree (name, type, value).
//
// A document is a tree of Units.  Every unit has a name (empty for an
// unnamed unit), a free-form type word (empty when absent) and a value that
// is either nothing, a text (StringValue, a leaf) or an ordered list of child
// units (ListValue).
//
// Ownership:
//   - a Unit owns its value; destroying or clearing the unit destroys it;
//   - a ListValue owns its child units;
//   - pointers handed to addChild, addOrUpdateChild and value(ValueBase*)
//     pass ownership to the tree; pointers handed out by at, find, value()
//     and getValue stay owned by the tree; popValue and clone hand it out.
// Every heap unit and value is made and released by tracked creation,
// except the nodes a parse of a text in memory makes: those share one store
// per document, which the leak checker counts as one object from the parse
// until the last of them is released and no list of the document is
// pending (they may be moved, renamed and destroyed like any other node;
// ZEK_DELETE on one is harmless).  The units of a copy of a pending list
// are made in that store too.
//
// Invariants of a tree built through this interface: child c at position i
// of u's list has parent() == u and index() == i; named siblings have
// distinct names; u's children map has one entry per child, keyed by the
// child's name or, for an unnamed child, by "[i]" (exact-match lookups only).
//
// Copies are deep and keep the invariants.  Destroying and copying are
// iterative, so a tree of any depth is destroyed or copied without deep
// recursion.
//
// Lists read from a text: a whole unit parsed from a text in memory
// (ntvFromPml, newNTV, pmlParser, pml::stream::from; see pml_parser.h) is
// read into a compact Document (pml_document.h) first, and each list of
// the tree makes its units, one level, when first reached: by anything that
// reads or changes its units (iteration, at, find, data(), addChild, a
// copy of a unit below ...).  Until then a list is pending: size(),
// empty(), numofChildren(), the writers (str, toString, operator<<,
// ntvToPml) and copies of it work from the Document, which the pending
// lists share and which is released with the last of them.  Nothing else
// tells the two apart: once made, the units are ordinary units, at stable
// addresses, owned by the tree.  Making a level may throw std::bad_alloc
// (from a const accessor too); the list then stays pending.
//
// Lookups that find nothing answer null (or the shared null() unit); index
// lookups on a non-list or past the end also write an error record.  A
// duplicate name in addChild throws std::invalid_argument("duplicated unit").
//
// Not thread-safe: callers serialise access to a shared tree that changes.
// Const operations on a tree nobody changes may run side by side (the
// children index a const lookup makes is published atomically, and a
// pending list's units are made once, by the first thread to reach them,
// and published to the others).
//
// Code: Unit in src/zek/pml/ntv.cpp, the value classes and the node storage
// in ntv_value.cpp, pending lists in ntv_lazy.cpp, Unit's text forms (str,
// toString, operator<<) with the writers in pml_show.cpp.
#ifndef ZEK_PML_NTV_H
#define ZEK_PML_NTV_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/pml/show_mode.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {

class pmlParserBase;
namespace detail {
class NodeArena;
class LazyDocument;
}  // namespace detail

namespace ntv {

class Unit;
class StringValue;
class ListValue;

// A unit's value: a leaf text or a list of units.
class ZEK_API ValueBase : private noncopyable {
 public:
  // What a value is, readable without a virtual call: the library's own
  // StringValue and ListValue (and classes derived from them) say so; any
  // other class derived from ValueBase is Other and is asked single().
  enum Kind : unsigned char { Leaf = 0, List = 1, Other = 2 };

  explicit ValueBase(Unit* owner = nullptr) : owner_(owner), kind_(Other) {}
  virtual ~ValueBase();

  Kind kind() const { return kind_; }
  // single(), through the kind where it is known.
  bool isLeaf() const { return kind_ == Leaf || (kind_ == Other && single()); }

  // True for a leaf (text) value.
  virtual bool single() const = 0;
  // Deep copy with no owner; the caller owns it.
  virtual ValueBase* clone() const = 0;
  // Writes the value: a leaf its text, a list each child formatted.
  virtual void dump(std::ostream& os) const = 0;

  // Node storage: units and values come from slab storage made for many
  // small objects that live and die together (the forms with a site serve
  // tracked creation).  Any thread may destroy a node.
  static void* operator new(std::size_t n);
  static void* operator new(std::size_t n, char const* file, unsigned int line, char const* func);
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, char const* file, unsigned int line,
                              char const* func) noexcept;
  static void operator delete(void*, void*) noexcept {}

  // The unit holding this value (not owned); null while nobody holds it.
  Unit*& owner() { return owner_; }
  Unit* const& owner() const { return owner_; }

 protected:
  ValueBase(Unit* owner, Kind kind) : owner_(owner), kind_(kind) {}

  Unit* owner_;
  Kind kind_;
};

// A leaf value: one text.
class ZEK_API StringValue : public ValueBase {
 public:
  explicit StringValue(Unit* owner = nullptr);
  StringValue(istr text, Unit* owner = nullptr);
  ~StringValue() override;

  bool single() const override { return true; }
  ValueBase* clone() const override;
  void dump(std::ostream& os) const override;

  StringValue& operator=(istr text) { return assign(text); }
  StringValue& assign(istr text) {
    data_.assign(text.data() ? text.data() : "", text.size());
    return *this;
  }
  String& data() { return data_; }
  String const& data() const { return data_; }

 private:
  String data_;
};

// A list value: child units in order, each owned by the list.
class ZEK_API ListValue : public ValueBase {
 public:
  typedef std::vector<Unit*> Units;
  typedef Units::const_iterator const_iterator;

  explicit ListValue(Unit* owner = nullptr);
  // Deep copy of each unit of units.
  ListValue(Units const& units, Unit* owner = nullptr);
  ~ListValue() override;

  bool single() const override { return false; }
  ValueBase* clone() const override;
  void dump(std::ostream& os) const override;

  // The units.  A list read from a text may still be pending: its units
  // are made (one level) on the first call that needs them; size() and
  // empty() answer without making them.  Making them may throw
  // std::bad_alloc.
  unsigned long size() const {
    return pending() ? static_cast<unsigned long>(pendingSize_) : data_.size();
  }
  bool empty() const { return size() == 0; }
  const_iterator begin() const {
    need();
    return data_.begin();
  }
  const_iterator end() const {
    need();
    return data_.end();
  }
  Units& data() {
    need();
    return data_;
  }
  Units const& data() const {
    need();
    return data_;
  }

  // Element i; null with the error record "Index too large: i" past the end.
  Unit* at(unsigned long i) const;
  // Appends the pointer only (no parent, index or children-map update; a
  // unit's addChild is the way to add a child).
  ListValue& push_back(Unit* const& u) {
    need();
    data_.push_back(u);
    return *this;
  }
  // Destroys every child (and its subtree) and empties the list.
  void clear();

 private:
  friend class Unit;
  friend class ::zek::pml::detail::LazyDocument;     // makes pending lists' units
  static void destroyUnit(Unit* u, void* releases);  // a unit of a teardown

  // Whether the units are still to be made from the document in lazy_.
  bool pending() const { return lazy_.load(std::memory_order_acquire) != nullptr; }
  void need() const {
    if (pending()) materialise();
  }
  void materialise() const;  // ntv_lazy.cpp

  // Filled once by materialise() (under the document's lock, published by
  // the release store that clears lazy_), then owned like any list.
  mutable Units data_;
  // The document the units come from while they are pending (a reference
  // counted by each pending list), the list's node there and its size.
  mutable std::atomic<detail::LazyDocument*> lazy_{nullptr};
  std::uint32_t node_ = 0;
  std::uint32_t pendingSize_ = 0;
};

// One node of a pml document.
class ZEK_API Unit {
 public:
  // Path words: "/" root, ".." parent, "." this unit, "/" separator, "[" and
  // "]" around an index (and around the map key of an unnamed child).
  static String const path_root;
  static String const path_parent;
  static String const path_me;
  static String const path_separator;
  static String const path_index_left;
  static String const path_index_right;

  // Node storage: units and values come from slab storage made for many
  // small objects that live and die together (the forms with a site serve
  // tracked creation).  Any thread may destroy a node.
  static void* operator new(std::size_t n);
  static void* operator new(std::size_t n, char const* file, unsigned int line, char const* func);
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, char const* file, unsigned int line,
                              char const* func) noexcept;
  static void operator delete(void*, void*) noexcept {}

  // ---- construction and copy ----
  explicit Unit(Unit* parent = nullptr);
  Unit(istr name, Unit* parent = nullptr);
  // Adopts value (sets its owner) and builds the children map.
  Unit(ValueBase* value, Unit* parent = nullptr);
  Unit(istr name, istr type, ValueBase* value, Unit* parent = nullptr);
  // Name, type and a new StringValue holding value.
  Unit(istr name, istr type, istr value, Unit* parent = nullptr);
  // Deep copy of name, type and value; the copy has no parent and index 0.
  Unit(Unit const& other);
  // Copies name, type and (a clone of) the value; parent and index stay.
  Unit& operator=(Unit const& other);
  ~Unit();

  // Copies other's type (not its name) and a clone of its value.
  void operator<<(Unit const& other);
  // other << *this; true.
  bool operator>>(Unit& other) const;
  // When other holds a list: appends a deep copy of each of its children.
  Unit& operator+=(Unit const& other);

  // The shared empty unit the lookups return when nothing is found.
  static Unit const& null();

  // ---- accessors ----
  String& name() { return name_; }
  String const& name() const { return name_; }
  Unit& name(istr n);
  String& type() { return type_; }
  String const& type() const { return type_; }
  Unit& type(istr t);
  ValueBase* value() { return value_; }
  ValueBase const* value() const { return value_; }
  Unit* parent() const { return parent_; }
  Unit& parent(Unit* p) {
    parent_ = p;
    return *this;
  }
  unsigned long index() const { return index_; }
  Unit& index(unsigned long i) {
    index_ = i;
    return *this;
  }
  // Follows parents to the top; a unit without parent is its own root.
  Unit& root();
  Unit const& root() const;

  // The leaf value, or null for no value or a list.
  StringValue* stringValue() {
    return value_ && value_->isLeaf() ? static_cast<StringValue*>(value_) : nullptr;
  }
  StringValue const* stringValue() const {
    return value_ && value_->isLeaf() ? static_cast<StringValue const*>(value_) : nullptr;
  }
  // The list value, or null for no value or a leaf.
  ListValue* listValue() {
    return value_ && !value_->isLeaf() ? static_cast<ListValue*>(value_) : nullptr;
  }
  ListValue const* listValue() const {
    return value_ && !value_->isLeaf() ? static_cast<ListValue const*>(value_) : nullptr;
  }
  bool getValue(StringValue*& out);
  bool getValue(ListValue*& out);
  bool getValue(StringValue const*& out) const;
  bool getValue(ListValue const*& out) const;
  // The leaf text; an empty view for no value or a list.
  istr getStringValue() const;

  // Name and type empty and no value (a unit holding "" is not empty).
  bool empty() const;
  // No value or an empty leaf text (a list, even empty, is not valueEmpty).
  bool valueEmpty() const;
  unsigned long numofChildren() const;
  // True when no unit in the subtree has two or more children.
  bool childWasSingle() const;
  // True for a list of two or more units, all unnamed with a type.
  bool childrenWereUnnamedList() const;

  // ---- changing the value ----
  // A list is destroyed first; then the leaf text becomes v.
  Unit& setValue(istr v);
  Unit& value(istr v) { return setValue(v); }
  // Adopts v as the value.  A previous value is not released: use it on a
  // unit without value (popValue first otherwise).
  Unit& value(ValueBase* v);
  // Detaches the value and hands it to the caller (null when none).
  ValueBase* popValue();
  // Empties name and type, destroys the value, detaches from the parent.
  void clear();

  // ---- children ----
  // Adds child (ownership passes to the tree) at the end of the list; a leaf
  // text first becomes an unnamed first child.  False for null or when an
  // allocation fails; a named child whose name is taken throws
  // std::invalid_argument("duplicated unit") and stays with the caller.
  bool addChild(Unit* child);
  bool addChild(istr name, istr type, istr value);
  bool addChild(istr name, istr value);
  // Adds a deep copy of u.
  bool addChild(Unit const& u);
  // Unnamed child: addChild.  Named child: the sibling of that name (created
  // at the end when missing) takes child's name, type and value, child is
  // destroyed and the result is false.
  bool addOrUpdateChild(Unit* child);
  bool updateChild(istr name, istr type, istr value);
  bool updateChild(istr name, istr value);
  bool updateChild(Unit const& u);

  // ---- lookup ----
  // Child i; null with an error record when the value is not a list or i is
  // out of range.
  Unit const* at(unsigned long i) const;
  Unit* at(unsigned long i);
  // "" and "." this unit, "/" the root, ".." the parent, else a map key.
  Unit const* at(istr name) const;
  Unit const* at(char const* b, char const* e) const;
  Unit const* at(unsigned char const* b, unsigned char const* e) const;
  // The child with that map key, created (no type, no value) when missing.
  Unit* at(istr name);

  Unit const& operator[](unsigned long i) const;
  Unit const& operator[](unsigned long i);  // same; avoids u[0] ambiguity
  Unit const& operator[](istr name) const;
  Unit& operator[](istr name);

  // The unit that path leads to ("/a/b", "a[2]/c", "..", ...), or null.
  Unit const* find(istr path) const;
  Unit* find(istr path);
  // Whether path leads to a unit.
  bool contains(istr path) const { return find(path) != nullptr; }
  // The leaf text at path read as T by operator>> below (the conversions of
  // the settings binding); def when path leads nowhere, the unit holds no
  // leaf, or its text does not read as T.
  //   int workers = doc.value("app/workers", 4);
  template <class T>
  T value(istr path, T const& def) const {
    Unit const* u = find(path);
    T v = def;
    if (u == nullptr || !(*u >> v)) return def;
    return v;
  }
  // value() for a text default given as a literal.
  String value(istr path, char const* def) const {
    Unit const* u = find(path);
    StringValue const* sv = u != nullptr ? u->stringValue() : nullptr;
    return sv != nullptr ? sv->data() : String(def);
  }
  // Path from the root: "/" for the root, else "/a/[2]/b".
  String path() const;
  // When at(name) finds a child: out = its leaf text (empty if none), true.
  bool getChild(istr name, String& out) const;

  // ---- the children as a range ----
  // for (ntv::Unit const& c : u) visits the units of u's list in order; a
  // leaf or a unit without value is an empty range.  Adding or removing
  // children invalidates the iterators, as for a std::vector.
  template <class U>
  class ChildIterator {
   public:
    typedef std::random_access_iterator_tag iterator_category;
    typedef U value_type;
    typedef std::ptrdiff_t difference_type;
    typedef U* pointer;
    typedef U& reference;
    ChildIterator() : p_(nullptr) {}
    explicit ChildIterator(Unit* const* p) : p_(p) {}
    U& operator*() const { return **p_; }
    U* operator->() const { return *p_; }
    U& operator[](difference_type n) const { return *p_[n]; }
    ChildIterator& operator++() {
      ++p_;
      return *this;
    }
    ChildIterator operator++(int) { return ChildIterator(p_++); }
    ChildIterator& operator--() {
      --p_;
      return *this;
    }
    ChildIterator operator--(int) { return ChildIterator(p_--); }
    ChildIterator& operator+=(difference_type n) {
      p_ += n;
      return *this;
    }
    ChildIterator operator+(difference_type n) const { return ChildIterator(p_ + n); }
    ChildIterator operator-(difference_type n) const { return ChildIterator(p_ - n); }
    difference_type operator-(ChildIterator const& o) const { return p_ - o.p_; }
    bool operator==(ChildIterator const& o) const { return p_ == o.p_; }
    bool operator!=(ChildIterator const& o) const { return p_ != o.p_; }
    bool operator<(ChildIterator const& o) const { return p_ < o.p_; }

   private:
    Unit* const* p_;
  };
  typedef ChildIterator<Unit> iterator;
  typedef ChildIterator<Unit const> const_iterator;
  iterator begin() { return iterator(childData()); }
  iterator end() { return iterator(childEnd()); }
  const_iterator begin() const { return const_iterator(childData()); }
  const_iterator end() const { return const_iterator(childEnd()); }

  // ---- storing program values (the text made ends in setValue) ----
  void operator<<(bool v);
  void operator<<(short v);
  void operator<<(unsigned short v);
  void operator<<(int v);
  void operator<<(unsigned int v);
  void operator<<(long v);
  void operator<<(unsigned long v);
  void operator<<(long long v);
  void operator<<(unsigned long long v);
  void operator<<(float v);
  void operator<<(double v);
  void operator<<(char v);
  void operator<<(unsigned char v);
  void operator<<(istr v);
  void operator<<(String const& v);
  void operator<<(std::string const& v);
  void operator<<(char const* v);
  void operator<<(unsigned char const* v);

  // ---- reading the leaf text into program variables ----
  // False (variable unchanged) without a leaf or when the text does not
  // parse as the type (standard stream extraction: leading blanks skipped,
  // trailing text ignored).
  bool operator>>(bool& v) const;
  bool operator>>(short& v) const;
  bool operator>>(unsigned short& v) const;
  bool operator>>(int& v) const;
  bool operator>>(unsigned int& v) const;
  bool operator>>(long& v) const;
  bool operator>>(unsigned long& v) const;
  bool operator>>(long long& v) const;
  bool operator>>(unsigned long long& v) const;
  bool operator>>(float& v) const;
  bool operator>>(double& v) const;
  bool operator>>(char& v) const;
  bool operator>>(unsigned char& v) const;
  bool operator>>(bool volatile& v) const;
  bool operator>>(short volatile& v) const;
  bool operator>>(unsigned short volatile& v) const;
  bool operator>>(int volatile& v) const;
  bool operator>>(unsigned int volatile& v) const;
  bool operator>>(long volatile& v) const;
  bool operator>>(unsigned long volatile& v) const;
  bool operator>>(long long volatile& v) const;
  bool operator>>(unsigned long long volatile& v) const;
  bool operator>>(float volatile& v) const;
  bool operator>>(double volatile& v) const;
  bool operator>>(char volatile& v) const;
  bool operator>>(unsigned char volatile& v) const;
  // The text unchanged; true for any leaf.
  bool operator>>(String& v) const;
  bool operator>>(std::string& v) const;

  // ---- text form ----
  // The unit in mode m with pattern NAME|TYPE|VALUE.
  String str(ShowMode m = ShowMode(ShowMode::FORMATTED)) const;
  // Appends the same text to out.
  void toString(String& out, ShowMode m = ShowMode(ShowMode::FORMATTED)) const;

 private:
  Unit* const* childData() const {
    ListValue const* lv = listValue();
    return lv != nullptr ? lv->data().data() : nullptr;
  }
  Unit* const* childEnd() const {
    ListValue const* lv = listValue();
    return lv != nullptr ? lv->data().data() + lv->data().size() : nullptr;
  }

  friend class ListValue;
  friend class ::zek::pml::pmlParserBase;         // builds trees through the two below
  friend class ::zek::pml::detail::NodeArena;     // constructs the parser's units
  friend class ::zek::pml::detail::LazyDocument;  // makes units of pending lists

  // A unit made by the tree parser: name, type, parent and its index in
  // the parent's list set, the key entered as for a child at that index;
  // value set by the parser (owner already this unit).
  struct Built {};
  Unit(Built, istr name, istr type, Unit* parent, unsigned long index, ValueBase* value);
  // Appends child, made with Built at this list's end (refusing a taken
  // name as addChild does); the value is a list.
  void appendBuilt(Unit* child);

  void init(ValueBase* v);        // adopt v and link its children
  void initChildrenMap();         // relink children, rebuild the map
  void copyIntoMap(Unit* child);  // enter one (appended) child under its key
  void clearValue();              // destroy the value, empty the map
  void setValueOwner();           // point the value back at this unit
  bool leafText(std::string_view& out) const;
  Unit* findChild(std::string_view key) const;  // exact match of a map key

  String name_;
  String type_;
  ValueBase* value_;
  Unit* parent_;
  unsigned long index_;
  // The children map.  Each child keeps the key it was entered under (its
  // name, or "[i]" for an unnamed child; renaming it later does not re-key
  // it); lists of up to a few children are searched by that key directly,
  // longer ones get a hash index over the keys on their first lookup by
  // name (a list nobody searches never pays for one).  The first child
  // entered under a key wins.
  struct Index;  // open addressing over the children's keys (ntv.cpp)
  String key_;
  // Made by a const lookup, so published atomically (see findChild).
  mutable std::atomic<Index*> children_{nullptr};
  void dropIndex();
};

// The unit written FORMATTED with pattern NAME|TYPE|VALUE.
ZEK_API std::ostream& operator<<(std::ostream& os, Unit const& u);
ZEK_API String& operator<<(String& out, Unit const& u);

}  // namespace ntv
}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_NTV_H
