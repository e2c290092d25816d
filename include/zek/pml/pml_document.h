// zek/pml/pml_document.h - Document, a read-only pml document in two blocks.
//
// A Document is pml text parsed once into a compact, immutable form: every
// unit is one 24-byte node in one array, every name, type and leaf text
// lies in one block of text, and the whole document is released in one
// step.  It is the form to use for
// documents that are read, looked up and written but not changed; the
// ntv::Unit tree (ntv.h) is the form for documents that change.
//
//   zek::pml::Document doc(text);                  // throws pmlParseError
//   long port = doc.value<long>("/server/port", 80);
//   for (zek::pml::Document::Node s : doc.root()["services"])
//     use(s.name(), s.value<zek::String>("host", ""));
//   zek::String out = doc.str(ShowMode::COMPACT);
//
// Parsing: the text is read by pmlReader (pml_reader.h), so the tokens,
// quoting, unquoting of leaf texts, the nesting limit, the error texts and
// the error positions are the tree parser's (ntvFromPml on a text in memory,
// or ntvFromValueString with bareValue).  Like the tree parser, a Document
// refuses two named siblings of the same name with "duplicated unit" (also
// a named unit whose name is the "[i]" key of an unnamed sibling before
// it), when the second one is complete.  A text with no unit at all gives
// an empty document: its root is an unnamed unit without value.
//
// Units are stored in document order (a unit, then its subtree), so a walk
// in order reads the array straight through; the k-th unit of a short list
// is found by stepping over its siblings' subtrees, and lists of more than
// 16 units keep an array of their units for direct access.
//
// Reading mirrors ntv::Unit's const interface: name, type, leaf text; the
// children by index and as a range; at(name) with "", ".", "..", "/" and
// the children's keys (the name, or "[i]" for an unnamed child); find(path)
// with the paths Unit::find takes; typed reads with the conversions of
// Unit::operator>> (standard stream extraction), with a default.  Lookups
// that find nothing give a null Node (valid() false; every read of it gives
// empty results).  Lists of more than 16 units get a hash index over their
// children's names while they are parsed, kept for lookups.
//
// Writing: write() and str() give, in every show mode and pattern, exactly
// the bytes ntvToPml writes for the same tree; toUnit() builds that tree.
//
// Thread rules: a Document never changes after it is made; any number of
// threads may read the same Document (and its Nodes) at once.  A Node is a
// small value (a pointer and an index) that stays valid while its Document
// lives and is not moved-from or assigned to.  A thread that parses keeps
// the parse's scratch stacks (a few KiB; up to about 3 MiB after lists of
// tens of thousands of units) for its next parse, and the two blocks of
// the last small document it released (64 KiB each at most; such a
// document keeps its blocks whole instead of cutting them to size, so
// that the next parse of a similar text fits in them).
//
// Limits: a document's texts and units are counted in 32 bits: a text whose
// names, types and leaf texts together reach 4 GiB (or a type of 1 GiB) is
// refused with std::length_error.
#ifndef ZEK_PML_PML_DOCUMENT_H
#define ZEK_PML_PML_DOCUMENT_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "zek/base/export.h"
#include "zek/pml/ntv.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/show_mode.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {

class ZEK_API Document {
  struct Raw;

 public:
  // What a unit holds.
  enum Kind : unsigned char { None = 0, Leaf = 1, List = 2 };

  class Node;
  // Iterates over the units of a list, in order (a forward iterator).
  class const_iterator {
   public:
    typedef std::forward_iterator_tag iterator_category;
    typedef Node value_type;
    typedef std::ptrdiff_t difference_type;
    typedef void pointer;
    typedef Node reference;

    const_iterator() : doc_(nullptr), i_(0) {}
    Node operator*() const;
    inline const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator t = *this;
      ++*this;
      return t;
    }
    bool operator==(const_iterator const& o) const { return i_ == o.i_ && doc_ == o.doc_; }
    bool operator!=(const_iterator const& o) const { return !(*this == o); }

   private:
    friend class Document;
    const_iterator(Document const* d, std::uint32_t i) : doc_(d), i_(i) {}
    Document const* doc_;
    std::uint32_t i_;
  };

  // One unit of a Document, read-only.  A null Node (what failed lookups
  // give) answers empty texts, kind None, no children.
  class ZEK_API Node {
   public:
    Node() : doc_(nullptr), i_(0) {}

    bool valid() const { return doc_ != nullptr; }
    explicit operator bool() const { return valid(); }

    std::string_view name() const;
    std::string_view type() const;
    Kind kind() const;
    bool isLeaf() const { return kind() == Leaf; }
    bool isList() const { return kind() == List; }
    // The leaf text; empty for a list or no value.
    std::string_view text() const;
    // As Unit::empty(): name and type empty and no value.
    bool empty() const;
    // As Unit::valueEmpty(): no value or an empty leaf text.
    bool valueEmpty() const;

    // Units of the list (0 for a leaf or no value).
    std::size_t size() const;
    const_iterator begin() const;
    const_iterator end() const;
    // Unit i of the list; a null Node past the end or without a list
    // (lists of up to 16 units are walked, longer ones indexed).
    Node at(std::size_t i) const;
    Node operator[](std::size_t i) const { return at(i); }
    Node operator[](int i) const { return at(static_cast<std::size_t>(i)); }
    Node operator[](unsigned i) const { return at(static_cast<std::size_t>(i)); }
    // "" and "." this unit, "/" the root, ".." the parent, else the first
    // child whose key (its name, or "[i]" when unnamed) is name.
    Node at(std::string_view name) const;
    Node operator[](std::string_view name) const { return at(name); }
    Node operator[](char const* name) const { return at(std::string_view(name ? name : "")); }
    // The unit the path leads to, as Unit::find resolves it.
    Node find(std::string_view path) const;

    // The unit whose list holds this one (null at the root), and the
    // position there (0 at the root).
    Node parent() const;
    std::size_t index() const;
    // As Unit::path(): "/" for the root, else "/a/[2]/b".
    String path() const;

    // The leaf at path read into out with Unit::operator>>'s conversion;
    // false (out unchanged) when there is no leaf there or it does not
    // convert.  The String forms take the text as it is.
    bool get(std::string_view path, bool& out) const;
    bool get(std::string_view path, short& out) const;
    bool get(std::string_view path, unsigned short& out) const;
    bool get(std::string_view path, int& out) const;
    bool get(std::string_view path, unsigned int& out) const;
    bool get(std::string_view path, long& out) const;
    bool get(std::string_view path, unsigned long& out) const;
    bool get(std::string_view path, long long& out) const;
    bool get(std::string_view path, unsigned long long& out) const;
    bool get(std::string_view path, float& out) const;
    bool get(std::string_view path, double& out) const;
    bool get(std::string_view path, char& out) const;
    bool get(std::string_view path, unsigned char& out) const;
    bool get(std::string_view path, String& out) const;
    bool get(std::string_view path, std::string& out) const;
    // The leaf at path as T, or def when get() answers false.
    template <class T>
    T value(std::string_view path, T const& def) const {
      T v(def);
      if (!get(path, v)) return def;
      return v;
    }
    String value(std::string_view path, char const* def) const {
      return value<String>(path, String(def));
    }

    // Writes this unit (and its subtree) as ntvToPml writes the same unit
    // of the tree: appended to out / into os; false and nothing written for
    // an unknown mode.
    bool write(String& out, ShowMode m, ShowPattern p = ShowPattern()) const;
    bool write(std::ostream& os, ShowMode m, ShowPattern p = ShowPattern()) const;
    String str(ShowMode m = ShowMode(ShowMode::FORMATTED), ShowPattern p = ShowPattern()) const;

    // u becomes a tree of this unit (u is cleared first; parent and index
    // of u are left at none and 0, as a parse leaves its target).
    void toUnit(ntv::Unit& u) const;

    bool operator==(Node const& o) const { return doc_ == o.doc_ && i_ == o.i_; }
    bool operator!=(Node const& o) const { return !(*this == o); }

   private:
    friend class Document;
    friend class const_iterator;
    Node(Document const* d, std::uint32_t i) : doc_(d), i_(i) {}
    Raw const& raw() const;
    Document const* doc_;
    std::uint32_t i_;
  };

  // An empty document.
  Document();
  // Parses text (up to its first NUL; a null text reads as an empty one):
  // a whole unit, or with bareValue a bare value into an unnamed unit.
  // Throws pmlParseError for refused text, std::length_error past the limits.
  explicit Document(char const* text, bool bareValue = false);
  explicit Document(std::string const& text, bool bareValue = false);
  explicit Document(istr text, bool bareValue = false);
  Document(Document const& other);
  Document(Document&& other) noexcept;
  Document& operator=(Document const& other);
  Document& operator=(Document&& other) noexcept;
  ~Document();

  // The document's unit (an unnamed unit without value when the text held
  // none).
  Node root() const { return Node(this, 0); }
  // Whether the text held no unit.
  bool empty() const { return empty_; }
  // Units in the document.
  std::size_t size() const { return nodeCount_; }
  // Bytes held: nodes, texts and the lookup indexes.
  std::size_t memoryUsed() const;

  // The root's forms of the Node operations.
  Node at(std::string_view name) const { return root().at(name); }
  Node operator[](std::string_view name) const { return root().at(name); }
  Node operator[](char const* name) const { return root()[name]; }
  Node find(std::string_view path) const { return root().find(path); }
  template <class T>
  T value(std::string_view path, T const& def) const {
    return root().value<T>(path, def);
  }
  String value(std::string_view path, char const* def) const { return root().value(path, def); }
  bool write(String& out, ShowMode m, ShowPattern p = ShowPattern()) const {
    return root().write(out, m, p);
  }
  bool write(std::ostream& os, ShowMode m, ShowPattern p = ShowPattern()) const {
    return root().write(os, m, p);
  }
  String str(ShowMode m = ShowMode(ShowMode::FORMATTED), ShowPattern p = ShowPattern()) const {
    return root().str(m, p);
  }
  void toUnit(ntv::Unit& u) const { root().toUnit(u); }

 private:
  // A unit: its name at name (nameLen bytes), its type right after it;
  // kind in the top two bits of typeLen; parent the node index of the unit
  // holding it.  A leaf's text is at a (b bytes).  A list's units follow
  // it: a is their number and b the node after its subtree (where the
  // unit's next sibling is).
  struct Raw {
    std::uint32_t name;
    std::uint32_t nameLen;
    std::uint32_t typeLen;
    std::uint32_t parent;
    std::uint32_t a;
    std::uint32_t b;

    static constexpr std::uint32_t kKindShift = 30;
    static constexpr std::uint32_t kTypeMask = (1u << kKindShift) - 1;
    Kind kind() const { return static_cast<Kind>(typeLen >> kKindShift); }
    std::uint32_t typeSize() const { return typeLen & kTypeMask; }
  };
  // A unit's name, type and leaf text, in the text block.
  std::string_view nameOf(Raw const& r) const {
    return std::string_view(text_ + r.name, r.nameLen);
  }
  std::string_view typeOf(Raw const& r) const {
    return std::string_view(text_ + r.name + r.nameLen, r.typeSize());
  }
  std::string_view leafOf(Raw const& r) const { return std::string_view(text_ + r.a, r.b); }
  // A list of more than 16 units: its units' node indexes at index_[units]
  // (in order), and a hash index over their names: mask + 1 slots of two
  // words from index_[slots], 1 + a unit's position (0: empty) and the
  // hash of its name.
  struct Indexed {
    std::uint32_t self;  // the list's node (indexed_ is ordered by it)
    std::uint32_t units;
    std::uint32_t slots;
    std::uint32_t mask;
  };
  // The node after node i and its subtree.
  std::uint32_t after(std::uint32_t i) const {
    Raw const& r = nodes_[i];
    return r.kind() == List ? r.b : i + 1;
  }
  class Builder;
  struct Tree;
  friend class Builder;
  friend struct Tree;
  friend class Node;
  friend class const_iterator;
  friend class detail::LazyDocument;  // the pending lists of a parsed tree

  // end, when given, is set to where the reader stopped.
  void parse(char const* text, std::size_t sizeHint, bool sized, bool bareValue,
             char const** end = nullptr);
  void release() noexcept;
  Node findChild(std::uint32_t list, std::string_view key) const;
  Indexed const* indexOf(std::uint32_t list) const;

  Raw* nodes_;
  char* text_;
  std::uint32_t nodeCount_;
  std::uint32_t textSize_;
  bool empty_;
  std::vector<Indexed> indexed_;
  std::vector<std::uint32_t> index_;
};

inline Document::Node Document::const_iterator::operator*() const { return Node(doc_, i_); }
inline Document::const_iterator& Document::const_iterator::operator++() {
  i_ = doc_->after(i_);
  return *this;
}

}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_PML_DOCUMENT_H
