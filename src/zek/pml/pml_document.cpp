// Document: the compact read-only pml document, its parse from pmlReader
// events, its lookups and typed reads, its writers and its tree form.
//
// The parse keeps the units of the lists still open on a scratch stack,
// each list's units side by side; when a list ends, its units move in one
// piece to the end of the node array, so the units of every list lie side
// by side there and a list names them by first node and count.  The root
// is node 0.  A unit's parent is known only once that unit has moved, so
// the parent links of a list's units are set when the list holding that
// list ends (the root's units at once).  Names, types and texts are copied
// to one text block as the reader reports them.
#include "zek/pml/pml_document.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "pml_write.h"
#include "zek/mlc/tracked.h"
#include "zek/pml/pml_reader.h"

namespace zek {
namespace pml {

namespace {

char const* const kSite = "zek::pml::Document::Document";
char const* const kUnitSite = "zek::pml::Document::toUnit";

std::uint32_t const kNoParent = 0xffffffffu;
std::uint32_t const kKindShift = 30;
std::uint32_t const kLenMask = (1u << kKindShift) - 1;
// Lists longer than this are searched through a hash index.
std::uint32_t const kLinear = 16;

inline std::uint32_t hashOf(std::string_view k) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : k) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// When key is "[i]" with i in canonical decimal (the key of the unnamed
// unit at index i), i; else the largest value (no such index).
inline std::uint64_t indexKeyOf(std::string_view key) {
  std::uint64_t const none = std::numeric_limits<std::uint64_t>::max();
  if (key.size() < 3 || key.size() > 22 || key.front() != '[' || key.back() != ']') return none;
  std::string_view const d = key.substr(1, key.size() - 2);
  if (d.size() > 1 && d[0] == '0') return none;
  std::uint64_t v = 0;
  for (char c : d) {
    if (c < '0' || c > '9') return none;
    std::uint64_t const nv = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (nv / 10 != v) return none;
    v = nv;
  }
  return v;
}

// A path step's index as Unit::find reads it: standard stream extraction of
// an unsigned long (plain digits read directly).
bool parseIndex(std::string_view s, unsigned long& out) {
  if (!s.empty() && s.size() <= 18) {
    unsigned long v = 0;
    bool digits = true;
    for (char c : s) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    if (digits) {
      out = v;
      return true;
    }
  }
  std::istringstream in{std::string(s)};
  unsigned long v = 0;
  in >> v;
  if (in.fail()) return false;
  out = v;
  return true;
}

// Unit::operator>>'s conversion of a leaf text.
template <class T>
bool convert(std::string_view text, T& out) {
  if (text.empty()) return false;
  std::istringstream in{std::string(text)};
  T tmp{};
  in >> tmp;
  if (in.fail()) return false;
  out = tmp;
  return true;
}

inline istr toIstr(std::string_view v) {
  return istr(v.data() ? v.data() : "", static_cast<unsigned long>(v.size()));
}

// The root of an empty document (never written).
struct EmptyRoot {
  std::uint32_t f[6] = {0, 0, 0, kNoParent, 0, 0};
};
EmptyRoot emptyRoot;

}  // namespace

// ----------------------------------------------------------------- builder

class Document::Builder {
 public:
  Builder(Document& doc, std::size_t sizeHint) : doc_(doc) {
    std::size_t const t = sizeHint + 16;
    textCap_ = t;
    doc_.text_ = static_cast<char*>(std::malloc(textCap_));
    nodeCap_ = sizeHint / 24 + 16;
    doc_.nodes_ = static_cast<Raw*>(std::malloc(nodeCap_ * sizeof(Raw)));
    if (doc_.text_ == nullptr || doc_.nodes_ == nullptr) throw std::bad_alloc();
    scratch_.reserve(64);
    frames_.reserve(16);
  }

  void run(pmlReader& reader, bool bareValue);

 private:
  struct Frame {
    std::uint32_t first;  // its units on the scratch stack from here
    std::uint32_t self;   // its own unit on the scratch stack; kNoParent: the root
    bool hashed;          // table holds its named units
    std::uint32_t filled;
  };

  std::uint32_t putText(std::string_view s) {
    std::size_t const at = textSize_;
    if (s.size() > textCap_ - at) growText(s.size());
    if (!s.empty()) std::memcpy(doc_.text_ + at, s.data(), s.size());
    textSize_ = at + s.size();
    return static_cast<std::uint32_t>(at);
  }
  void growText(std::size_t more) {
    std::size_t need = textSize_ + more;
    if (need >= kNoParent) throw std::length_error("pml document of 4 GiB of text or more");
    std::size_t cap = textCap_ * 2;
    if (cap < need) cap = need;
    char* p = static_cast<char*>(std::realloc(doc_.text_, cap));
    if (p == nullptr) throw std::bad_alloc();
    doc_.text_ = p;
    textCap_ = cap;
  }
  void reserveNodes(std::size_t more) {
    std::size_t const need = nodeCount_ + more;
    if (need <= nodeCap_) return;
    if (need >= kNoParent) throw std::length_error("pml document of 4G units or more");
    std::size_t cap = nodeCap_ * 2;
    if (cap < need) cap = need;
    Raw* p = static_cast<Raw*>(std::realloc(doc_.nodes_, cap * sizeof(Raw)));
    if (p == nullptr) throw std::bad_alloc();
    doc_.nodes_ = p;
    nodeCap_ = cap;
  }
  Raw unit(pmlReader& r, Kind kind) {
    Raw u;
    std::string_view const name = r.name();
    std::string_view const type = r.type();
    if (type.size() > kLenMask) throw std::length_error("pml type of 1 GiB or more");
    u.name = putText(name);
    u.nameLen = static_cast<std::uint32_t>(name.size());
    putText(type);
    u.typeLen = static_cast<std::uint32_t>(type.size()) | (static_cast<std::uint32_t>(kind) << kKindShift);
    u.parent = kNoParent;
    u.a = u.b = 0;
    if (kind == Leaf) {
      std::string_view const text = r.text();
      u.a = putText(text);
      u.b = static_cast<std::uint32_t>(text.size());
    }
    return u;
  }
  std::string_view nameOf(Raw const& u) const {
    return std::string_view(doc_.text_ + u.name, u.nameLen);
  }
  void added(pmlReader& r);
  void endList(pmlReader& r);
  void rehash(std::vector<std::uint32_t>& table, Frame& f, std::uint32_t pos);
  static void place(std::vector<std::uint32_t>& table, std::uint32_t h, std::uint32_t pos);
  [[noreturn]] void duplicate(pmlReader& r);

  Document& doc_;
  std::size_t textSize_ = 0;
  std::size_t textCap_ = 0;
  std::size_t nodeCount_ = 0;
  std::size_t nodeCap_ = 0;
  std::vector<Raw> scratch_;
  std::vector<Frame> frames_;
  std::vector<std::vector<std::uint32_t>> tables_;  // by depth, reused
  friend class Document;
};

// Makes table (twice as big, at least 64 slots) over the named units of
// frame f before pos.
void Document::Builder::rehash(std::vector<std::uint32_t>& table, Frame& f, std::uint32_t pos) {
  std::size_t n = 64;
  while (n < (static_cast<std::size_t>(f.filled) + 1) * 4) n *= 2;
  table.assign(n, 0);
  f.filled = 0;
  for (std::uint32_t i = 0; i < pos; ++i) {
    Raw const& s = scratch_[f.first + i];
    if (s.nameLen == 0) continue;
    place(table, hashOf(nameOf(s)), i);
    ++f.filled;
  }
}

void Document::Builder::place(std::vector<std::uint32_t>& table, std::uint32_t h,
                              std::uint32_t pos) {
  std::size_t const mask = table.size() - 1;
  for (std::size_t k = h & mask;; k = (k + 1) & mask) {
    if (table[k] == 0) {
      table[k] = pos + 1;
      return;
    }
  }
}

// The unit on top of the scratch stack is complete: refuse it when a
// sibling before it has its key.
void Document::Builder::added(pmlReader& r) {
  Frame& f = frames_.back();
  std::uint32_t const pos = static_cast<std::uint32_t>(scratch_.size() - 1 - f.first);
  Raw const& u = scratch_.back();
  if (u.nameLen == 0) return;  // unnamed units never clash
  std::string_view const name = nameOf(u);
  if (name[0] == '[') {
    std::uint64_t const k = indexKeyOf(name);
    if (k < pos && scratch_[f.first + k].nameLen == 0) duplicate(r);
  }
  if (pos < kLinear && !f.hashed) {
    char const c0 = name[0];
    for (std::uint32_t i = 0; i < pos; ++i) {
      Raw const& s = scratch_[f.first + i];
      if (s.nameLen == u.nameLen && doc_.text_[s.name] == c0 &&
          std::memcmp(doc_.text_ + s.name, name.data(), name.size()) == 0)
        duplicate(r);
    }
    return;
  }
  std::vector<std::uint32_t>& table = tables_[frames_.size() - 1];
  if (!f.hashed) {
    // The list grows long: a table of the named units before this one.
    table.clear();
    f.filled = 0;
    f.hashed = true;
    rehash(table, f, pos);
  }
  std::uint32_t const h = hashOf(name);
  std::size_t const mask = table.size() - 1;
  for (std::size_t k = h & mask; table[k] != 0; k = (k + 1) & mask) {
    Raw const& s = scratch_[f.first + table[k] - 1];
    if (s.nameLen == u.nameLen && std::memcmp(doc_.text_ + s.name, name.data(), name.size()) == 0)
      duplicate(r);
  }
  if ((f.filled + 1) * 2 > table.size()) rehash(table, f, pos);
  place(table, h, pos);
  ++f.filled;
}

void Document::Builder::duplicate(pmlReader& r) {
  String path;
  for (std::size_t d = 1; d < frames_.size(); ++d) {
    Raw const& u = scratch_[frames_[d].self];
    path += '/';
    if (u.nameLen != 0) {
      path += std::string(nameOf(u));
    } else {
      path += '[' + std::to_string(frames_[d].self - frames_[d - 1].first) + ']';
    }
  }
  Raw const& u = scratch_.back();
  path += '/';
  path += std::string(nameOf(u));
  unsigned long line = 0, column = 0;
  r.position(line, column);
  throw pmlParseError("duplicated unit", line, column, path);
}

// The innermost list ends: its units move to the node array.
void Document::Builder::endList(pmlReader& r) {
  Frame const f = frames_.back();
  std::size_t const n = scratch_.size() - f.first;
  reserveNodes(n);
  Raw* const nodes = doc_.nodes_;
  std::uint32_t const at = static_cast<std::uint32_t>(nodeCount_);
  std::memcpy(nodes + at, scratch_.data() + f.first, n * sizeof(Raw));
  nodeCount_ += n;
  // The units of each list among them now know where their parent is.
  for (std::size_t j = 0; j < n; ++j) {
    Raw const& c = nodes[at + j];
    if ((c.typeLen >> kKindShift) != List) continue;
    std::uint32_t const me = at + static_cast<std::uint32_t>(j);
    for (std::uint32_t k = 0; k < c.b; ++k) nodes[c.a + k].parent = me;
  }
  if (f.hashed) {
    // The list keeps an index of its named units, at most half full.
    std::size_t size = 32;
    while (size < static_cast<std::size_t>(f.filled) * 2 + 2) size *= 2;
    std::size_t const base = doc_.index_.size();
    doc_.index_.resize(base + size, 0);
    std::uint32_t* const slots = doc_.index_.data() + base;
    for (std::uint32_t j = 0; j < n; ++j) {
      Raw const& c = nodes[at + j];
      if (c.nameLen == 0) continue;
      for (std::size_t k = hashOf(nameOf(c)) & (size - 1);; k = (k + 1) & (size - 1)) {
        if (slots[k] == 0) {
          slots[k] = j + 1;
          break;
        }
      }
    }
    doc_.indexed_.push_back(Indexed{at, static_cast<std::uint32_t>(base),
                                    static_cast<std::uint32_t>(size - 1)});
  }
  scratch_.resize(f.first);
  frames_.pop_back();
  if (f.self == kNoParent) {
    nodes[0].a = at;
    nodes[0].b = static_cast<std::uint32_t>(n);
    for (std::size_t j = 0; j < n; ++j) nodes[at + j].parent = 0;
    return;
  }
  Raw& self = scratch_[f.self];
  self.a = at;
  self.b = static_cast<std::uint32_t>(n);
  added(r);
}

void Document::Builder::run(pmlReader& reader, bool bareValue) {
  (void)bareValue;
  pmlReader::Event e = reader.next();
  nodeCount_ = 1;
  if (e == pmlReader::End) {
    Raw& root = doc_.nodes_[0];
    root = Raw{0, 0, 0, kNoParent, 0, 0};
    doc_.empty_ = true;
    return;
  }
  doc_.empty_ = false;
  Kind const kind = e == pmlReader::Leaf ? Leaf : e == pmlReader::BeginList ? List : None;
  doc_.nodes_[0] = unit(reader, kind);
  if (kind != List) return;
  frames_.push_back(Frame{0, kNoParent, false, 0});
  tables_.resize(1);
  while (!frames_.empty()) {
    e = reader.next();
    switch (e) {
      case pmlReader::Leaf:
        scratch_.push_back(unit(reader, Leaf));
        added(reader);
        break;
      case pmlReader::Empty:
        scratch_.push_back(unit(reader, None));
        added(reader);
        break;
      case pmlReader::BeginList:
        scratch_.push_back(unit(reader, List));
        frames_.push_back(Frame{static_cast<std::uint32_t>(scratch_.size()),
                                static_cast<std::uint32_t>(scratch_.size() - 1), false, 0});
        if (tables_.size() < frames_.size()) tables_.resize(frames_.size());
        break;
      default:  // EndList, or End with lists open
        endList(reader);
        break;
    }
  }
}

// ---------------------------------------------------------------- document

Document::Document()
    : nodes_(reinterpret_cast<Raw*>(&emptyRoot)),
      text_(nullptr),
      nodeCount_(1),
      textSize_(0),
      empty_(true) {}

Document::Document(char const* text, bool bareValue) : Document() {
  parse(text, 0, bareValue);
}

Document::Document(std::string const& text, bool bareValue) : Document() {
  parse(text.c_str(), text.size(), bareValue);
}

Document::Document(istr text, bool bareValue) : Document() {
  if (text.data() == nullptr || text.size() == 0) {
    parse(nullptr, 0, bareValue);
    return;
  }
  // Up to the first NUL byte, NUL-terminated.
  void const* nul = std::memchr(text.data(), '\0', text.size());
  std::size_t const n =
      nul ? static_cast<std::size_t>(static_cast<char const*>(nul) - text.data()) : text.size();
  std::string copy(text.data(), n);
  parse(copy.c_str(), n, bareValue);
}

void Document::parse(char const* text, std::size_t sizeHint, bool bareValue) {
  if (sizeHint >= kNoParent) throw std::length_error("pml document of 4 GiB of text or more");
  if (sizeHint == 0 && text != nullptr) sizeHint = 4096;
  pmlReader reader(text, bareValue);
  Raw* nodes = nullptr;
  char* texts = nullptr;
  try {
    Builder b(*this, sizeHint);
    nodes = nodes_;
    texts = text_;
    b.run(reader, bareValue);
    nodes = nodes_;
    texts = text_;
    // Down to what the document holds.
    if (b.nodeCount_ < b.nodeCap_) {
      if (Raw* p = static_cast<Raw*>(std::realloc(nodes_, b.nodeCount_ * sizeof(Raw)))) nodes_ = p;
    }
    if (b.textSize_ + 1 < b.textCap_) {
      if (char* p = static_cast<char*>(std::realloc(text_, b.textSize_ + 1))) text_ = p;
    }
    nodeCount_ = static_cast<std::uint32_t>(b.nodeCount_);
    textSize_ = static_cast<std::uint32_t>(b.textSize_);
    indexed_.shrink_to_fit();
    index_.shrink_to_fit();
  } catch (...) {
    // The builder may have moved the blocks since they were noted.
    if (nodes_ != reinterpret_cast<Raw*>(&emptyRoot)) std::free(nodes_);
    std::free(text_);
    (void)nodes;
    (void)texts;
    nodes_ = reinterpret_cast<Raw*>(&emptyRoot);
    text_ = nullptr;
    nodeCount_ = 1;
    textSize_ = 0;
    empty_ = true;
    indexed_.clear();
    index_.clear();
    throw;
  }
  ::zek::detail::trackedPush(nodes_, __FILE__, __LINE__, kSite);
}

void Document::release() noexcept {
  if (nodes_ != reinterpret_cast<Raw*>(&emptyRoot)) {
    ::zek::detail::trackedPop(nodes_, __FILE__, __LINE__, "zek::pml::Document::~Document");
    std::free(nodes_);
  }
  std::free(text_);
  nodes_ = reinterpret_cast<Raw*>(&emptyRoot);
  text_ = nullptr;
  nodeCount_ = 1;
  textSize_ = 0;
  empty_ = true;
  indexed_.clear();
  index_.clear();
}

Document::Document(Document const& other)
    : nodes_(reinterpret_cast<Raw*>(&emptyRoot)),
      text_(nullptr),
      nodeCount_(1),
      textSize_(0),
      empty_(true),
      indexed_(other.indexed_),
      index_(other.index_) {
  if (other.nodes_ == reinterpret_cast<Raw const*>(&emptyRoot)) return;
  Raw* nodes = static_cast<Raw*>(std::malloc(other.nodeCount_ * sizeof(Raw)));
  char* text = static_cast<char*>(std::malloc(other.textSize_ + 1));
  if (nodes == nullptr || text == nullptr) {
    std::free(nodes);
    std::free(text);
    throw std::bad_alloc();
  }
  std::memcpy(nodes, other.nodes_, other.nodeCount_ * sizeof(Raw));
  if (other.textSize_ != 0) std::memcpy(text, other.text_, other.textSize_);
  nodes_ = nodes;
  text_ = text;
  nodeCount_ = other.nodeCount_;
  textSize_ = other.textSize_;
  empty_ = other.empty_;
  ::zek::detail::trackedPush(nodes_, __FILE__, __LINE__, kSite);
}

Document::Document(Document&& other) noexcept
    : nodes_(other.nodes_),
      text_(other.text_),
      nodeCount_(other.nodeCount_),
      textSize_(other.textSize_),
      empty_(other.empty_),
      indexed_(std::move(other.indexed_)),
      index_(std::move(other.index_)) {
  other.nodes_ = reinterpret_cast<Raw*>(&emptyRoot);
  other.text_ = nullptr;
  other.nodeCount_ = 1;
  other.textSize_ = 0;
  other.empty_ = true;
  other.indexed_.clear();
  other.index_.clear();
}

Document& Document::operator=(Document const& other) {
  if (&other == this) return *this;
  Document copy(other);
  return *this = std::move(copy);
}

Document& Document::operator=(Document&& other) noexcept {
  if (&other == this) return *this;
  release();
  std::swap(nodes_, other.nodes_);
  std::swap(text_, other.text_);
  std::swap(nodeCount_, other.nodeCount_);
  std::swap(textSize_, other.textSize_);
  std::swap(empty_, other.empty_);
  indexed_.swap(other.indexed_);
  index_.swap(other.index_);
  return *this;
}

Document::~Document() { release(); }

std::size_t Document::memoryUsed() const {
  std::size_t n = sizeof(Document) + indexed_.capacity() * sizeof(Indexed) +
                  index_.capacity() * sizeof(std::uint32_t);
  if (nodes_ != reinterpret_cast<Raw const*>(&emptyRoot)) n += nodeCount_ * sizeof(Raw);
  if (text_ != nullptr) n += textSize_ + 1;
  return n;
}

Document::Node Document::findChild(Raw const& list, std::string_view key) const {
  std::uint32_t const n = list.b;
  std::uint64_t const k = indexKeyOf(key);
  if (n > kLinear) {
    // The list's index (lists are ordered by their first unit).
    std::size_t lo = 0, hi = indexed_.size();
    while (lo < hi) {
      std::size_t const mid = (lo + hi) / 2;
      if (indexed_[mid].first < list.a) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo < indexed_.size() && indexed_[lo].first == list.a) {
      Indexed const& ix = indexed_[lo];
      std::uint32_t const* slots = index_.data() + ix.slots;
      if (!key.empty()) {
        for (std::size_t s = hashOf(key) & ix.mask; slots[s] != 0; s = (s + 1) & ix.mask) {
          Raw const& c = nodes_[list.a + slots[s] - 1];
          if (c.nameLen == key.size() && std::memcmp(text_ + c.name, key.data(), key.size()) == 0)
            return Node(this, list.a + slots[s] - 1);
        }
      }
      // A named unit of that key stands before the unnamed one (the parse
      // refuses it after): the index has none, so the unnamed one is it.
      if (k < n && nodes_[list.a + k].nameLen == 0)
        return Node(this, list.a + static_cast<std::uint32_t>(k));
      return Node();
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    Raw const& c = nodes_[list.a + i];
    if (c.nameLen == 0) {
      if (k == i) return Node(this, list.a + i);
    } else if (c.nameLen == key.size() &&
               std::memcmp(text_ + c.name, key.data(), key.size()) == 0) {
      return Node(this, list.a + i);
    }
  }
  return Node();
}

// -------------------------------------------------------------------- node

Document::Raw const& Document::Node::raw() const { return doc_->nodes_[i_]; }

std::string_view Document::Node::name() const {
  if (doc_ == nullptr) return std::string_view();
  Raw const& r = raw();
  return std::string_view(doc_->text_ ? doc_->text_ + r.name : "", r.nameLen);
}

std::string_view Document::Node::type() const {
  if (doc_ == nullptr) return std::string_view();
  Raw const& r = raw();
  return std::string_view(doc_->text_ ? doc_->text_ + r.name + r.nameLen : "",
                          r.typeLen & kLenMask);
}

Document::Kind Document::Node::kind() const {
  if (doc_ == nullptr) return None;
  return static_cast<Kind>(raw().typeLen >> kKindShift);
}

std::string_view Document::Node::text() const {
  if (kind() != Leaf) return std::string_view();
  Raw const& r = raw();
  return std::string_view(doc_->text_ + r.a, r.b);
}

bool Document::Node::empty() const {
  return kind() == None && name().empty() && type().empty();
}

bool Document::Node::valueEmpty() const {
  Kind const k = kind();
  return k == None || (k == Leaf && raw().b == 0);
}

std::size_t Document::Node::size() const { return kind() == List ? raw().b : 0; }

Document::const_iterator Document::Node::begin() const {
  if (kind() != List) return const_iterator(doc_, 0);
  return const_iterator(doc_, raw().a);
}

Document::const_iterator Document::Node::end() const {
  if (kind() != List) return const_iterator(doc_, 0);
  return const_iterator(doc_, raw().a + raw().b);
}

Document::Node Document::Node::at(std::size_t i) const {
  if (kind() != List || i >= raw().b) return Node();
  return Node(doc_, raw().a + static_cast<std::uint32_t>(i));
}

Document::Node Document::Node::at(std::string_view name) const {
  if (doc_ == nullptr) return Node();
  if (name.empty() || name == ".") return *this;
  if (name == "/") return doc_->root();
  if (name == "..") return parent();
  if (kind() != List) return Node();
  return doc_->findChild(raw(), name);
}

Document::Node Document::Node::find(std::string_view p) const {
  if (doc_ == nullptr) return Node();
  std::size_t const n = p.size();
  Node cur = *this;
  std::size_t pos = 0;
  if (!p.empty() && p[0] == '/') {
    cur = doc_->root();
    pos = 1;
  }
  std::size_t seg = pos;
  for (;;) {
    if (pos >= n) return cur.at(p.substr(seg));
    char const c = p[pos];
    if (c == '/') {
      cur = cur.at(p.substr(seg, pos - seg));
      if (!cur) return Node();
      seg = ++pos;
    } else if (c == '[') {
      cur = cur.at(p.substr(seg, pos - seg));
      if (!cur) return Node();
      seg = ++pos;
      if (pos >= n) continue;
      std::size_t const close = p.find(']', pos);
      if (close == std::string_view::npos) {
        // No closing bracket: the rest is the final step, looked up by name.
        pos = n;
        continue;
      }
      if (close == pos) return Node();  // "[]"
      unsigned long idx = 0;
      if (!parseIndex(p.substr(pos, close - pos), idx)) return Node();
      cur = cur.at(static_cast<std::size_t>(idx));
      if (!cur) return Node();
      seg = pos = close + 1;
    } else {
      ++pos;
    }
  }
}

Document::Node Document::Node::parent() const {
  if (doc_ == nullptr) return Node();
  std::uint32_t const p = raw().parent;
  return p == kNoParent ? Node() : Node(doc_, p);
}

std::size_t Document::Node::index() const {
  if (doc_ == nullptr) return 0;
  std::uint32_t const p = raw().parent;
  return p == kNoParent ? 0 : i_ - doc_->nodes_[p].a;
}

String Document::Node::path() const {
  std::vector<Node> chain;
  for (Node u = *this; u && u.parent(); u = u.parent()) chain.push_back(u);
  if (chain.empty()) return String("/");
  String out;
  for (std::size_t i = chain.size(); i-- > 0;) {
    out += '/';
    std::string_view const n = chain[i].name();
    if (n.empty()) {
      out += '[' + std::to_string(chain[i].index()) + ']';
    } else {
      out.append(n.data(), n.size());
    }
  }
  return out;
}

#define ZEK_DOCUMENT_GET(T)                                                 \
  bool Document::Node::get(std::string_view path, T& out) const {          \
    Node const u = find(path);                                             \
    return u.isLeaf() && convert<T>(u.text(), out);                        \
  }
ZEK_DOCUMENT_GET(bool)
ZEK_DOCUMENT_GET(short)
ZEK_DOCUMENT_GET(unsigned short)
ZEK_DOCUMENT_GET(int)
ZEK_DOCUMENT_GET(unsigned int)
ZEK_DOCUMENT_GET(long)
ZEK_DOCUMENT_GET(unsigned long)
ZEK_DOCUMENT_GET(long long)
ZEK_DOCUMENT_GET(unsigned long long)
ZEK_DOCUMENT_GET(float)
ZEK_DOCUMENT_GET(double)
ZEK_DOCUMENT_GET(char)
ZEK_DOCUMENT_GET(unsigned char)
#undef ZEK_DOCUMENT_GET

bool Document::Node::get(std::string_view path, String& out) const {
  Node const u = find(path);
  if (!u.isLeaf()) return false;
  std::string_view const t = u.text();
  out.assign(t.data(), t.size());
  return true;
}

bool Document::Node::get(std::string_view path, std::string& out) const {
  Node const u = find(path);
  if (!u.isLeaf()) return false;
  std::string_view const t = u.text();
  out.assign(t.data(), t.size());
  return true;
}

// ------------------------------------------------------------------ writing

// The document as the writers walk it.
struct Document::Tree {
  struct Node {
    Document const* doc;
    std::uint32_t i;
    bool operator==(Node const& o) const { return i == o.i; }
    bool operator!=(Node const& o) const { return i != o.i; }
  };
  static Node none() { return Node{nullptr, kNoParent}; }
  static Raw const& raw(Node n) { return n.doc->nodes_[n.i]; }
  static std::string_view name(Node n) {
    Raw const& r = raw(n);
    return std::string_view(n.doc->text_ + r.name, r.nameLen);
  }
  static std::string_view type(Node n) {
    Raw const& r = raw(n);
    return std::string_view(n.doc->text_ + r.name + r.nameLen, r.typeLen & kLenMask);
  }
  static bool list(Node n) { return (raw(n).typeLen >> kKindShift) == List; }
  static std::size_t size(Node n) { return raw(n).b; }
  static Node child(Node n, std::size_t i) {
    return Node{n.doc, raw(n).a + static_cast<std::uint32_t>(i)};
  }
  static bool leaf(Node n, std::string_view& text) {
    Raw const& r = raw(n);
    if ((r.typeLen >> kKindShift) != Leaf) return false;
    text = std::string_view(n.doc->text_ + r.a, r.b);
    return true;
  }
  static Node parent(Node n) {
    std::uint32_t const p = raw(n).parent;
    return Node{p == kNoParent ? nullptr : n.doc, p};
  }
  static unsigned long index(Node n) {
    std::uint32_t const p = raw(n).parent;
    return p == kNoParent ? 0 : n.i - n.doc->nodes_[p].a;
  }
};

bool Document::Node::write(String& out, ShowMode m, ShowPattern p) const {
  if (!m.known()) return false;
  if (doc_ == nullptr) {
    // A null Node writes as an empty unit.
    Document const empty;
    return empty.root().write(out, m, p);
  }
  detail::writeTree<Tree>(Tree::Node{doc_, i_}, out, nullptr, m.get(), p);
  return true;
}

bool Document::Node::write(std::ostream& os, ShowMode m, ShowPattern p) const {
  if (!m.known()) return false;
  if (doc_ == nullptr) {
    Document const empty;
    return empty.root().write(os, m, p);
  }
  std::string buf;
  detail::writeTree<Tree>(Tree::Node{doc_, i_}, buf, &os, m.get(), p);
  return true;
}

String Document::Node::str(ShowMode m, ShowPattern p) const {
  String s;
  write(s, m, p);
  return s;
}

// ------------------------------------------------------------------ to tree

void Document::Node::toUnit(ntv::Unit& u) const {
  u.clear();
  if (doc_ == nullptr) return;
  u.name(toIstr(name()));
  u.type(toIstr(type()));
  if (isLeaf()) {
    u.setValue(toIstr(text()));
    return;
  }
  if (!isList()) return;
  if (size() == 0) {
    u.value(ZEK_NEW_AT(kUnitSite, ntv::ListValue)(&u));
    return;
  }
  struct Frame {
    ntv::Unit* unit;
    Node list;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&u, *this, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.list.size()) {
      stack.pop_back();
      continue;
    }
    Node const c = f.list.at(f.next++);
    ntv::Unit* cu = c.isLeaf()
                        ? ZEK_NEW_AT(kUnitSite, ntv::Unit)(toIstr(c.name()), toIstr(c.type()),
                                                           toIstr(c.text()))
                        : ZEK_NEW_AT(kUnitSite, ntv::Unit)(toIstr(c.name()));
    if (!c.isLeaf()) cu->type(toIstr(c.type()));
    bool added = false;
    try {
      added = f.unit->addChild(cu);
    } catch (...) {
      ZEK_DELETE_AT(kUnitSite, cu);
      throw;
    }
    if (!added) {
      ZEK_DELETE_AT(kUnitSite, cu);
      throw std::bad_alloc();
    }
    if (c.isList()) {
      if (c.size() == 0) {
        cu->value(ZEK_NEW_AT(kUnitSite, ntv::ListValue)(cu));
      } else {
        stack.push_back(Frame{cu, c, 0});  // f is not used after this
      }
    }
  }
}

}  // namespace pml
}  // namespace zek
