// The pml writers: COMPACT, SIMPLE, MIXED and FORMATTED, for a stream, a
// String and a file; format, the converter classes and the text forms.
//
// The writers walk the tree with explicit stacks, so trees of any depth are
// written without deep recursion.  Text is built in a String; stream targets
// receive it in chunks.
#include "zek/pml/pml_show.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string_view>
#include <vector>

#include "pml_chars.h"
#include "zek/pml/pml_lexer.h"
#include "zek/pml/pml_parser.h"

namespace zek {
namespace pml {

using ntv::ListValue;
using ntv::StringValue;
using ntv::Unit;

namespace {

using detail::kSpecial;

inline bool isBlank(char c) { return pmlLexer::IsBlankChar(c); }
inline bool isQuote(char c) { return c == '\'' || c == '"'; }

// The writers' output: a buffer in front of the String or stream target,
// so that the many small pieces of a unit are copied inline (no allocation
// per unit).  A stream receives the buffer whenever it fills.  A String
// target receives the first buffer when it fills; the text after it goes
// into a chain of growing blocks that is appended to the String in one
// piece at the end, so the String is allocated once at its final size
// instead of being copied each time it doubles.  Pieces bigger than the
// buffer go straight through.
class Sink {
 public:
  Sink(std::string& dst, std::ostream* os)
      : dst_(dst),
        os_(os),
        buf_(inline_),
        size_(kInline),
        n_(0),
        last_(os == nullptr && !dst.empty() ? dst.back() : '\0') {}
  Sink(Sink const&) = delete;
  Sink& operator=(Sink const&) = delete;
  ~Sink() {
    for (Chunk const& c : chunks_) std::free(c.data);
    if (buf_ != inline_) std::free(buf_);
  }

  Sink& operator+=(char c) {
    if (n_ == size_) spill();
    buf_[n_++] = c;
    return *this;
  }
  Sink& operator+=(char const* s) { return append(s, std::strlen(s)); }
  Sink& operator+=(std::string const& s) { return append(s.data(), s.size()); }
  Sink& append(char const* p, std::size_t len) {
    if (len > size_ - n_) {
      spill();
      if (len > size_) {
        write(p, len);
        return *this;
      }
    }
    std::memcpy(buf_ + n_, p, len);
    n_ += len;
    return *this;
  }
  // len spaces, in copies of 16 (the buffer has slack behind its end).
  Sink& spaces(std::size_t len) {
    if (len <= kSlack && len <= size_ - n_) {
      char* const d = buf_ + n_;
      for (std::size_t i = 0; i < len; i += 16) std::memcpy(d + i, kSpaces, 16);
      n_ += len;
      return *this;
    }
    return append(len, ' ');
  }
  Sink& append(std::size_t len, char c) {
    while (len > 0) {
      if (n_ == size_) spill();
      std::size_t const k = len < size_ - n_ ? len : size_ - n_;
      std::memset(buf_ + n_, c, k);
      n_ += k;
      len -= k;
    }
    return *this;
  }
  // Copies p[0..len) in and answers true when none of its bytes is marked
  // in stop; otherwise takes nothing back out and answers false (the caller
  // writes the text its own way).  One pass over the text for the common,
  // plain case.
  bool appendUnless(char const* p, std::size_t len, bool const (&stop)[256]) {
    if (len > size_ - n_) {
      spill();
      if (len > size_) {
        for (std::size_t i = 0; i < len; ++i) {
          if (stop[static_cast<unsigned char>(p[i])]) return false;
        }
        write(p, len);
        return true;
      }
    }
    char* const d = buf_ + n_;
    bool hit = false;
    for (std::size_t i = 0; i < len; ++i) {
      char const c = p[i];
      d[i] = c;
      hit |= stop[static_cast<unsigned char>(c)];
    }
    if (hit) return false;
    n_ += len;
    return true;
  }
  // Whether the last character written (also before this writer, for a
  // String target) is c.
  bool lastIs(char c) const { return (n_ > 0 ? buf_[n_ - 1] : last_) == c; }
  // Everything written reaches the target.
  void flush() {
    if (os_ != nullptr) {
      spill();
    } else {
      gather();
    }
  }

 private:
  static std::size_t const kInline = 16384;
  static std::size_t const kFirstChunk = 64 * 1024;
  static std::size_t const kChunkMax = 4 * 1024 * 1024;
  // Room behind each buffer for spaces(), which may write up to 15 bytes
  // past the spaces it adds.
  static std::size_t const kSlack = 64;
  static constexpr char kSpaces[17] = "                ";
  struct Chunk {
    char* data;
    std::size_t used;
  };

  // A piece bigger than the buffer, after everything before it.
  void write(char const* p, std::size_t len) {
    if (len == 0) return;
    if (os_ != nullptr) {
      os_->write(p, static_cast<std::streamsize>(len));
    } else {
      gather();
      dst_.append(p, len);
    }
    last_ = p[len - 1];
  }
  // The buffer is full (or a big piece follows): hand it on.
  void spill() {
    if (n_ == 0) return;
    last_ = buf_[n_ - 1];
    if (os_ != nullptr) {
      os_->write(buf_, static_cast<std::streamsize>(n_));
      n_ = 0;
      return;
    }
    if (buf_ == inline_) {
      dst_.append(inline_, n_);
      n_ = 0;
      newChunk(kFirstChunk);
      return;
    }
    chunks_.push_back(Chunk{buf_, n_});
    buf_ = inline_;  // owned by chunks_ now
    n_ = 0;
    newChunk(size_ < kChunkMax ? size_ * 2 : kChunkMax);
  }
  void newChunk(std::size_t size) {
    char* const p = static_cast<char*>(std::malloc(size + kSlack));
    if (p == nullptr) {
      size_ = kInline;  // back to the inline buffer (empty now)
      throw std::bad_alloc();
    }
    buf_ = p;
    size_ = size;
  }
  // The chained blocks and the buffer, appended to the String.
  void gather() {
    if (n_ > 0) last_ = buf_[n_ - 1];
    if (chunks_.empty()) {
      dst_.append(buf_, n_);
      n_ = 0;
      return;
    }
    std::size_t total = n_;
    for (Chunk const& c : chunks_) total += c.used;
    dst_.reserve(dst_.size() + total);
    for (Chunk const& c : chunks_) {
      dst_.append(c.data, c.used);
      std::free(c.data);
    }
    chunks_.clear();
    dst_.append(buf_, n_);
    n_ = 0;
  }

  std::string& dst_;
  std::ostream* os_;
  char* buf_;  // inline_ or a block of size_ + kSlack bytes
  std::size_t size_;
  std::size_t n_;
  char last_;
  std::vector<Chunk> chunks_;  // full blocks not yet in the String
  char inline_[kInline + kSlack];
};

// The two quotes, the characters that make a name or type need care.
struct QuoteTable {
  bool at[256];
  constexpr QuoteTable() : at() {
    at[static_cast<unsigned char>('\'')] = at[static_cast<unsigned char>('"')] = true;
  }
};
constexpr QuoteTable kQuote;

// appendEscaped into the sink.
void appendEscapedTo(Sink& out, char const* p, std::size_t n) {
  if (out.appendUnless(p, n, kSpecial.at)) return;
  std::size_t i;
  out += '\'';
  for (i = 0; i < n; ++i) {
    if (p[i] == '\\' || p[i] == '\'') out += '\\';
    out += p[i];
  }
  out += '\'';
}

// Writes a name or type token t so that the lexer reads exactly t back.
// Tokens without quote characters are written as they are.  A token holding
// quotes is cut into plain text and quoted runs the way the lexer could have
// read it (found in linear time from the right), and each run is written with
// '\' before '\' and the quotes.  Two runs that follow each other directly
// are written with an empty comment between them, since adjacent runs would
// be read as one.  A token the lexer could never have produced is written as
// it is.
void appendToken(Sink& out, std::string_view t) {
  if (out.appendUnless(t.data(), t.size(), kQuote.at)) return;
  std::size_t const n = t.size();
  std::size_t const none = std::string_view::npos;
  // A[i]: t[i..] can be read after plain text or at the start.
  // B[i]: t[i..] can be read directly after a quoted run (a quote there
  // starts a new run once an empty comment separates the two).
  // closeS/closeD[i]: first j >= i where a ' / " run may close (B[j + 1]).
  std::vector<char> A(n + 1, 0), B(n + 1, 0);
  std::vector<std::size_t> closeS(n + 1, none), closeD(n + 1, none);
  A[n] = B[n] = 1;
  for (std::size_t i = n; i-- > 0;) {
    char const c = t[i];
    closeS[i] = (c == '\'' && B[i + 1]) ? i : closeS[i + 1];
    closeD[i] = (c == '"' && B[i + 1]) ? i : closeD[i + 1];
    if (c == '\'') {
      A[i] = closeS[i + 1] != none;
    } else if (c == '"') {
      A[i] = closeD[i + 1] != none;
    } else if (c == '(' || c == ')' || c == ':' || c == '\0') {
      A[i] = 0;
    } else if (isBlank(c) && (i == 0 || i + 1 == n)) {
      A[i] = 0;  // blanks around a token are dropped by the lexer
    } else {
      A[i] = A[i + 1];
    }
    B[i] = !isBlank(c) && A[i];
  }
  if (!A[0]) {
    out.append(t.data(), t.size());
    return;
  }
  std::size_t i = 0;
  while (i < n) {
    char const c = t[i];
    if (!isQuote(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t const j = c == '\'' ? closeS[i + 1] : closeD[i + 1];
    out += c;
    for (std::size_t k = i + 1; k < j; ++k) {
      if (t[k] == '\\' || isQuote(t[k])) out += '\\';
      out += t[k];
    }
    out += c;
    i = j + 1;
    if (i < n && isQuote(t[i])) out += "(**)";
  }
}

// A leaf text: quoted as escapeString does; a text with a blank at either
// end is quoted too, so that it reads back unchanged.
void appendLeaf(Sink& out, std::string_view t) {
  if (t.empty()) return;
  if (!isBlank(t.front()) && !isBlank(t.back())) {
    appendEscapedTo(out, t.data(), t.size());
    return;
  }
  out += '\'';
  for (char c : t) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += '\'';
}

class Writer {
 public:
  Writer(std::string& out, std::ostream* os, ShowPattern p) : out_(out, os), p_(p) {}

  void compact(Unit const& top);
  void simple(Unit const& top, bool formatted);
  void mixed(Unit const& top);

  void finish() { out_.flush(); }

 private:
  void header(Unit const& u) {
    if (p_.show_name() && !u.name().empty()) {
      // "(" directly followed by "*" would open a comment.
      if (u.name()[0] == '*' && out_.lastIs('(')) out_ += ' ';
      appendToken(out_, u.name());
    }
    if (p_.show_type() && !u.type().empty()) {
      out_ += ':';
      appendToken(out_, u.type());
    }
    out_ += '(';
  }
  void leaf(Unit const& u) {
    if (!p_.show_value()) return;
    if (StringValue const* sv = u.stringValue()) appendLeaf(out_, sv->data());
  }
  void indent(unsigned long d) { out_.spaces(static_cast<std::size_t>(d) * 4); }
  // The unit's path as Unit::path() gives it, in buffers kept from unit to
  // unit.
  std::string const& pathOf(Unit const& u) {
    chain_.clear();
    for (Unit const* c = &u; c->parent() != nullptr; c = c->parent()) chain_.push_back(c);
    path_.clear();
    if (chain_.empty()) path_ += '/';
    for (std::size_t i = chain_.size(); i-- > 0;) {
      Unit const* c = chain_[i];
      path_ += '/';
      if (!c->name().empty()) {
        path_ += c->name();
        continue;
      }
      char buf[32];
      buf[0] = '[';
      std::to_chars_result r = std::to_chars(buf + 1, buf + sizeof buf - 1, c->index());
      *r.ptr++ = ']';
      path_.append(buf, static_cast<std::size_t>(r.ptr - buf));
    }
    return path_;
  }
  void pathComment(Unit const& u) {
    std::string const& path = pathOf(u);
    out_ += "(* ";
    // Keep the comment closed: no "(*" or "*)" inside it.
    for (std::size_t i = 0; i < path.size(); ++i) {
      char const c = path[i];
      out_ += c;
      if (i + 1 < path.size() &&
          ((c == '*' && path[i + 1] == ')') || (c == '(' && path[i + 1] == '*')))
        out_ += ' ';
    }
    out_ += " *) ";
  }
  // The sink hands text on as its buffer fills.
  void maybeFlush() {}

  Sink out_;
  ShowPattern p_;
  std::vector<Unit const*> chain_;
  std::string path_;
};

void Writer::compact(Unit const& top) {
  if (top.listValue() == nullptr) {  // a leaf or no value: no walk needed
    header(top);
    leaf(top);
    out_ += ')';
    return;
  }
  struct Frame {
    ListValue const* list;
    std::size_t next;
  };
  std::vector<Frame> stack;
  // Writes u's header and either pushes its list or completes it.
  auto open = [&](Unit const& u) {
    header(u);
    if (ListValue const* lv = u.listValue()) {
      if (!lv->empty()) {
        stack.push_back(Frame{lv, 0});
        return;
      }
    } else {
      leaf(u);
    }
    out_ += ')';
  };
  open(top);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.list->size()) {
      Unit const& c = *f.list->data()[f.next++];
      open(c);
    } else {
      stack.pop_back();
      out_ += ')';
      maybeFlush();
    }
  }
}

void Writer::simple(Unit const& top, bool formatted) {
  struct Frame {
    ListValue const* list;
    std::size_t next;
    unsigned long depth;
  };
  std::vector<Frame> stack;
  bool const paths = formatted && p_.show_path();
  // Writes u at depth d: one line when its subtree is a chain, else its
  // header and a frame for its children.  notSingle: already known that
  // the subtree branches (the only child of a branching chain).
  auto visit = [&](Unit const& u, unsigned long d, bool notSingle) -> bool {
    indent(d);
    if (paths) pathComment(u);
    ListValue const* const lv = u.listValue();
    if (lv == nullptr) {
      // A leaf or no value: one line.
      header(u);
      if (p_.show_value() && u.value() != nullptr)
        appendLeaf(out_, static_cast<StringValue const*>(u.value())->data());
      out_ += ')';
      return false;
    }
    if (!notSingle && u.childWasSingle()) {
      compact(u);
      return false;
    }
    header(u);
    out_ += '\n';
    stack.push_back(Frame{lv, 0, d});
    return true;
  };
  visit(top, 0, false);
  while (!stack.empty()) {
    Frame& f = stack.back();
    std::size_t const n = f.list->size();
    if (f.next < n) {
      Unit const& c = *f.list->data()[f.next++];
      if (!visit(c, f.depth + 1, n == 1)) out_ += '\n';
    } else {
      unsigned long const d = f.depth;
      stack.pop_back();
      indent(d);
      out_ += ')';
      if (!stack.empty()) out_ += '\n';
      maybeFlush();
    }
  }
}

void Writer::mixed(Unit const& top) {
  struct Frame {
    ListValue const* list;
    std::size_t next;
    unsigned long depth;
    unsigned long childDepth;
    bool unnamedList;
  };
  std::vector<Frame> stack;
  auto visit = [&](Unit const& u, unsigned long d, bool notSingle) {
    indent(d);
    if (!notSingle && u.childWasSingle()) {
      compact(u);
      return;
    }
    header(u);
    bool const f = u.childrenWereUnnamedList();
    stack.push_back(Frame{u.listValue(), 0, d, f ? d + 1 : d, f});
  };
  visit(top, 0, false);
  while (!stack.empty()) {
    Frame& f = stack.back();
    std::size_t const n = f.list->size();
    if (f.next < n) {
      Unit const& c = *f.list->data()[f.next++];
      unsigned long const e = f.childDepth;
      if (c.name().empty() && !c.type().empty()) {
        out_ += '\n';
        indent(e);
      }
      visit(c, e, n == 1);
    } else {
      Frame const done = f;
      stack.pop_back();
      if (done.unnamedList) {
        out_ += '\n';
        indent(done.depth);
      }
      out_ += ')';
      maybeFlush();
    }
  }
}

enum Mode { kCompact = 1, kSimple = 2, kMixed = 3, kFormatted = 4 };

void writeTo(Unit const& u, std::string& out, std::ostream* os, int mode, ShowPattern p) {
  Writer w(out, os, p);
  switch (mode) {
    case kCompact:
      w.compact(u);
      break;
    case kSimple:
      w.simple(u, false);
      break;
    case kMixed:
      w.mixed(u);
      break;
    default:
      w.simple(u, true);
      break;
  }
  w.finish();
}

bool toStream(Unit const& u, std::ostream& os, int mode, ShowPattern p) {
  if (mode < kCompact || mode > kFormatted) return false;
  std::string buf;
  writeTo(u, buf, &os, mode, p);
  return true;
}

bool toString(Unit const& u, String& out, int mode, ShowPattern p) {
  if (mode < kCompact || mode > kFormatted) return false;
  writeTo(u, out, nullptr, mode, p);
  return true;
}

bool toFile(Unit const& u, File const& file, int mode, ShowPattern p) {
  if (mode < kCompact || mode > kFormatted) return false;
  std::ofstream f;
  if (!file.open(f)) return false;
  return toStream(u, f, mode, p);
}

template <class Src, class Dst>
bool formatAny(Src& in, Dst& out, ShowMode m, ShowPattern p) {
  if (!m.known()) return false;
  Unit u;
  if (!ntvFromPml(u, in)) return false;
  return ntvToPml(u, out, m, p);
}

}  // namespace

// ------------------------------------------------------------ the writers

bool ntvToCompactPml(Unit const& u, std::ostream& out, ShowPattern p) {
  return toStream(u, out, kCompact, p);
}
bool ntvToCompactPml(Unit const& u, String& out, ShowPattern p) {
  return toString(u, out, kCompact, p);
}
bool ntvToCompactPml(Unit const& u, File const& out, ShowPattern p) {
  return toFile(u, out, kCompact, p);
}
bool ntvToSimplePml(Unit const& u, std::ostream& out, ShowPattern p) {
  return toStream(u, out, kSimple, p);
}
bool ntvToSimplePml(Unit const& u, String& out, ShowPattern p) {
  return toString(u, out, kSimple, p);
}
bool ntvToSimplePml(Unit const& u, File const& out, ShowPattern p) {
  return toFile(u, out, kSimple, p);
}
bool ntvToMixedPml(Unit const& u, std::ostream& out, ShowPattern p) {
  return toStream(u, out, kMixed, p);
}
bool ntvToMixedPml(Unit const& u, String& out, ShowPattern p) {
  return toString(u, out, kMixed, p);
}
bool ntvToMixedPml(Unit const& u, File const& out, ShowPattern p) {
  return toFile(u, out, kMixed, p);
}
bool ntvToFormattedPml(Unit const& u, std::ostream& out, ShowPattern p) {
  return toStream(u, out, kFormatted, p);
}
bool ntvToFormattedPml(Unit const& u, String& out, ShowPattern p) {
  return toString(u, out, kFormatted, p);
}
bool ntvToFormattedPml(Unit const& u, File const& out, ShowPattern p) {
  return toFile(u, out, kFormatted, p);
}

bool ntvToPml(Unit const& u, std::ostream& out, ShowMode m, ShowPattern p) {
  return toStream(u, out, m.get(), p);
}
bool ntvToPml(Unit const& u, String& out, ShowMode m, ShowPattern p) {
  return toString(u, out, m.get(), p);
}
bool ntvToPml(Unit const& u, File const& out, ShowMode m, ShowPattern p) {
  return toFile(u, out, m.get(), p);
}

bool format(std::istream& in, std::ostream& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(std::istream& in, String& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(std::istream& in, File const& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(char const*& in, std::ostream& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(char const*& in, String& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(char const*& in, File const& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(istr in, std::ostream& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(istr in, String& out, ShowMode m, ShowPattern p) { return formatAny(in, out, m, p); }
bool format(istr in, File const& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(File const& in, std::ostream& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(File const& in, String& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}
bool format(File const& in, File const& out, ShowMode m, ShowPattern p) {
  return formatAny(in, out, m, p);
}

// ------------------------------------------------- modes stored in a unit

Unit& operator<<(Unit& u, ShowPattern const& p) {
  u.setValue(istr(showPatternName(p)));
  return u;
}

Unit& operator<<(Unit& u, ShowMode const& m) {
  u.setValue(istr(showModeName(m)));
  return u;
}

// ------------------------------------------------------------- converters

pmlType::~pmlType() {}
pmlString::~pmlString() {}
pmlFile::~pmlFile() {}

bool pmlString::fromNTV(Unit const& u, ShowMode m, ShowPattern p) {
  ntvToPml(u, data_, m, p);
  return true;
}

bool pmlString::toNTV(Unit& u) const { return ntvFromPml(u, istr(data_)); }

bool pmlFile::fromNTV(Unit const& u, ShowMode m, ShowPattern p) { return ntvToPml(u, file_, m, p); }

bool pmlFile::toNTV(Unit& u) const {
  return bareValue_ ? ntvFromValueString(u, file_) : ntvFromPml(u, file_);
}

// ------------------------------------------------------ text forms of Unit

namespace ntv {

String Unit::str(ShowMode m) const {
  String s;
  ntvToPml(*this, s, m, ShowPattern());
  return s;
}

void Unit::toString(String& out, ShowMode m) const { ntvToPml(*this, out, m, ShowPattern()); }

std::ostream& operator<<(std::ostream& os, Unit const& u) {
  ntvToFormattedPml(u, os, ShowPattern());
  return os;
}

String& operator<<(String& out, Unit const& u) {
  ntvToFormattedPml(u, out, ShowPattern());
  return out;
}

}  // namespace ntv

}  // namespace pml
}  // namespace zek
