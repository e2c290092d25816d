// Document: the compact read-only pml document, its parse from pmlReader
// events, its lookups and typed reads, its writers and its tree form.
//
// The parse appends each unit to the node array as the reader reports it,
// so the array is in document order and is written once, front to back.
// The units of the lists still open are noted on a stack of node indexes
// for the duplicate test (linear over up to 16 siblings, then a hash);
// when a list of more than 16 units ends, those indexes and the hash stay
// with the document as the list's index.  Names, types and texts are
// copied to one text block as the reader reports them.
#include "zek/pml/pml_document.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "../os/mem_advice.h"
#include "pml_reader_step.h"
#include "pml_write.h"
#include "zek/mlc/tracked.h"
#include "zek/pml/pml_reader.h"

namespace zek {
namespace pml {

namespace {

// The blocks of a small document, kept by the thread that released them
// for its next parse (one text block and one node block): parsing small
// texts one after another then takes no block of a kilobyte or more from
// the C library, whose large requests first sort its bins of the small
// chunks freed meanwhile (a tree's lists).  The blocks of a document this
// small (at most kSpareMax each) are not cut to size after the parse, so
// that the next parse of a text of about the same size fits in them.
// Trivially destructible, usable at any time; the releaser frees the
// spares at thread exit and from then on nothing is kept.
std::size_t const kSpareMax = 64 * 1024;
struct SpareBlocks {
  void* text;
  void* nodes;
  bool closed;
};
thread_local SpareBlocks spareBlocks = {nullptr, nullptr, false};
struct SpareReleaser {
  ~SpareReleaser() {
    std::free(spareBlocks.text);
    std::free(spareBlocks.nodes);
    spareBlocks = SpareBlocks{nullptr, nullptr, true};
  }
};
thread_local SpareReleaser spareReleaser;

// A block of n bytes: the thread's spare in slot when it is large enough
// and not much larger (a tiny text does not hold a big spare).
void* takeBlock(void*& slot, std::size_t n) {
  std::size_t const have = os::heapBlockSize(slot);
  if (slot != nullptr && n <= kSpareMax && have >= n && have <= 2 * n + 4096) {
    void* const p = slot;
    slot = nullptr;
    return p;
  }
  return std::malloc(n);
}

// Releases the block p: kept in slot when the thread has no spare there.
void dropBlock(void*& slot, void* p) noexcept {
  if (p != nullptr && slot == nullptr && !spareBlocks.closed && os::heapBlockSize(p) <= kSpareMax) {
    (void)&spareReleaser;  // frees the spare at thread exit
    slot = p;
    return;
  }
  std::free(p);
}

char const* const kSite = "zek::pml::Document::Document";
char const* const kUnitSite = "zek::pml::Document::toUnit";

std::uint32_t const kNoParent = 0xffffffffu;
// Lists longer than this are searched through a hash index.
std::uint32_t const kLinear = 16;

// The hash of a name: words of it mixed by multiplication (names are short;
// no byte loop below 16 bytes).
inline std::uint32_t hashOf(std::string_view k) {
  char const* p = k.data();
  std::size_t n = k.size();
  std::uint64_t const m = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = n * m;
  while (n > 16) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * m;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  std::uint64_t a = 0, b = 0;
  if (n >= 8) {
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t x, y;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + n - 4, 4);
    a = x;
    b = y;
  } else if (n > 0) {
    a = static_cast<unsigned char>(p[0]) |
        static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
        static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
  }
  h = (h ^ a) * m;
  h = (h ^ (b + (h >> 31))) * m;
  return static_cast<std::uint32_t>(h >> 32);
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

// The per-unit steps of the parse go inline into its loop; the rare ones
// stay out of it.
#if defined(__GNUC__)
#define ZEK_DOC_INLINE inline __attribute__((always_inline))
#define ZEK_DOC_COLD __attribute__((noinline, cold))
#else
#define ZEK_DOC_INLINE inline
#define ZEK_DOC_COLD
#endif

class Document::Builder {
 public:
  Builder(Document& doc, std::size_t sizeHint)
      : doc_(doc),
        units_(scratch().units),
        frames_(scratch().frames),
        tables_(scratch().tables),
        spare_(scratch().spare) {
    units_.clear();
    frames_.clear();
    textCap_ = sizeHint + 16;
    text_ = static_cast<char*>(takeBlock(spareBlocks.text, textCap_ + kSlack));
    // A unit per 10 bytes of text, about what compact text holds (the
    // array is cut to size at the end).
    nodeCap_ = sizeHint / 10 + 16;
    nodes_ = static_cast<Raw*>(takeBlock(spareBlocks.nodes, nodeCap_ * sizeof(Raw)));
    if (text_ == nullptr || nodes_ == nullptr) {
      std::free(text_);
      std::free(nodes_);
      throw std::bad_alloc();
    }
    os::adviseFilledBlock(text_, textCap_);
    os::adviseFilledBlock(nodes_, nodeCap_ * sizeof(Raw));
  }
  // The sizes of the blocks.
  std::size_t nodeBytes() const { return nodeCap_ * sizeof(Raw); }
  std::size_t textBytes() const { return textCap_ + kSlack; }
  // The blocks go to the document, also when the parse fails (the caller
  // releases them then).  The thread keeps modest scratch stacks.
  ~Builder() {
    doc_.nodes_ = nodes_;
    doc_.text_ = text_;
    if (units_.capacity() > kKeep) std::vector<Sib>().swap(units_);
    for (std::vector<std::uint64_t>& t : tables_) {
      if (t.capacity() > kKeep) std::vector<std::uint64_t>().swap(t);
    }
  }

  void run(pmlReader& reader);
  // The text read is text[0..size] (its NUL included): tokens that lie in
  // it may be copied a word at a time.
  void input(char const* text, std::size_t size) {
    in_ = text;
    inEnd_ = text + size + 1;
  }

  char* text_;
  Raw* nodes_;
  std::size_t textSize_ = 0;
  std::size_t textCap_ = 0;
  std::size_t nodeCount_ = 0;
  std::size_t nodeCap_ = 0;

 private:
  char const* in_ = nullptr;
  char const* inEnd_ = nullptr;
  // Up to 16 bytes that lie 16 bytes inside the text read: one copy of 16
  // (the text block has slack behind its end).
  bool copyShort(char* d, char const* p, std::size_t n) const {
    if (n > 16 || p < in_ || p + 16 > inEnd_) return false;
    std::memcpy(d, p, 16);
    return true;
  }
  // Room behind the text block for the word copies of copyText.
  static std::size_t const kSlack = 16;
  // Scratch stacks larger than this (in elements) are not kept.
  static std::size_t const kKeep = 1 << 16;

  struct Frame {
    std::uint32_t self;   // the list's node
    std::uint32_t first;  // its units in units_ from here
    bool hashed;          // tables_[depth] holds its named units
    std::uint32_t filled;
    // A bit per named unit of a short list, chosen by its tag: a unit
    // whose bit is clear has no sibling of its name, and is not compared.
    std::uint64_t seen;
  };
  // A unit of an open list: its node, and for a named one a tag of its
  // name (length and first bytes) that the duplicate test compares first.
  struct Sib {
    std::uint64_t tag;
    std::uint32_t node;
    std::uint32_t hash;  // of the name, once the list has a table
  };

  static std::uint64_t tagOf(char const* p, std::size_t n) {
    std::uint64_t t = static_cast<std::uint64_t>(n) << 32;
    if (n >= 4) {
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      return t | w;
    }
    for (std::size_t i = 0; i < n; ++i)
      t |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return t;
  }
  // d[0..n) = p[0..n): short texts without a call, as two overlapping
  // words (in bounds on both sides; the block has slack behind its end).
  static void copyText(char* d, char const* p, std::size_t n) {
    if (n >= 8 && n <= 16) {
      std::uint64_t x, y;
      std::memcpy(&x, p, 8);
      std::memcpy(&y, p + n - 8, 8);
      std::memcpy(d, &x, 8);
      std::memcpy(d + n - 8, &y, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t x, y;
      std::memcpy(&x, p, 4);
      std::memcpy(&y, p + n - 4, 4);
      std::memcpy(d, &x, 4);
      std::memcpy(d + n - 4, &y, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) d[i] = p[i];
    } else {
      std::memcpy(d, p, n);
    }
  }
  ZEK_DOC_COLD void growText(std::size_t more) {
    std::size_t const need = textSize_ + more;
    if (need >= kNoParent) throw std::length_error("pml document of 4 GiB of text or more");
    std::size_t cap = textCap_ * 2;
    if (cap < need) cap = need;
    char* p = static_cast<char*>(std::realloc(text_, cap + kSlack));
    if (p == nullptr) throw std::bad_alloc();
    text_ = p;
    textCap_ = cap;
    os::adviseFilledBlock(text_, textCap_);
  }
  ZEK_DOC_COLD void growNodes() {
    if (nodeCount_ + 1 >= kNoParent) throw std::length_error("pml document of 4G units or more");
    std::size_t const cap = nodeCap_ * 2;
    Raw* p = static_cast<Raw*>(std::realloc(nodes_, cap * sizeof(Raw)));
    if (p == nullptr) throw std::bad_alloc();
    nodes_ = p;
    nodeCap_ = cap;
    os::adviseFilledBlock(nodes_, nodeCap_ * sizeof(Raw));
  }
  // Every member is read and written before the texts are copied (byte
  // stores may alias them).
  // Appends the reported unit as node nodeCount_ - 1; the tag of its name.
  ZEK_DOC_INLINE std::uint64_t unit(pmlReader& r, Kind kind, std::uint32_t parent) {
    std::string_view const name = r.name();
    std::string_view const type = r.type();
    std::string_view const text = kind == Leaf ? r.text() : std::string_view();
    if (type.size() > Raw::kTypeMask) throw std::length_error("pml type of 1 GiB or more");
    std::size_t const total = name.size() + type.size() + text.size();
    if (total > textCap_ - textSize_) growText(total);
    if (nodeCount_ == nodeCap_) growNodes();
    std::size_t const at = textSize_;
    std::uint32_t const i = static_cast<std::uint32_t>(nodeCount_);
    char* const base = text_;
    Raw* const u = nodes_ + i;
    nodeCount_ = i + 1;
    textSize_ = at + total;
    std::uint32_t const nl = static_cast<std::uint32_t>(name.size());
    std::uint32_t const tl = static_cast<std::uint32_t>(type.size());
    u->name = static_cast<std::uint32_t>(at);
    u->nameLen = nl;
    u->typeLen = tl | (static_cast<std::uint32_t>(kind) << Raw::kKindShift);
    u->parent = parent;
    u->a = kind == Leaf ? static_cast<std::uint32_t>(at + nl + tl) : 0;
    u->b = static_cast<std::uint32_t>(text.size());
    std::uint64_t const tag = nl == 0 ? 0 : tagOf(name.data(), nl);
    // Each copy may write up to 16 bytes past its text: the next copy
    // writes over them, the slack takes the last ones.
    if (!copyShort(base + at, name.data(), nl)) copyText(base + at, name.data(), nl);
    if (!copyShort(base + at + nl, type.data(), tl)) copyText(base + at + nl, type.data(), tl);
    if (!copyShort(base + at + nl + tl, text.data(), text.size()))
      copyText(base + at + nl + tl, text.data(), text.size());
    return tag;
  }
  std::string_view nameOf(Raw const& u) const {
    return std::string_view(text_ + u.name, u.nameLen);
  }
  // The units of the open lists: a stack of Sibs written field by field
  // (an aggregate store followed by a load of one field stalls).
  ZEK_DOC_INLINE void push(std::uint64_t tag, std::uint32_t node) {
    if (units_.size() == units_.capacity()) units_.reserve(units_.size() * 2);
    units_.emplace_back();
    Sib& s = units_.back();
    s.tag = tag;
    s.node = node;
    s.hash = 0;
  }
  // List unit i of a long list begins: its duplicate test comes when the
  // list ends, and the slot it starts from is fetched meanwhile (in a long
  // list of lists this is the one miss per unit the parse would wait for).
  ZEK_DOC_INLINE void ahead(std::uint32_t i) const {
    std::vector<std::uint64_t> const& table = tables_[frames_.size() - 1];
    std::uint32_t const h = hashOf(nameOf(nodes_[i]));
#if defined(__GNUC__)
    __builtin_prefetch(table.data() + (h & (table.size() - 1)));
#else
    (void)table;
    (void)h;
#endif
  }
  ZEK_DOC_INLINE void added(pmlReader& r, std::uint64_t tag);
  void addedLong(pmlReader& r, Frame& f, std::uint32_t pos, std::string_view name);
  ZEK_DOC_INLINE void endList(pmlReader& r);
  void rehash(std::vector<std::uint64_t>& table, Frame& f, std::uint32_t pos);
  static void place(std::vector<std::uint64_t>& table, std::uint32_t h, std::uint32_t pos);
  [[noreturn]] ZEK_DOC_COLD void duplicate(pmlReader& r);

  // The stacks of a parse, kept by each thread from one parse to the next
  // (a parse makes no allocation for them once they have grown).
  struct Scratch {
    std::vector<Sib> units;  // the units of the open lists
    std::vector<Frame> frames;
    // By depth: hash << 32 | 1 + position, or 0.
    std::vector<std::vector<std::uint64_t>> tables;
    std::vector<std::uint64_t> spare;  // the table a growing one replaces
  };
  static Scratch& scratch() {
    static thread_local Scratch s;
    return s;
  }

  Document& doc_;
  std::vector<Sib>& units_;
  std::vector<Frame>& frames_;
  std::vector<std::vector<std::uint64_t>>& tables_;
  std::vector<std::uint64_t>& spare_;
};

// Makes table (at least 64 slots, at most a quarter full) over the named
// units of frame f before pos.  The first table of a list hashes the names
// of its units; a table that grows is refilled from the one it replaces,
// read in order (its units' slots then lie in two runs of the new table,
// where filling it from the units would write all over it).
void Document::Builder::rehash(std::vector<std::uint64_t>& table, Frame& f, std::uint32_t pos) {
  std::size_t n = 64;
  while (n < (static_cast<std::size_t>(f.filled) + 1) * 4) n *= 2;
  if (f.hashed) {
    std::vector<std::uint64_t>& old = spare_;
    old.swap(table);
    table.assign(n, 0);
    for (std::uint64_t const t : old) {
      if (t != 0)
        place(table, static_cast<std::uint32_t>(t >> 32), static_cast<std::uint32_t>(t) - 1);
    }
    if (old.capacity() > kKeep) {
      std::vector<std::uint64_t>().swap(old);
    } else {
      old.clear();
    }
    return;
  }
  table.assign(n, 0);
  f.filled = 0;
  for (std::uint32_t i = 0; i < pos; ++i) {
    Sib& u = units_[f.first + i];
    if (u.tag == 0) continue;
    u.hash = hashOf(nameOf(nodes_[u.node]));
    place(table, u.hash, i);
    ++f.filled;
  }
}

void Document::Builder::place(std::vector<std::uint64_t>& table, std::uint32_t h,
                              std::uint32_t pos) {
  std::size_t const mask = table.size() - 1;
  for (std::size_t k = h & mask;; k = (k + 1) & mask) {
    if (table[k] == 0) {
      table[k] = static_cast<std::uint64_t>(h) << 32 | (pos + 1);
      return;
    }
  }
}

// The last unit of units_ is complete: refuse it when a sibling before it
// has its key.
void Document::Builder::added(pmlReader& r, std::uint64_t tag) {
  if (tag == 0) return;  // unnamed units never clash
  Frame& f = frames_.back();
  Sib const* const sib = units_.data() + f.first;
  std::uint32_t const pos = static_cast<std::uint32_t>(units_.size() - 1 - f.first);
  if (pos < kLinear && !f.hashed) {
    std::uint64_t const bit = std::uint64_t(1) << ((tag * 0x9E3779B97F4A7C15ull) >> 58);
    bool const maybe = (f.seen & bit) != 0;
    f.seen |= bit;
    for (std::uint32_t i = 0; maybe && i < pos; ++i) {
      if (sib[i].tag == tag) {
        Raw const& s = nodes_[sib[i].node];
        Raw const& u = nodes_[sib[pos].node];
        if (std::memcmp(text_ + s.name, text_ + u.name, u.nameLen) == 0) duplicate(r);
      }
    }
    // "[k]", the key of an unnamed unit k before it.
    if ((tag & 0xff) == '[') {
      Raw const& u = nodes_[sib[pos].node];
      std::uint64_t const k = indexKeyOf(nameOf(u));
      if (k < pos && sib[k].tag == 0) duplicate(r);
    }
    return;
  }
  Raw const& u = nodes_[sib[pos].node];
  addedLong(r, f, pos, nameOf(u));
}

void Document::Builder::addedLong(pmlReader& r, Frame& f, std::uint32_t pos,
                                  std::string_view name) {
  if (name[0] == '[') {
    std::uint64_t const k = indexKeyOf(name);
    if (k < pos && units_[f.first + k].tag == 0) duplicate(r);
  }
  std::vector<std::uint64_t>& table = tables_[frames_.size() - 1];
  if (!f.hashed) {
    // The list grows long: a table of the named units before this one.
    f.filled = 0;
    rehash(table, f, pos);
    f.hashed = true;
  }
  std::uint32_t const h = hashOf(name);
  units_[f.first + pos].hash = h;
  std::size_t const mask = table.size() - 1;
  for (std::size_t k = h & mask; table[k] != 0; k = (k + 1) & mask) {
    if (static_cast<std::uint32_t>(table[k] >> 32) != h) continue;
    Raw const& s = nodes_[units_[f.first + static_cast<std::uint32_t>(table[k]) - 1].node];
    if (s.nameLen == name.size() && std::memcmp(text_ + s.name, name.data(), name.size()) == 0)
      duplicate(r);
  }
  if ((f.filled + 1) * 2 > table.size()) rehash(table, f, pos);
  place(table, h, pos);
  ++f.filled;
}

void Document::Builder::duplicate(pmlReader& r) {
  String path;
  for (std::size_t d = 1; d < frames_.size(); ++d) {
    Raw const& u = nodes_[frames_[d].self];
    path += '/';
    if (u.nameLen != 0) {
      path += std::string(nameOf(u));
    } else {
      path += '[' + std::to_string(frames_[d].first - 1 - frames_[d - 1].first) + ']';
    }
  }
  path += '/';
  path += std::string(nameOf(nodes_[units_.back().node]));
  unsigned long line = 0, column = 0;
  r.position(line, column);
  throw pmlParseError("duplicated unit", line, column, path);
}

// The innermost list ends.
void Document::Builder::endList(pmlReader& r) {
  Frame f = frames_.back();
  std::uint32_t const n = static_cast<std::uint32_t>(units_.size() - f.first);
  // A long list whose named units all came early has no table yet.
  if (n > kLinear && !f.hashed) {
    f.filled = 0;
    rehash(tables_[frames_.size() - 1], f, n);
    f.hashed = true;
  }
  Raw& self = nodes_[f.self];
  self.a = n;
  self.b = static_cast<std::uint32_t>(nodeCount_);
  if (n > kLinear) {
    // The list keeps its units' indexes and the hash of their names.
    std::vector<std::uint32_t>& index = doc_.index_;
    std::size_t const units = index.size();
    for (std::size_t j = f.first; j < units_.size(); ++j) index.push_back(units_[j].node);
    std::size_t const base = index.size();
    std::vector<std::uint64_t> const& table = tables_[frames_.size() - 1];
    // At most half full (the parse's table may be emptier).
    std::size_t size = 1;
    while (size < static_cast<std::size_t>(f.filled) * 2 + 2) size *= 2;
    index.resize(base + 2 * size, 0);
    std::uint32_t* const slots = index.data() + base;
    {
      for (std::uint64_t const t : table) {
        if (t == 0) continue;
        std::uint32_t const h = static_cast<std::uint32_t>(t >> 32);
        for (std::size_t k = h & (size - 1);; k = (k + 1) & (size - 1)) {
          if (slots[2 * k] == 0) {
            slots[2 * k] = static_cast<std::uint32_t>(t);
            slots[2 * k + 1] = h;
            break;
          }
        }
      }
    }
    doc_.indexed_.push_back(Indexed{f.self, static_cast<std::uint32_t>(units),
                                    static_cast<std::uint32_t>(base),
                                    static_cast<std::uint32_t>(size - 1)});
  }
  units_.resize(f.first);
  frames_.pop_back();
  if (!frames_.empty()) added(r, units_.back().tag);  // the list's own unit
}

void Document::Builder::run(pmlReader& reader) {
  pmlReader::Event e = detail::ReaderSteps::next(reader);
  if (e == pmlReader::End) {
    nodeCount_ = 1;
    nodes_[0] = Raw{0, 0, 0, kNoParent, 0, 0};
    doc_.empty_ = true;
    return;
  }
  doc_.empty_ = false;
  Kind const kind = e == pmlReader::Leaf ? Leaf : e == pmlReader::BeginList ? List : None;
  unit(reader, kind, kNoParent);
  if (kind != List) return;
  frames_.push_back(Frame{0, 0, false, 0, 0});
  if (tables_.empty()) tables_.resize(1);
  std::uint32_t parent = 0;
  while (!frames_.empty()) {
    e = detail::ReaderSteps::next(reader);
    switch (e) {
      case pmlReader::Leaf: {
        std::uint64_t const tag = unit(reader, Leaf, parent);
        push(tag, static_cast<std::uint32_t>(nodeCount_ - 1));
        added(reader, tag);
        break;
      }
      case pmlReader::Empty: {
        std::uint64_t const tag = unit(reader, None, parent);
        push(tag, static_cast<std::uint32_t>(nodeCount_ - 1));
        added(reader, tag);
        break;
      }
      case pmlReader::BeginList: {
        std::uint64_t const tag = unit(reader, List, parent);
        std::uint32_t const i = static_cast<std::uint32_t>(nodeCount_ - 1);
        push(tag, i);
        if (tag != 0 && frames_.back().hashed) ahead(i);
        frames_.emplace_back();
        Frame& f = frames_.back();  // field by field, as in push()
        f.self = i;
        f.first = static_cast<std::uint32_t>(units_.size());
        f.hashed = false;
        f.filled = 0;
        f.seen = 0;
        if (tables_.size() < frames_.size()) tables_.resize(frames_.size());
        parent = i;
        break;
      }
      default:  // EndList, or End with lists open
        endList(reader);
        if (!frames_.empty()) parent = frames_.back().self;
        break;
    }
  }
  // Lists end inner first: order the indexes by their list's node.
  std::sort(doc_.indexed_.begin(), doc_.indexed_.end(),
            [](Indexed const& x, Indexed const& y) { return x.self < y.self; });
}

// ---------------------------------------------------------------- document

Document::Document()
    : nodes_(reinterpret_cast<Raw*>(&emptyRoot)),
      text_(nullptr),
      nodeCount_(1),
      textSize_(0),
      empty_(true) {}

Document::Document(char const* text, bool bareValue) : Document() {
  // Measured first: the size sizes the blocks and lets short tokens be
  // copied a word at a time.
  parse(text, text ? std::strlen(text) : 0, text != nullptr, bareValue);
}

Document::Document(std::string const& text, bool bareValue) : Document() {
  parse(text.c_str(), text.size(), true, bareValue);
}

Document::Document(istr text, bool bareValue) : Document() {
  if (text.data() == nullptr || text.size() == 0) {
    parse(nullptr, 0, false, bareValue);
    return;
  }
  // Up to the first NUL byte, NUL-terminated.
  void const* nul = std::memchr(text.data(), '\0', text.size());
  std::size_t const n =
      nul ? static_cast<std::size_t>(static_cast<char const*>(nul) - text.data()) : text.size();
  std::string copy(text.data(), n);
  parse(copy.c_str(), n, true, bareValue);
}

void Document::parse(char const* text, std::size_t sizeHint, bool sized, bool bareValue,
                     char const** end) {
  if (sizeHint >= kNoParent) throw std::length_error("pml document of 4 GiB of text or more");
  if (sizeHint == 0 && text != nullptr) sizeHint = 4096;
  pmlReader reader(text, bareValue);
  try {
    Builder b(*this, sizeHint);
    if (sized && text != nullptr) b.input(text, sizeHint);
    b.run(reader);
    if (end != nullptr) *end = reader.position();
    // Down to what the document holds (a small document's blocks stay
    // whole, to be kept for the next parse: see SpareBlocks).
    if (b.nodeCount_ < b.nodeCap_ && b.nodeBytes() > kSpareMax) {
      if (Raw* p = static_cast<Raw*>(std::realloc(b.nodes_, b.nodeCount_ * sizeof(Raw))))
        b.nodes_ = p;
    }
    if (b.textBytes() > kSpareMax) {
      if (char* p = static_cast<char*>(std::realloc(b.text_, b.textSize_ + 1))) b.text_ = p;
    }
    nodeCount_ = static_cast<std::uint32_t>(b.nodeCount_);
    textSize_ = static_cast<std::uint32_t>(b.textSize_);
    indexed_.shrink_to_fit();
    index_.shrink_to_fit();
  } catch (...) {
    // The builder handed its blocks back as it went.
    if (nodes_ != reinterpret_cast<Raw*>(&emptyRoot)) std::free(nodes_);
    std::free(text_);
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
    dropBlock(spareBlocks.nodes, nodes_);
  }
  dropBlock(spareBlocks.text, text_);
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

Document::Indexed const* Document::indexOf(std::uint32_t list) const {
  auto const it = std::lower_bound(indexed_.begin(), indexed_.end(), list,
                                   [](Indexed const& x, std::uint32_t v) { return x.self < v; });
  return it != indexed_.end() && it->self == list ? &*it : nullptr;
}

Document::Node Document::findChild(std::uint32_t li, std::string_view key) const {
  Raw const& list = nodes_[li];
  std::uint32_t const n = list.a;
  std::uint64_t const k = indexKeyOf(key);
  if (n > kLinear) {
    if (Indexed const* ix = indexOf(li)) {
      std::uint32_t const* const units = index_.data() + ix->units;
      std::uint32_t const* const slots = index_.data() + ix->slots;
      std::uint32_t const h = hashOf(key);
      for (std::size_t s = h & ix->mask; slots[2 * s] != 0; s = (s + 1) & ix->mask) {
        if (slots[2 * s + 1] != h) continue;
        std::uint32_t const c = units[slots[2 * s] - 1];
        Raw const& u = nodes_[c];
        if (u.nameLen == key.size() && std::memcmp(text_ + u.name, key.data(), key.size()) == 0)
          return Node(this, c);
      }
      // A named unit of an unnamed one's key stands before it (the parse
      // refuses it after): the index has none, so the unnamed one is it.
      if (k < n && nodes_[units[k]].nameLen == 0) return Node(this, units[k]);
      return Node();
    }
  }
  std::uint32_t c = li + 1;
  for (std::uint32_t i = 0; i < n; ++i, c = after(c)) {
    Raw const& u = nodes_[c];
    if (u.nameLen == 0) {
      if (k == i) return Node(this, c);
    } else if (u.nameLen == key.size() &&
               std::memcmp(text_ + u.name, key.data(), key.size()) == 0) {
      return Node(this, c);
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
  return std::string_view(doc_->text_ ? doc_->text_ + r.name + r.nameLen : "", r.typeSize());
}

Document::Kind Document::Node::kind() const {
  if (doc_ == nullptr) return None;
  return raw().kind();
}

std::string_view Document::Node::text() const {
  if (kind() != Leaf) return std::string_view();
  Raw const& r = raw();
  return std::string_view(doc_->text_ + r.a, r.b);
}

bool Document::Node::empty() const { return kind() == None && name().empty() && type().empty(); }

bool Document::Node::valueEmpty() const {
  Kind const k = kind();
  return k == None || (k == Leaf && raw().b == 0);
}

std::size_t Document::Node::size() const { return kind() == List ? raw().a : 0; }

Document::const_iterator Document::Node::begin() const {
  if (kind() != List) return const_iterator(doc_, 0);
  return const_iterator(doc_, i_ + 1);
}

Document::const_iterator Document::Node::end() const {
  if (kind() != List) return const_iterator(doc_, 0);
  return const_iterator(doc_, raw().b);
}

Document::Node Document::Node::at(std::size_t i) const {
  if (kind() != List || i >= raw().a) return Node();
  std::uint32_t const k = static_cast<std::uint32_t>(i);
  if (raw().a > kLinear) {
    if (Indexed const* ix = doc_->indexOf(i_)) return Node(doc_, doc_->index_[ix->units + k]);
  }
  std::uint32_t c = i_ + 1;
  for (std::uint32_t j = 0; j < k; ++j) c = doc_->after(c);
  return Node(doc_, c);
}

Document::Node Document::Node::at(std::string_view name) const {
  if (doc_ == nullptr) return Node();
  if (name.empty() || name == ".") return *this;
  if (name == "/") return doc_->root();
  if (name == "..") return parent();
  if (kind() != List) return Node();
  return doc_->findChild(i_, name);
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
  if (p == kNoParent) return 0;
  if (doc_->nodes_[p].a > kLinear) {
    if (Indexed const* ix = doc_->indexOf(p)) {
      std::uint32_t const* const units = doc_->index_.data() + ix->units;
      return static_cast<std::size_t>(std::lower_bound(units, units + doc_->nodes_[p].a, i_) -
                                      units);
    }
  }
  std::size_t k = 0;
  for (std::uint32_t c = p + 1; c != i_; c = doc_->after(c)) ++k;
  return k;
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

#define ZEK_DOCUMENT_GET(T)                                       \
  bool Document::Node::get(std::string_view path, T& out) const { \
    Node const u = find(path);                                    \
    return u.isLeaf() && convert<T>(u.text(), out);               \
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
  typedef Node Cursor;
  static Node none() { return Node{nullptr, kNoParent}; }
  static Raw const& raw(Node n) { return n.doc->nodes_[n.i]; }
  static std::string_view name(Node n) { return n.doc->nameOf(raw(n)); }
  static std::string_view type(Node n) { return n.doc->typeOf(raw(n)); }
  static bool list(Node n) { return raw(n).kind() == List; }
  static std::size_t size(Node n) { return raw(n).a; }
  static Cursor first(Node n) { return Node{n.doc, n.i + 1}; }
  static Node at(Cursor c) { return c; }
  static void step(Cursor& c) { c.i = c.doc->after(c.i); }
  static void ahead(Node) {}  // read in order: the processor follows
  static bool leaf(Node n, std::string_view& text) {
    Raw const& r = raw(n);
    if (r.kind() != Leaf) return false;
    text = n.doc->leafOf(r);
    return true;
  }
  static Node parent(Node n) {
    std::uint32_t const p = raw(n).parent;
    return Node{p == kNoParent ? nullptr : n.doc, p};
  }
  static unsigned long index(Node n) {
    return static_cast<unsigned long>(Document::Node(n.doc, n.i).index());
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
    ntv::Unit* cu = c.isLeaf() ? ZEK_NEW_AT(kUnitSite, ntv::Unit)(
                                     toIstr(c.name()), toIstr(c.type()), toIstr(c.text()))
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
