// The pml tokenizer and its two character sources.
//
// One algorithm, written once as a template over a small source policy: the
// virtual policy goes through the lexer's character interface, the text
// policy scans a NUL-terminated buffer directly (same results, no virtual call
// per byte).  getToken picks the text policy when the source registered its
// cursor in text_ and the lexer is a pmlLexerLpctstr itself: a subclass may
// override the character interface, and its overrides must be honoured.
#include "zek/pml/pml_lexer.h"

#include <typeinfo>

#include "pml_chars.h"

namespace zek {
namespace pml {

namespace {

using detail::kPlain;
using detail::kSpecial;

// Character access through the virtual interface of any lexer.
struct VirtualSource {
  pmlLexer& lx;
  bool get(char& c) { return lx.__get_char(c); }
  bool peek(char& c) { return lx.__peek_char(c); }
  bool skipBlank(char& c) { return lx.__skip_blank(c); }
  bool skip() { return lx.__skip_char(); }
  bool ok() { return lx.__stream_ok(); }
};

// Direct access to a NUL-terminated text; mirrors pmlLexerLpctstr exactly.
struct TextSource {
  char const*& p;
  bool get(char& c) {
    if (*p == '\0') return false;
    c = *p++;
    return true;
  }
  bool peek(char& c) {
    if (*p == '\0') return false;
    c = *p;
    return true;
  }
  bool skipBlank(char& c) {
    while (pmlLexer::IsBlankChar(*p)) ++p;
    if (*p == '\0') return false;
    c = *p++;
    return true;
  }
  bool skip() {
    if (*p == '\0') return false;
    ++p;
    return true;
  }
  bool ok() { return *p != '\0'; }

  // Appends the run of ordinary characters that starts at p (c, the current
  // character, already appended by the caller) and reads the character after
  // it into c.  Fast path of the main loop; ordinary means no tag, no quote
  // and not the end.
  bool appendPlain(String& token, char& c) {
    char const* s = p;
    while (isPlain(*p)) ++p;
    if (p != s) token.append(s, static_cast<std::size_t>(p - s));
    return get(c);
  }
  static bool isPlain(char ch) { return kPlain.at[static_cast<unsigned char>(ch)]; }
};

// Same interface for the virtual source: one character at a time.
template <class Src>
bool appendPlain(Src& s, String&, char& c) {
  return s.get(c);
}
inline bool appendPlain(TextSource& s, String& token, char& c) { return s.appendPlain(token, c); }

void trimRight(String& s) {
  std::size_t n = s.size();
  while (n > 0 && pmlLexer::IsBlankChar(s[n - 1])) --n;
  if (n != s.size()) s.resize(n);
}

// After "(*" has been seen ("(" consumed, "*" not yet): consumes the comment
// up to its matching "*)".  A matched pair never lends its second character
// to the next pair, so the "*" of "(*" cannot close, "(*)" stays open and
// "(**)" is an empty comment.
template <class Src>
bool skipComment(Src& s) {
  if (!s.skip()) return false;
  unsigned long depth = 1;
  char prev = '\0';
  char ch;
  for (;;) {
    if (!s.get(ch)) return false;
    if (prev == '*' && ch == ')') {
      if (--depth == 0) return true;
      prev = '\0';
    } else if (prev == '(' && ch == '*') {
      ++depth;
      prev = '\0';
    } else {
      prev = ch;
    }
  }
}

// Reads the body of a quoted run up to the closing quote q, dropping each
// '\' and keeping the character after it.
template <class Src>
bool readQuoted(Src& s, String& token, char q) {
  char ch;
  for (;;) {
    if (!s.get(ch)) return false;
    if (ch == '\\') {
      if (!s.get(ch)) return false;
    } else if (ch == q) {
      return true;
    }
    token += ch;
  }
}

template <class Src>
bool tokenize(Src& s, String& token, pmlLexer::TokenFlag& flag) {
  token.clear();
  char c;
  if (!s.skipBlank(c)) return false;
  for (;;) {
    switch (c) {
      case ':':
        trimRight(token);
        flag = pmlLexer::TypeTag;
        return true;
      case ')':
        trimRight(token);
        flag = pmlLexer::ValueEndTag;
        return true;
      case '(': {
        char next;
        if (!s.peek(next)) return false;
        if (next != '*') {
          trimRight(token);
          flag = pmlLexer::ValueBeginTag;
          return true;
        }
        if (!skipComment(s)) return false;
        // Blanks after a comment are dropped; the first non-blank is the
        // current character again.
        if (!s.skipBlank(c)) return false;
        continue;
      }
      case '\'':
      case '"': {
        char const q = c;
        token += q;
        if (!readQuoted(s, token, q)) return false;
        token += q;
        for (;;) {
          if (!s.ok()) return false;
          if (!s.skipBlank(c)) return false;
          if (c != '\'' && c != '"') break;
          // An adjacent run joins the first one: drop the closing quote, read
          // the new run up to its own quote, close with the first quote.
          token.resize(token.size() - 1);
          if (!readQuoted(s, token, c)) return false;
          token += q;
        }
        continue;  // c is the character after the run(s)
      }
      default:
        token += c;
        if (!appendPlain(s, token, c)) return false;
        continue;
    }
  }
}

}  // namespace

pmlLexer::pmlLexer() : text_(nullptr) {}
pmlLexer::~pmlLexer() {}

bool pmlLexer::position(unsigned long& line, unsigned long& column) const {
  line = column = 0;
  return false;
}

bool pmlLexer::getToken(String& token, TokenFlag& flag) {
  if (text_ != nullptr && typeid(*this) == typeid(pmlLexerLpctstr)) {
    TextSource s{*text_};
    return tokenize(s, token, flag);
  }
  VirtualSource s{*this};
  return tokenize(s, token, flag);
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
