// pmlReader's steps, inline for the reader and for the Document's builder
// (private to src/zek/pml): the builder compiles them into its own loop.
//
// Tokens are cut by the lexer's own rules (pml_token.h): a token of ordinary
// bytes ended by a tag is a view into the text; anything else (quotes,
// comments, the end of the text) is rewritten into a buffer.
#ifndef ZEK_SRC_PML_PML_READER_STEP_H
#define ZEK_SRC_PML_PML_READER_STEP_H

#include <cstdint>
#include <cstring>

#include "pml_chars.h"
#include "pml_token.h"
#include "zek/pml/pml_lexer.h"
#include "zek/pml/pml_reader.h"

// The steps go whole into the loop that calls them.
#if defined(__GNUC__)
#define ZEK_PML_STEP inline __attribute__((always_inline))
#else
#define ZEK_PML_STEP inline
#endif

namespace zek {
namespace pml {
namespace detail {

inline bool readerBlank(char c) { return pmlLexer::IsBlankChar(c); }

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
inline char const* readerSkipBlanks(char const* p) {
  if (!readerBlank(*p)) return p;  // compact text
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
    if (!readerBlank(*p)) return p;
    ++p;
  }
}

}  // namespace detail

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

ZEK_PML_STEP pmlReader::Event pmlReader::step() {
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
ZEK_PML_STEP pmlReader::Event pmlReader::unitStep() {
  if (lexer_ == nullptr && !frames_.empty()) {
    // The common units of a text in one pass: the end of a list, or a plain
    // name (and type) and a plain leaf text.  Anything else goes the general
    // way from where this stopped.
    char const* b = detail::readerSkipBlanks(p_);
    char const* q = b;
    while (detail::kPlain.at[static_cast<unsigned char>(*q)]) ++q;
    char c = *q;
    if (c == ')' && q == b) {
      p_ = q + 1;
      if (frames_.back().isOwned) ownedNames_.pop_back();
      frames_.pop_back();
      return EndList;
    }
    if ((c == '(' || c == ':') && q[1] != '*' && q[1] != '\0') {
      char const* e = q;
      while (e > b && detail::readerBlank(e[-1])) --e;
      name_.view = std::string_view(b, static_cast<std::size_t>(e - b));
      name_.owned = false;
      type_.view = std::string_view();
      p_ = q + 1;
      if (c == ':') {
        b = detail::readerSkipBlanks(p_);
        q = b;
        while (detail::kPlain.at[static_cast<unsigned char>(*q)]) ++q;
        if (*q == '(' && q[1] != '*' && q[1] != '\0') {
          e = q;
          while (e > b && detail::readerBlank(e[-1])) --e;
          type_.view = std::string_view(b, static_cast<std::size_t>(e - b));
          type_.owned = false;
          p_ = q + 1;
        } else {
          int flag = 0;
          if (!token(type_, flag)) refuse("get type token");
          if (flag != pmlLexer::ValueBeginTag) refuse("not found value begin tag, token");
        }
      }
      b = detail::readerSkipBlanks(p_);
      q = b;
      while (detail::kPlain.at[static_cast<unsigned char>(*q)]) ++q;
      if (*q == ')') {
        e = q;
        while (e > b && detail::readerBlank(e[-1])) --e;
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
      while (!v.empty() && detail::readerBlank(v.back())) v.remove_suffix(1);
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

namespace zek {
namespace pml {
namespace detail {

// The reader's next() for code compiled with its steps.
struct ReaderSteps {
  static ZEK_PML_STEP pmlReader::Event next(pmlReader& r) { return r.step(); }
};

}  // namespace detail
}  // namespace pml
}  // namespace zek

#endif  // ZEK_SRC_PML_PML_READER_STEP_H
