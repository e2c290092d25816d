// The pml writers' engine, shared by the Unit tree (pml_show.cpp) and the
// compact Document (pml_document.cpp), so that both write the same bytes.
//
// Writer<Tree> walks any tree through a small adapter Tree with a node
// handle Tree::Node and these static functions:
//   name(n), type(n)      the name and type as string_views
//   list(n)               whether n holds a list value
//   size(n)               the list's length
//   first(n)              a Tree::Cursor at the list's first unit
//   at(c), step(c)        the unit at a cursor; the cursor moved to the next
//   leaf(n, text)         whether n holds a leaf; text set to it
//   parent(n)             the unit holding n's list, or Tree::none()
//   index(n)              n's position in its parent's list
//   ahead(n)              a hint: n is being written (the rest follows)
// The walks use explicit stacks, so trees of any depth are written without
// deep recursion.  Private to src/zek/pml.
#ifndef ZEK_SRC_PML_PML_WRITE_H
#define ZEK_SRC_PML_PML_WRITE_H

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pml_chars.h"
#include "zek/pml/pml_lexer.h"
#include "zek/pml/show_mode.h"

namespace zek {
namespace pml {
namespace detail {

inline bool writerIsBlank(char c) { return pmlLexer::IsBlankChar(c); }
inline bool writerIsQuote(char c) { return c == '\'' || c == '"'; }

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
inline constexpr QuoteTable kQuote;

// appendEscaped into the sink.
inline void appendEscapedTo(Sink& out, char const* p, std::size_t n) {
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
inline void appendToken(Sink& out, std::string_view t) {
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
    } else if (writerIsBlank(c) && (i == 0 || i + 1 == n)) {
      A[i] = 0;  // blanks around a token are dropped by the lexer
    } else {
      A[i] = A[i + 1];
    }
    B[i] = !writerIsBlank(c) && A[i];
  }
  if (!A[0]) {
    out.append(t.data(), t.size());
    return;
  }
  std::size_t i = 0;
  while (i < n) {
    char const c = t[i];
    if (!writerIsQuote(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t const j = c == '\'' ? closeS[i + 1] : closeD[i + 1];
    out += c;
    for (std::size_t k = i + 1; k < j; ++k) {
      if (t[k] == '\\' || writerIsQuote(t[k])) out += '\\';
      out += t[k];
    }
    out += c;
    i = j + 1;
    if (i < n && writerIsQuote(t[i])) out += "(**)";
  }
}

// A leaf text: quoted as escapeString does; a text with a blank at either
// end is quoted too, so that it reads back unchanged.
inline void appendLeaf(Sink& out, std::string_view t) {
  if (t.empty()) return;
  if (!writerIsBlank(t.front()) && !writerIsBlank(t.back())) {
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

template <class Tree>
class Writer {
 public:
  typedef typename Tree::Node Node;

  Writer(std::string& out, std::ostream* os, ShowPattern p) : out_(out, os), p_(p) {}

  void compact(Node top);
  void simple(Node top, bool formatted);
  void mixed(Node top);

  void finish() { out_.flush(); }

 private:
  void header(Node u) {
    Tree::ahead(u);
    std::string_view const name = Tree::name(u);
    if (p_.show_name() && !name.empty()) {
      // "(" directly followed by "*" would open a comment.
      if (name[0] == '*' && out_.lastIs('(')) out_ += ' ';
      appendToken(out_, name);
    }
    std::string_view const type = Tree::type(u);
    if (p_.show_type() && !type.empty()) {
      out_ += ':';
      appendToken(out_, type);
    }
    out_ += '(';
  }
  void leaf(Node u) {
    if (!p_.show_value()) return;
    std::string_view text;
    if (Tree::leaf(u, text)) appendLeaf(out_, text);
  }
  void indent(unsigned long d) { out_.spaces(static_cast<std::size_t>(d) * 4); }
  // True when no unit in the subtree has two or more children.
  static bool childWasSingle(Node u) {
    for (;;) {
      if (!Tree::list(u)) return true;
      std::size_t const n = Tree::size(u);
      if (n > 1) return false;
      if (n == 0) return true;
      u = Tree::at(Tree::first(u));
    }
  }
  // A list of two or more units, all unnamed with a type.
  static bool childrenWereUnnamedList(Node u) {
    if (!Tree::list(u)) return false;
    std::size_t const n = Tree::size(u);
    if (n < 2) return false;
    typename Tree::Cursor k = Tree::first(u);
    for (std::size_t i = 0; i < n; ++i, Tree::step(k)) {
      Node const c = Tree::at(k);
      if (!Tree::name(c).empty() || Tree::type(c).empty()) return false;
    }
    return true;
  }
  // The unit's path from its root ("/", "/a/[2]/b"), in buffers kept from
  // unit to unit.
  std::string const& pathOf(Node u) {
    chain_.clear();
    for (Node c = u; Tree::parent(c) != Tree::none(); c = Tree::parent(c)) chain_.push_back(c);
    path_.clear();
    if (chain_.empty()) path_ += '/';
    for (std::size_t i = chain_.size(); i-- > 0;) {
      Node const c = chain_[i];
      path_ += '/';
      std::string_view const name = Tree::name(c);
      if (!name.empty()) {
        path_.append(name.data(), name.size());
        continue;
      }
      char buf[32];
      buf[0] = '[';
      std::to_chars_result r = std::to_chars(buf + 1, buf + sizeof buf - 1, Tree::index(c));
      *r.ptr++ = ']';
      path_.append(buf, static_cast<std::size_t>(r.ptr - buf));
    }
    return path_;
  }
  void pathComment(Node u) {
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

  Sink out_;
  ShowPattern p_;
  std::vector<Node> chain_;
  std::string path_;
};

template <class Tree>
void Writer<Tree>::compact(Node top) {
  if (!Tree::list(top)) {  // a leaf or no value: no walk needed
    header(top);
    leaf(top);
    out_ += ')';
    return;
  }
  struct Frame {
    typename Tree::Cursor next;
    std::size_t left;
  };
  std::vector<Frame> stack;
  stack.reserve(32);
  // Writes u's header and either pushes its list or completes it.
  auto open = [&](Node u) {
    header(u);
    if (Tree::list(u)) {
      std::size_t const n = Tree::size(u);
      if (n != 0) {
        stack.push_back(Frame{Tree::first(u), n});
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
    if (f.left != 0) {
      --f.left;
      Node const c = Tree::at(f.next);
      Tree::step(f.next);
      open(c);
    } else {
      stack.pop_back();
      out_ += ')';
    }
  }
}

template <class Tree>
void Writer<Tree>::simple(Node top, bool formatted) {
  struct Frame {
    typename Tree::Cursor next;
    std::size_t left;
    std::size_t size;
    unsigned long depth;
  };
  std::vector<Frame> stack;
  bool const paths = formatted && p_.show_path();
  // Writes u at depth d: one line when its subtree is a chain, else its
  // header and a frame for its children.  notSingle: already known that
  // the subtree branches (the only child of a branching chain).
  auto visit = [&](Node u, unsigned long d, bool notSingle) -> bool {
    indent(d);
    if (paths) pathComment(u);
    if (!Tree::list(u)) {
      // A leaf or no value: one line.
      header(u);
      leaf(u);
      out_ += ')';
      return false;
    }
    if (!notSingle && childWasSingle(u)) {
      compact(u);
      return false;
    }
    header(u);
    out_ += '\n';
    std::size_t const n = Tree::size(u);
    stack.push_back(Frame{Tree::first(u), n, n, d});
    return true;
  };
  visit(top, 0, false);
  while (!stack.empty()) {
    Frame& f = stack.back();
    std::size_t const n = f.size;
    if (f.left != 0) {
      --f.left;
      Node const c = Tree::at(f.next);
      Tree::step(f.next);
      if (!visit(c, f.depth + 1, n == 1)) out_ += '\n';
    } else {
      unsigned long const d = f.depth;
      stack.pop_back();
      indent(d);
      out_ += ')';
      if (!stack.empty()) out_ += '\n';
    }
  }
}

template <class Tree>
void Writer<Tree>::mixed(Node top) {
  struct Frame {
    typename Tree::Cursor next;
    std::size_t left;
    std::size_t size;
    unsigned long depth;
    unsigned long childDepth;
    bool unnamedList;
  };
  std::vector<Frame> stack;
  auto visit = [&](Node u, unsigned long d, bool notSingle) {
    indent(d);
    if (!notSingle && childWasSingle(u)) {
      compact(u);
      return;
    }
    header(u);
    bool const f = childrenWereUnnamedList(u);
    bool const list = Tree::list(u);
    std::size_t const n = list ? Tree::size(u) : 0;
    stack.push_back(
        Frame{list ? Tree::first(u) : typename Tree::Cursor(), n, n, d, f ? d + 1 : d, f});
  };
  visit(top, 0, false);
  while (!stack.empty()) {
    Frame& f = stack.back();
    std::size_t const n = f.size;
    if (f.left != 0) {
      --f.left;
      Node const c = Tree::at(f.next);
      Tree::step(f.next);
      unsigned long const e = f.childDepth;
      if (Tree::name(c).empty() && !Tree::type(c).empty()) {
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
    }
  }
}

// Writes top in mode (1 COMPACT, 2 SIMPLE, 3 MIXED, 4 FORMATTED; the
// caller has checked it) to os, or appended to out when os is null.
template <class Tree>
void writeTree(typename Tree::Node top, std::string& out, std::ostream* os, int mode,
               ShowPattern p) {
  Writer<Tree> w(out, os, p);
  switch (mode) {
    case 1:
      w.compact(top);
      break;
    case 2:
      w.simple(top, false);
      break;
    case 3:
      w.mixed(top);
      break;
    default:
      w.simple(top, true);
      break;
  }
  w.finish();
}

}  // namespace detail
}  // namespace pml
}  // namespace zek

#endif  // ZEK_SRC_PML_PML_WRITE_H
