// The pml parser state machine and the free functions over the four sources.
#include "zek/pml/pml_parser.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ntv_alloc.h"
#include "ntv_lazy.h"
#include "zek/mlc/tracked.h"
#include "zek/pml/pml_reader.h"

namespace zek {
namespace pml {

namespace {

char const* const kParseSite = "zek::pml::pmlParserBase::__doParser";

// The limits of the parse running on this thread (the limited free functions
// set them around their parse; a parse runs no code of the caller's, so they
// never nest).
thread_local ParseLimits const* t_limits = nullptr;

struct LimitsScope {
  explicit LimitsScope(ParseLimits const& l) { t_limits = &l; }
  ~LimitsScope() { t_limits = nullptr; }
  LimitsScope(LimitsScope const&) = delete;
  LimitsScope& operator=(LimitsScope const&) = delete;
};

}  // namespace

// ----------------------------------------------------------------- parser

pmlParserBase::pmlParserBase(ntv::Unit* unit, PasingState state)
    : target_(unit), unit_(unit), state_(state), flag_(-1), depth_(0) {}

pmlParserBase::~pmlParserBase() {}

bool pmlParserBase::doParser(std::istream& in) {
  pmlLexerIstream lexer(in);
  bool listEnded = false;
  return parseFrom(lexer, listEnded);
}

bool pmlParserBase::doParser(char const*& text) {
  if (state_ != PasingName && state_ != PasingType && state_ != PasingValue) {
    char const* p = text != nullptr ? text : "";
    pmlLexerLpctstr lexer(p);
    refuse(lexer, "passing state should be PasingValue");
  }
  // A whole unit: read into a Document, its lists made when first reached
  // (ntv_lazy.h).  A text the Document refuses is read again below, so
  // that the error and the units kept before it are the eager parse's.
  if (state_ == PasingName && unit_ != nullptr &&
      detail::LazyDocument::build(*unit_, text, t_limits != nullptr ? t_limits->maxUnits : 0))
    return true;
  // The reader's own scan of the text: no lexer calls per token.
  pmlReader reader(text, nullptr, static_cast<pmlReader::Start>(state_));
  struct Advance {
    char const*& text;
    pmlReader const& reader;
    ~Advance() {
      if (text != nullptr) text = reader.position();
    }
  } advance{text, reader};
  bool listEnded = false;
  return build(reader, listEnded);
}

bool pmlParserBase::doParser(istr text) {
  // Up to the first NUL byte, NUL-terminated.
  String copy;
  if (text.data() != nullptr && text.size() > 0) {
    void const* nul = std::memchr(text.data(), '\0', text.size());
    std::size_t const n =
        nul ? static_cast<std::size_t>(static_cast<char const*>(nul) - text.data()) : text.size();
    copy.assign(text.data(), n);
  }
  char const* p = copy.c_str();
  return doParser(p);
}

bool pmlParserBase::doParser(File const& file) {
  std::ifstream in;
  if (!file.open(in)) return false;
  try {
    return doParser(static_cast<std::istream&>(in));
  } catch (pmlParseError const& e) {
    throw e.inFile(file.filename());
  }
}

namespace {

// The path from target down to u; a unit the parser has not added yet counts
// with the index it would get (with indexSet, every unit on the way already
// holds that index).
String pathFrom(ntv::Unit const* target, ntv::Unit const* u, bool indexSet = false) {
  std::vector<ntv::Unit const*> chain;
  for (; u != nullptr && u != target; u = u->parent()) chain.push_back(u);
  String path;
  for (std::size_t i = chain.size(); i-- > 0;) {
    ntv::Unit const* c = chain[i];
    path += '/';
    if (!c->name().empty()) {
      path += c->name();
      continue;
    }
    unsigned long index = c->index();
    ntv::ListValue const* siblings = c->parent() ? c->parent()->listValue() : nullptr;
    if (!indexSet && siblings != nullptr &&
        (index >= siblings->size() || siblings->data()[index] != c))
      index = siblings->size();
    path += '[';
    path += std::to_string(index);
    path += ']';
  }
  if (path.empty()) path = ntv::Unit::path_root;
  return path;
}

inline istr toIstr(std::string_view v) {
  return istr(v.data(), static_cast<unsigned long>(v.size()));
}

}  // namespace

void pmlParserBase::refuse(pmlLexer& lexer, char const* what) const {
  unsigned long line = 0, column = 0;
  if (!lexer.position(line, column)) line = column = 0;
  throw pmlParseError(what, line, column, pathFrom(target_, unit_));
}

// The tree from a reader: each unit is made when the reader reports it and
// added to its list once it is complete (a list unit at its EndList); so on
// an error the target keeps exactly the units added before it, and
// everything still being read is released.  Every node is made in one arena
// for the document (see ntv_alloc.h).  A target that already holds a value
// gives it up for the one read; its name is set when the source names it,
// its type when the source has a type tag.
bool pmlParserBase::build(pmlReader& reader, bool& listEnded) {
  static_assert(
      alignof(ntv::Unit) <= 8 && alignof(ntv::StringValue) <= 8 && alignof(ntv::ListValue) <= 8,
      "arena blocks are aligned to 8");
  ntv::Unit* const target = unit_;
  // Opened with the first list (a document of one leaf needs none).
  struct Store {
    detail::NodeArena* arena = nullptr;
    ~Store() {
      if (arena != nullptr) arena->close();
    }
    detail::NodeArena& get() {
      if (arena == nullptr) arena = detail::NodeArena::open(__FILE__, __LINE__, kParseSite);
      return *arena;
    }
  } store;
  // Nodes constructed in the arena (a constructor that throws leaves no
  // node behind).
  auto leafValue = [&](std::string_view text, ntv::Unit* owner) {
    return store.get().make<ntv::StringValue>(toIstr(text), owner);
  };
  auto listValue = [&](ntv::Unit* owner) { return store.get().make<ntv::ListValue>(owner); };
  // The lists being read.  open[0] is the target once its list opens; its
  // units enter its list one by one, so that on an error it keeps those
  // read before.  The units of the other lists (not yet added to their
  // owner, owned here until they are) are gathered in kids and enter their
  // list in one piece at its end, so that its vector is made once at its
  // size; a list that grows long enters its units one by one from then on
  // (its duplicate test then uses the list's own index).
  struct Open {
    ntv::Unit* unit;
    std::size_t first;    // its units in kids from here (gathering)
    unsigned long count;  // units read so far
    bool direct;          // units enter the list one by one
  };
  std::size_t const kGathered = 16;
  std::vector<Open> open;
  // A gathered unit and a tag of its key (size and first bytes), compared
  // before the keys themselves in the duplicate test.
  struct Kid {
    ntv::Unit* unit;
    std::uint64_t tag;
  };
  auto tagOf = [](std::string_view k) {
    std::uint64_t t = static_cast<std::uint64_t>(k.size()) << 32;
    std::size_t const n = k.size() < 4 ? k.size() : 4;
    for (std::size_t i = 0; i < n; ++i)
      t |= static_cast<std::uint64_t>(static_cast<unsigned char>(k[i])) << (8 * i);
    return t;
  };
  std::vector<Kid> kids;
  // The gathered units of the list whose first one is at first, into data.
  auto take = [&](ntv::ListValue::Units& data, std::size_t first) {
    data.reserve(data.size() + (kids.size() - first));
    for (std::size_t i = first; i < kids.size(); ++i)
      data.push_back(kids[i].unit);  // capacity reserved
    kids.resize(first);
  };
  // A unit of the innermost open list, at the index it gets there.
  auto unit = [&](std::string_view type) {
    // store.arena is open: a list is being read.
    return store.arena->make<ntv::Unit>(ntv::Unit::Built(), toIstr(reader.name()), toIstr(type),
                                        open.back().unit, open.back().count, nullptr);
  };
  // Adds a complete unit to the innermost open list (it is released on
  // failure).
  auto attach = [&](ntv::Unit* child) {
    Open& o = open.back();
    try {
      if (!o.direct) {
        std::string_view const key(child->key_);
        std::uint64_t const tag = tagOf(key);
        if (!child->name_.empty()) {
          for (std::size_t i = o.first; i < kids.size(); ++i) {
            if (kids[i].tag == tag && std::string_view(kids[i].unit->key_) == key)
              throw std::invalid_argument("duplicated unit");
          }
        }
        if (o.count < kGathered) {
          kids.push_back(Kid{child, tag});
          ++o.count;
          return;
        }
        // Long: the list takes what was gathered and goes on by itself.
        ntv::ListValue::Units& data = static_cast<ntv::ListValue*>(o.unit->value_)->data();
        data.reserve(o.count * 2);
        take(data, o.first);
        o.direct = true;
      }
      o.unit->appendBuilt(child);
      ++o.count;
    } catch (std::invalid_argument const& e) {
      unsigned long line = 0, column = 0;
      reader.position(line, column);
      String path = pathFrom(target_, child, true);
      detail::destroyNode(child, kParseSite);
      throw pmlParseError(e.what(), line, column, path);
    } catch (...) {
      detail::destroyNode(child, kParseSite);
      throw;
    }
  };
  // The unit bound, when set: counted per unit made.
  unsigned long long const maxUnits = t_limits != nullptr ? t_limits->maxUnits : 0;
  unsigned long long units = 0;
  auto count = [&]() {
    if (maxUnits != 0 && ++units > maxUnits) {
      std::string const what = "pml document of more than " + std::to_string(maxUnits) + " units";
      reader.refuse(what.c_str());
    }
  };
  try {
    pmlReader::Event e = reader.next();
    if (e != pmlReader::End) count();
    if (e == pmlReader::End) {
      // No unit here: the source ends, or a ")" closes an enclosing list
      // (the name read, empty, is the target's).
      if (reader.closedFirst()) target->name(istr());
      listEnded = true;
      return true;
    }
    if (state_ == PasingName) target->name(toIstr(reader.name()));
    if (reader.typed()) target->type(toIstr(reader.type()));
    if (e == pmlReader::Leaf) {
      target->setValue(toIstr(reader.text()));
    } else if (e == pmlReader::BeginList) {
      if (target->value_ != nullptr) target->clearValue();
      ntv::ListValue* const list = listValue(target);
      target->value(list);
      list->data().reserve(4);
      open.reserve(16);
      kids.reserve(64);
      open.push_back(Open{target, 0, 0, true});
    }
    while (!open.empty()) {
      e = reader.next();
      if (e == pmlReader::EndList || e == pmlReader::End) {
        Open const done = open.back();
        if (!done.direct) {
          // Its units, in one piece (nothing is released if this fails).
          take(static_cast<ntv::ListValue*>(done.unit->value_)->data(), done.first);
        }
        open.pop_back();
        if (!open.empty()) attach(done.unit);
        continue;
      }
      count();
      if (e == pmlReader::Leaf) {
        ntv::Unit* c = unit(reader.type());
        try {
          c->value_ = leafValue(reader.text(), c);
        } catch (...) {
          detail::destroyNode(c, kParseSite);
          throw;
        }
        attach(c);
        continue;
      }
      if (e == pmlReader::Empty) {
        // An Empty event reports a name only.
        attach(unit(std::string_view()));
        continue;
      }
      // Room first, so that the push below cannot fail with c in hand.
      if (open.size() == open.capacity()) open.reserve(open.size() * 2);
      ntv::Unit* c = unit(reader.type());
      open.push_back(Open{c, kids.size(), 0, false});
      c->value_ = listValue(c);
    }
  } catch (...) {
    // Release what is still being read: the gathered units, then the open
    // lists innermost first.
    for (Kid const& k : kids) detail::destroyNode(k.unit, kParseSite);
    while (open.size() > 1) {
      detail::destroyNode(open.back().unit, kParseSite);
      open.pop_back();
    }
    state_ = PasingName;
    try {
      throw;
    } catch (std::bad_alloc const&) {
      return false;
    }
  }
  state_ = PasingName;
  return true;
}

bool pmlParserBase::__doParser(bool& listEnded, pmlLexer& lexer) {
  return parseFrom(lexer, listEnded);
}

bool pmlParserBase::parseFrom(pmlLexer& lexer, bool& listEnded) {
  if (state_ != PasingName && state_ != PasingType && state_ != PasingValue)
    refuse(lexer, "passing state should be PasingValue");
  pmlReader reader(nullptr, &lexer, static_cast<pmlReader::Start>(state_));
  return build(reader, listEnded);
}

// --------------------------------------------------------- free functions

namespace {

template <class Src>
bool fromPml(ntv::Unit& u, Src& src) {
  u.clear();
  pmlParser p(&u);
  return p.doParser(src);
}

template <class Src>
bool fromValue(ntv::Unit& u, Src& src) {
  u.clear();
  pmlValueParser p(&u);
  return p.doParser(src);
}

template <class Src>
ntv::Unit* makeNTV(Src& src) {
  ntv::Unit* u = ZEK_NEW_AT("zek::pml::__NewNTV", ntv::Unit)();
  bool ok = false;
  try {
    ok = fromPml(*u, src);
  } catch (...) {
    ZEK_DELETE_AT("zek::pml::__NewNTV", u);
    throw;
  }
  if (!ok) {
    ZEK_DELETE_AT("zek::pml::__NewNTV", u);
    return nullptr;
  }
  return u;
}

template <class Src>
ntv::ValueBase* makeValue(Src& src) {
  ntv::Unit u;
  if (!fromValue(u, src)) return nullptr;
  return u.popValue();
}

}  // namespace

namespace {

// A stream that reads through to another one byte by byte (so that the
// source stands just after what the parse read) and ends after limit bytes,
// noting that it was cut.
class LimitedBuf : public std::streambuf {
 public:
  LimitedBuf(std::streambuf* src, unsigned long long limit) : src_(src), left_(limit) {}
  bool cut() const { return cut_; }
  bool ended() const { return ended_; }

 protected:
  int_type underflow() override {
    if (left_ == 0) {
      cut_ = src_ != nullptr && !traits_type::eq_int_type(src_->sgetc(), traits_type::eof());
      return traits_type::eof();
    }
    int_type const c = src_ != nullptr ? src_->sgetc() : traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) ended_ = true;
    return c;
  }
  int_type uflow() override {
    int_type const c = underflow();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      src_->sbumpc();
      --left_;
    }
    return c;
  }
  int_type pbackfail(int_type c) override {
    if (src_ == nullptr || traits_type::eq_int_type(src_->sungetc(), traits_type::eof()))
      return traits_type::eof();
    ++left_;
    return traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::not_eof(c) : c;
  }

 private:
  std::streambuf* src_;
  unsigned long long left_;
  bool cut_ = false;
  bool ended_ = false;
};

[[noreturn]] void refuseLength(unsigned long long maxBytes) {
  std::string const what = "pml input longer than " + std::to_string(maxBytes) + " bytes";
  throw pmlParseError(what.c_str(), 0, 0);
}

// The text in memory, measured up to its NUL and at most one past the bound.
void checkLength(char const* text, std::size_t size, ParseLimits const& limits) {
  if (limits.maxBytes == 0 || text == nullptr) return;
  std::size_t const look =
      limits.maxBytes < size ? static_cast<std::size_t>(limits.maxBytes) + 1 : size;
  std::size_t n = 0;
  if (size == static_cast<std::size_t>(-1)) {
    n = ::strnlen(text, look);  // a C string: never read past its NUL
  } else {
    void const* const nul = std::memchr(text, '\0', look);
    n = nul != nullptr ? static_cast<std::size_t>(static_cast<char const*>(nul) - text) : look;
  }
  if (n > limits.maxBytes) refuseLength(limits.maxBytes);
}

template <class Parse>
bool limitedText(char const* text, std::size_t size, ParseLimits const& limits, Parse parse) {
  checkLength(text, size, limits);
  LimitsScope scope(limits);
  return parse();
}

template <class Parse>
bool limitedStream(std::istream& in, ParseLimits const& limits, Parse parse) {
  LimitsScope scope(limits);
  // A stream already failed or ended reads as without the bound.
  if (limits.maxBytes == 0 || !in.good() || in.rdbuf() == nullptr) return parse(in);
  LimitedBuf buf(in.rdbuf(), limits.maxBytes);
  std::istream limited(&buf);
  bool ok = false;
  try {
    ok = parse(limited);
  } catch (pmlParseError const&) {
    if (!buf.cut()) throw;
  }
  if (buf.ended()) in.setstate(std::ios::eofbit);
  if (buf.cut()) refuseLength(limits.maxBytes);
  return ok;
}

template <class Parse>
bool limitedFile(File const& file, ParseLimits const& limits, Parse parse) {
  std::ifstream in;
  if (!file.open(in)) return false;
  try {
    return limitedStream(in, limits, parse);
  } catch (pmlParseError const& e) {
    throw e.inFile(file.filename());
  }
}

std::size_t const kUnbounded = static_cast<std::size_t>(-1);

}  // namespace

bool ntvFromPml(ntv::Unit& u, std::istream& in, ParseLimits const& limits) {
  return limitedStream(in, limits, [&](std::istream& s) { return fromPml(u, s); });
}
bool ntvFromPml(ntv::Unit& u, char const*& text, ParseLimits const& limits) {
  return limitedText(text, kUnbounded, limits, [&] { return fromPml(u, text); });
}
bool ntvFromPml(ntv::Unit& u, istr text, ParseLimits const& limits) {
  return limitedText(text.data(), text.size(), limits, [&] { return fromPml(u, text); });
}
bool ntvFromPml(ntv::Unit& u, File const& file, ParseLimits const& limits) {
  return limitedFile(file, limits, [&](std::istream& s) { return fromPml(u, s); });
}
bool ntvFromValueString(ntv::Unit& u, std::istream& in, ParseLimits const& limits) {
  return limitedStream(in, limits, [&](std::istream& s) { return fromValue(u, s); });
}
bool ntvFromValueString(ntv::Unit& u, char const*& text, ParseLimits const& limits) {
  return limitedText(text, kUnbounded, limits, [&] { return fromValue(u, text); });
}
bool ntvFromValueString(ntv::Unit& u, istr text, ParseLimits const& limits) {
  return limitedText(text.data(), text.size(), limits, [&] { return fromValue(u, text); });
}
bool ntvFromValueString(ntv::Unit& u, File const& file, ParseLimits const& limits) {
  return limitedFile(file, limits, [&](std::istream& s) { return fromValue(u, s); });
}

bool ntvFromPml(ntv::Unit& u, std::istream& in) { return fromPml(u, in); }
bool ntvFromPml(ntv::Unit& u, char const*& text) { return fromPml(u, text); }
bool ntvFromPml(ntv::Unit& u, istr text) { return fromPml(u, text); }
bool ntvFromPml(ntv::Unit& u, File const& file) { return fromPml(u, file); }

bool ntvFromValueString(ntv::Unit& u, std::istream& in) { return fromValue(u, in); }
bool ntvFromValueString(ntv::Unit& u, char const*& text) { return fromValue(u, text); }
bool ntvFromValueString(ntv::Unit& u, istr text) { return fromValue(u, text); }
bool ntvFromValueString(ntv::Unit& u, File const& file) { return fromValue(u, file); }

ntv::Unit* newNTV(std::istream& in) { return makeNTV(in); }
ntv::Unit* newNTV(char const*& text) { return makeNTV(text); }
ntv::Unit* newNTV(istr text) { return makeNTV(text); }
ntv::Unit* newNTV(File const& file) { return makeNTV(file); }

ntv::ValueBase* newNtvValue(std::istream& in) { return makeValue(in); }
ntv::ValueBase* newNtvValue(char const*& text) { return makeValue(text); }
ntv::ValueBase* newNtvValue(istr text) { return makeValue(text); }
ntv::ValueBase* newNtvValue(File const& file) { return makeValue(file); }

}  // namespace pml
}  // namespace zek
