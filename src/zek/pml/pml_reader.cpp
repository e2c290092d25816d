// pmlReader: the parser's state machine as a pull reader over text in memory.
//
// Tokens are cut by the lexer's own rules (pml_token.h): a token of ordinary
// bytes ended by a tag is a view into the text; anything else (quotes,
// comments, the end of the text) is rewritten into a buffer.
#include "zek/pml/pml_reader.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "pml_chars.h"
#include "pml_token.h"
#include "zek/pml/pml_lexer.h"

namespace zek {
namespace pml {

namespace {

using detail::kPlain;

inline bool isBlank(char c) { return pmlLexer::IsBlankChar(c); }

// Builds with the address or thread checker skip blanks byte by byte: the
// eight-byte loads below may read past the text's NUL (never past its page),
// which is sound but which the checkers would take for the program's reads.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZEK_PML_SKIP_WIDE 1
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#undef ZEK_PML_SKIP_WIDE
#endif
#endif
#endif

// The first byte at or after p that is not a blank.  Runs of spaces (the
// indentation of written text) are taken eight at a time.
inline char const* skipBlanks(char const* p) {
  if (!isBlank(*p)) return p;  // compact text
  for (;;) {
#if defined(ZEK_PML_SKIP_WIDE)
    if (*p == ' ' && (reinterpret_cast<std::uintptr_t>(p) & 4095u) <= 4096u - 8u) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      w ^= 0x2020202020202020ull;
      if (w == 0) {
        p += 8;
        continue;
      }
      p += static_cast<unsigned>(__builtin_ctzll(w)) >> 3;  // little-endian: the first byte low
    }
#endif
    if (!isBlank(*p)) return p;
    ++p;
  }
}

char const kEmpty[1] = {'\0'};

}  // namespace

const unsigned long pmlReader::maxDepth;

pmlReader::pmlReader(char const* text, bool bareValue)
    : pmlReader(text, nullptr, bareValue ? AtValue : AtName) {}

pmlReader::pmlReader(char const* text, pmlLexer* lexer, Start start)
    : start_(text ? text : kEmpty),
      p_(start_),
      lexer_(lexer),
      startAt_(start),
      bareValue_(start == AtValue),
      closedFirst_(false),
      started_(false),
      done_(false),
      pending_(false),
      pendingFlag_(0) {}

pmlReader::pmlReader(std::string const& text, bool bareValue)
    : pmlReader(text.c_str(), bareValue) {}

pmlReader::~pmlReader() {}

void pmlReader::position(unsigned long& line, unsigned long& column) const {
  if (lexer_ != nullptr) {
    if (!lexer_->position(line, column)) line = column = 0;
    return;
  }
  detail::lineColumnAt(start_, p_, line, column);
}

// One token by the rules of pml_token.h: true with its delimiter, false at
// the end of the text (t then holds what was read, untrimmed, as the lexer
// leaves it).  The common case is a view into the text; tokens with quotes or
// comments, and the end of the text, are rewritten into t's buffer.
inline bool pmlReader::token(Token& t, int& flag) {
  pmlLexer::TokenFlag f = pmlLexer::TypeTag;
  if (lexer_ == nullptr && detail::scanPlain(p_, t.view, f)) {
    t.owned = false;
    flag = f;
    return true;
  }
  return tokenSlow(t, flag);
}

bool pmlReader::tokenSlow(Token& t, int& flag) {
  pmlLexer::TokenFlag f = pmlLexer::TypeTag;
  bool ok = false;
  if (lexer_ != nullptr) {
    ok = lexer_->getToken(t.buf, f);
  } else {
    detail::TextSource src{p_};
    ok = detail::tokenize(src, t.buf, f);
  }
  t.view = std::string_view(t.buf);
  t.owned = true;
  flag = f;
  return ok;
}

void pmlReader::take(Token& to, Token& from) {
  to.owned = from.owned;
  if (!to.owned) {
    to.view = from.view;  // a view into the text: nothing to move
    return;
  }
  to.buf.swap(from.buf);
  to.view = std::string_view(to.buf);
}

void pmlReader::refuse(char const* what) {
  done_ = true;
  String path;
  std::size_t owned = frames_.empty() || !frames_[0].isOwned ? 0 : 1;
  for (std::size_t i = 1; i < frames_.size(); ++i) {
    path += '/';
    std::string_view const n =
        frames_[i].isOwned ? std::string_view(ownedNames_[owned++]) : frames_[i].name;
    if (!n.empty()) {
      path.append(n.data(), n.size());
    } else {
      path += '[' + std::to_string(frames_[i].index) + ']';
    }
  }
  if (!frames_.empty()) {
    path += '/';
    if (!name_.view.empty()) {
      path.append(name_.view.data(), name_.view.size());
    } else {
      path += '[' + std::to_string(frames_.back().children) + ']';
    }
  }
  if (path.empty()) path = "/";
  unsigned long line = 0, column = 0;
  position(line, column);
  throw pmlParseError(what, line, column, path);
}

pmlReader::Event pmlReader::next() {
  if (done_) return End;
  if (!started_) {
    started_ = true;
    if (startAt_ == AtName) return unitStep();
    name_.view = type_.view = std::string_view();
    if (startAt_ == AtType) {
      int flag = 0;
      if (!token(type_, flag)) refuse("get type token");
      if (flag != pmlLexer::ValueBeginTag) refuse("not found value begin tag, token");
    }
    return valueStep();
  }
  if (frames_.empty()) {
    done_ = true;
    return End;
  }
  if (pending_) {
    // The token that opened the list named its first unit.
    pending_ = false;
    take(name_, pendingName_);
    type_.view = std::string_view();
    if (pendingFlag_ == pmlLexer::TypeTag) {
      int flag = 0;
      if (!token(type_, flag)) refuse("get type token");
      if (flag != pmlLexer::ValueBeginTag) refuse("not found value begin tag, token");
    }
    return valueStep();
  }
  return unitStep();
}

// A unit's name, then its type and value.
inline pmlReader::Event pmlReader::unitStep() {
  if (lexer_ == nullptr && !frames_.empty()) {
    // The common units of a text in one pass: the end of a list, or a plain
    // name (and type) and a plain leaf text.  Anything else goes the general
    // way from where this stopped.
    char const* b = skipBlanks(p_);
    char const* q = b;
    while (kPlain.at[static_cast<unsigned char>(*q)]) ++q;
    char c = *q;
    if (c == ')' && q == b) {
      p_ = q + 1;
      if (frames_.back().isOwned) ownedNames_.pop_back();
      frames_.pop_back();
      return EndList;
    }
    if ((c == '(' || c == ':') && q[1] != '*' && q[1] != '\0') {
      char const* e = q;
      while (e > b && isBlank(e[-1])) --e;
      name_.view = std::string_view(b, static_cast<std::size_t>(e - b));
      name_.owned = false;
      type_.view = std::string_view();
      p_ = q + 1;
      if (c == ':') {
        b = skipBlanks(p_);
        q = b;
        while (kPlain.at[static_cast<unsigned char>(*q)]) ++q;
        if (*q == '(' && q[1] != '*' && q[1] != '\0') {
          e = q;
          while (e > b && isBlank(e[-1])) --e;
          type_.view = std::string_view(b, static_cast<std::size_t>(e - b));
          type_.owned = false;
          p_ = q + 1;
        } else {
          int flag = 0;
          if (!token(type_, flag)) refuse("get type token");
          if (flag != pmlLexer::ValueBeginTag) refuse("not found value begin tag, token");
        }
      }
      b = skipBlanks(p_);
      q = b;
      while (kPlain.at[static_cast<unsigned char>(*q)]) ++q;
      if (*q == ')') {
        e = q;
        while (e > b && isBlank(e[-1])) --e;
        text_.view = std::string_view(b, static_cast<std::size_t>(e - b));
        text_.owned = false;
        p_ = q + 1;
        ++frames_.back().children;
        return Leaf;
      }
      return valueStep();
    }
  }
  int flag = 0;
  bool const got = token(name_, flag);
  if (!got || (flag == pmlLexer::ValueEndTag && name_.view.empty())) {
    // The enclosing list ends here (at a ")" or at the end of the text); a
    // source that fails before its end is refused.
    if (!got && lexer_ != nullptr && !lexer_->eof()) refuse("get pml name token");
    if (frames_.empty()) {
      closedFirst_ = got;  // only the first unit is read with no list open
      done_ = true;
      return End;
    }
    if (frames_.back().isOwned) ownedNames_.pop_back();
    frames_.pop_back();
    return EndList;
  }
  type_.view = std::string_view();
  if (flag == pmlLexer::ValueEndTag) {
    // A unit without value, last in its list: the ")" is read again as the
    // list's end.
    if (lexer_ != nullptr) {
      lexer_->__unget_char();
    } else {
      --p_;
    }
    if (!frames_.empty()) ++frames_.back().children;
    return Empty;
  }
  if (flag == pmlLexer::TypeTag) {
    if (!token(type_, flag)) refuse("get type token");
    if (flag != pmlLexer::ValueBeginTag) refuse("not found value begin tag, token");
  }
  return valueStep();
}

// A unit's value: a text, or the first token of a list.
inline pmlReader::Event pmlReader::valueStep() {
  int flag = 0;
  bool const got = token(text_, flag);
  if (!got || flag == pmlLexer::ValueEndTag) {
    // A view into the text is trimmed already and holds no quote.
    if (text_.owned) {
      std::string_view v = text_.view;
      while (!v.empty() && isBlank(v.back())) v.remove_suffix(1);
      if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) {
        v.remove_prefix(1);
        v.remove_suffix(1);
      }
      text_.view = v;
    }
    if (!frames_.empty()) ++frames_.back().children;
    return Leaf;
  }
  if (frames_.size() >= maxDepth) refuse("pml nesting deeper than 1000 levels");
  Frame f;
  f.isOwned = name_.owned;
  if (f.isOwned) {
    ownedNames_.push_back(name_.buf);
  } else {
    f.name = name_.view;
  }
  f.index = frames_.empty() ? 0 : frames_.back().children++;
  f.children = 0;
  frames_.push_back(f);
  take(pendingName_, text_);
  pendingFlag_ = flag;
  pending_ = true;
  return BeginList;
}

}  // namespace pml
}  // namespace zek
