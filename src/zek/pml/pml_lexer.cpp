// The pml lexer's two character sources, over the token rules of
// pml_token.h.
//
// getToken reads a text directly (same results, no virtual call per byte)
// when the source registered its cursor in text_ and the lexer is a
// pmlLexerLpctstr itself: a subclass may override the character interface,
// and its overrides must be honoured.  Otherwise it goes through the
// character interface.
#include "zek/pml/pml_lexer.h"

#include <typeinfo>

#include "pml_chars.h"
#include "pml_token.h"

namespace zek {
namespace pml {

using detail::kSpecial;

pmlLexer::pmlLexer() : text_(nullptr) {}
pmlLexer::~pmlLexer() {}

bool pmlLexer::position(unsigned long& line, unsigned long& column) const {
  line = column = 0;
  return false;
}

bool pmlLexer::getToken(String& token, TokenFlag& flag) {
  if (text_ != nullptr && typeid(*this) == typeid(pmlLexerLpctstr)) {
    std::string_view plain;
    if (detail::scanPlain(*text_, plain, flag)) {
      token.assign(plain.data(), plain.size());
      return true;
    }
    detail::TextSource s{*text_};
    return detail::tokenize(s, token, flag);
  }
  detail::VirtualSource s{*this};
  return detail::tokenize(s, token, flag);
}

// ---- pmlLexerIstream ----

pmlLexerIstream::pmlLexerIstream(std::istream& in)
    : in_(in), line_(1), column_(1), prevColumn_(1) {}
pmlLexerIstream::~pmlLexerIstream() {}

void pmlLexerIstream::retreat() {
  if (column_ > 1) {
    --column_;
  } else if (line_ > 1) {
    // Back over a line feed: the column before it is known for one step.
    --line_;
    column_ = prevColumn_;
  }
}

bool pmlLexerIstream::position(unsigned long& line, unsigned long& column) const {
  line = line_;
  column = column_;
  return true;
}

bool pmlLexerIstream::__get_char(char& c) {
  in_.get(c);
  if (in_.fail()) return false;
  advance(c);
  return true;
}
bool pmlLexerIstream::__peek_char(char& c) {
  std::istream::int_type const r = in_.peek();
  if (!in_.good()) return false;
  c = std::istream::traits_type::to_char_type(r);
  return true;
}
bool pmlLexerIstream::__putback_char(char c) {
  in_.putback(c);
  if (in_.fail()) return false;
  retreat();
  return true;
}
bool pmlLexerIstream::__skip_blank(char& c) {
  for (;;) {
    in_.get(c);
    if (in_.fail()) return false;
    advance(c);
    if (!IsBlankChar(c)) return true;
  }
}
bool pmlLexerIstream::__skip_char() {
  std::istream::int_type const r = in_.peek();
  in_.ignore(1);
  if (in_.fail()) return false;
  if (in_.gcount() == 1) advance(std::istream::traits_type::to_char_type(r));
  return true;
}
bool pmlLexerIstream::__unget_char() {
  in_.unget();
  if (in_.fail()) return false;
  retreat();
  return true;
}
bool pmlLexerIstream::__stream_ok() { return !in_.fail(); }
bool pmlLexerIstream::eof() { return in_.eof(); }

// ---- pmlLexerLpctstr ----

pmlLexerLpctstr::pmlLexerLpctstr(char const*& text) : p_(text), start_(text) { text_ = &p_; }
pmlLexerLpctstr::~pmlLexerLpctstr() {}

bool pmlLexerLpctstr::position(unsigned long& line, unsigned long& column) const {
  detail::lineColumnAt(start_, p_, line, column);
  return true;
}

bool pmlLexerLpctstr::__get_char(char& c) {
  if (*p_ == '\0') return false;
  c = *p_++;
  return true;
}
bool pmlLexerLpctstr::__peek_char(char& c) {
  if (*p_ == '\0') return false;
  c = *p_;
  return true;
}
bool pmlLexerLpctstr::__putback_char(char) {
  --p_;
  return true;
}
bool pmlLexerLpctstr::__skip_blank(char& c) {
  while (IsBlankChar(*p_)) ++p_;
  if (*p_ == '\0') return false;
  c = *p_++;
  return true;
}
bool pmlLexerLpctstr::__skip_char() {
  if (*p_ == '\0') return false;
  ++p_;
  return true;
}
bool pmlLexerLpctstr::__unget_char() {
  --p_;
  return true;
}
bool pmlLexerLpctstr::__stream_ok() { return *p_ != '\0'; }
bool pmlLexerLpctstr::eof() { return *p_ == '\0'; }

// ---- quoting ----

bool isSpeacialChar(char c) { return kSpecial.at[static_cast<unsigned char>(c)]; }

void appendEscaped(std::string& out, char const* p, unsigned long n) {
  unsigned long i = 0;
  while (i < n && !kSpecial.at[static_cast<unsigned char>(p[i])]) ++i;
  if (i == n) {
    out.append(p, n);
    return;
  }
  out += '\'';
  for (i = 0; i < n; ++i) {
    if (p[i] == '\\' || p[i] == '\'') out += '\\';
    out += p[i];
  }
  out += '\'';
}

void escapeString(String& s) {
  if (s.empty()) return;
  String out;
  appendEscaped(out, s.data(), s.size());
  s.swap(out);
}

void unescapeString(String& s) {
  if (s.size() < 2) return;
  char const q = s[0];
  if ((q == '\'' || q == '"') && s[s.size() - 1] == q) {
    s.erase(s.size() - 1, 1);
    s.erase(0, 1);
  }
}

}  // namespace pml
}  // namespace zek
