// A strict structural check of a pml text, with the position of each fault.
//
// The library's parser is lenient by design: it stops at a NUL byte, reads
// `a(1` as a complete unit, ends a document at a stray `)` and leaves text
// after the last unit unread.  A tool that rewrites files must not take such
// a text for a whole document, so pmlfmt first walks the text with the
// lexer's own rules (blanks, nested comments, quoted runs with escapes,
// adjacent runs joined) and the parser's grammar, and refuses:
//
//   - a NUL byte;
//   - a `)` that closes nothing, a `(` that is never closed;
//   - an unclosed comment or quoted run;
//   - text after the last unit that is not a unit;
//   - a type not followed by `(`;
//   - two named siblings with the same name;
//   - lists nested deeper than the parser's limit (1000 levels).
//
// What it accepts, the parser reads completely: the check also counts the
// top-level units and records where the first comment is (a rewrite drops
// comments).  Positions are 1-based lines and columns in bytes.
#ifndef ZEK_TOOLS_PMLFMT_PML_CHECK_H
#define ZEK_TOOLS_PMLFMT_PML_CHECK_H

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace pmlfmt {

struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

// The line and column of a byte offset of text.
inline Position positionOf(std::string const& text, std::size_t offset) {
  Position p;
  p.line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++p.line;
      lineStart = i + 1;
    }
  }
  p.column = offset - lineStart + 1;
  return p;
}

struct CheckResult {
  bool ok = true;
  std::size_t errorOffset = 0;  // where the fault is, when !ok
  std::string error;            // what it is, when !ok
  std::size_t units = 0;        // top-level units, when ok
  bool hasComment = false;
  std::size_t commentOffset = 0;  // the first comment's "(*"
};

namespace detail {

inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One token, as the library's lexer cuts it, with where things are.
struct Token {
  std::string text;       // trimmed; quotes kept, escapes removed
  char delim = 0;         // ':', '(' or ')'; 0 when the text ended first
  std::size_t start = 0;  // offset of the token's first non-blank byte
  std::size_t delimAt = 0;
};

class Checker {
 public:
  explicit Checker(std::string const& text) : t_(text) {}

  CheckResult run() {
    std::size_t const nul = t_.find('\0');
    if (nul != std::string::npos) return fail(nul, "NUL byte in the text");
    Token tok;
    for (;;) {
      if (!next(tok)) {
        if (!r_.ok) return r_;
        if (!tok.text.empty())
          return fail(tok.start, "text after the last unit: '" + shorten(tok.text) + "'");
        return r_;
      }
      if (tok.delim == ')') {
        if (tok.text.empty()) return fail(tok.delimAt, "')' closes no unit");
        return fail(tok.start, "'" + shorten(tok.text) + "' is followed by ')' outside any unit");
      }
      if (!unit(tok)) return r_;
      ++r_.units;
    }
  }

 private:
  std::string const& t_;
  std::size_t i_ = 0;
  unsigned long lists_ = 0;  // list values open around the current position
  static constexpr unsigned long kMaxLists = 1000;
  CheckResult r_;

  CheckResult fail(std::size_t at, std::string msg) {
    if (r_.ok) {
      r_.ok = false;
      r_.errorOffset = at;
      r_.error = std::move(msg);
    }
    return r_;
  }
  static std::string shorten(std::string const& s) {
    return s.size() <= 40 ? s : s.substr(0, 37) + "...";
  }

  bool get(char& c) {
    if (i_ >= t_.size()) return false;
    c = t_[i_++];
    return true;
  }
  bool skipBlank(char& c) {
    while (i_ < t_.size() && isBlank(t_[i_])) ++i_;
    return get(c);
  }
  // After "(" at open with "*" next: consumes the comment; false (and the
  // fault recorded) when the text ends inside it.
  bool skipComment(std::size_t open) {
    if (!r_.hasComment) {
      r_.hasComment = true;
      r_.commentOffset = open;
    }
    ++i_;  // the '*'
    unsigned long depth = 1;
    char prev = '\0', ch;
    for (;;) {
      if (!get(ch)) {
        fail(open, "unclosed comment");
        return false;
      }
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
  bool readQuoted(std::string& token, char q, std::size_t open) {
    char ch;
    for (;;) {
      if (!get(ch)) {
        fail(open, "unclosed quote");
        return false;
      }
      if (ch == '\\') {
        if (!get(ch)) {
          fail(open, "unclosed quote");
          return false;
        }
      } else if (ch == q) {
        return true;
      }
      token += ch;
    }
  }
  static void trim(std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && isBlank(s[n - 1])) --n;
    s.resize(n);
  }

  // The next token.  False when the text ends before a delimiter: then
  // r_.ok tells whether the end fell inside a comment or quoted run (a
  // fault already recorded) and tok.text holds what was read.
  bool next(Token& tok) {
    tok = Token();
    char c;
    if (!skipBlank(c)) {
      tok.start = i_;
      return false;
    }
    tok.start = i_ - 1;
    for (;;) {
      switch (c) {
        case ':':
        case ')':
          trim(tok.text);
          tok.delim = c;
          tok.delimAt = i_ - 1;
          return true;
        case '(': {
          std::size_t const at = i_ - 1;
          if (i_ >= t_.size()) {
            tok.delim = 0;
            tok.delimAt = at;
            fail(at, "'(' at the end of the text is never closed");
            return false;
          }
          if (t_[i_] != '*') {
            trim(tok.text);
            tok.delim = '(';
            tok.delimAt = at;
            return true;
          }
          if (!skipComment(at)) return false;
          if (!skipBlank(c)) return false;
          continue;
        }
        case '\'':
        case '"': {
          char const q = c;
          std::size_t open = i_ - 1;
          tok.text += q;
          if (!readQuoted(tok.text, q, open)) return false;
          tok.text += q;
          for (;;) {
            if (i_ >= t_.size()) return false;
            if (!skipBlank(c)) return false;
            if (c != '\'' && c != '"') break;
            open = i_ - 1;
            tok.text.pop_back();
            if (!readQuoted(tok.text, c, open)) return false;
            tok.text += q;
          }
          continue;
        }
        default:
          tok.text += c;
      }
      if (!get(c)) return false;
    }
  }

  // A unit whose name token (ended by ':' or '(') is name.
  bool unit(Token const& name) {
    std::size_t open = name.delimAt;
    if (name.delim == ':') {
      Token type;
      if (!next(type)) {
        if (r_.ok)
          fail(name.delimAt, "the text ends after the type tag of '" + shorten(name.text) + "'");
        return false;
      }
      if (type.delim != '(') {
        fail(type.delimAt, "the type '" + shorten(type.text) + "' is not followed by '('");
        return false;
      }
      open = type.delimAt;
    }
    return value(open);
  }

  // The value after the '(' at open, up to and including its ')'.
  bool value(std::size_t open) {
    Token tok;
    if (!next(tok)) return unclosed(open);
    if (tok.delim == ')') return true;  // a leaf
    // The parser's nesting limit, which also bounds this recursion.
    if (lists_ >= kMaxLists) {
      fail(tok.start, "pml nesting deeper than 1000 levels");
      return false;
    }
    ++lists_;
    bool const ok = list(open, tok);
    --lists_;
    return ok;
  }

  // The units of a list value whose first unit's name token is tok.
  bool list(std::size_t open, Token tok) {
    std::set<std::string> names;
    for (;;) {
      if (!tok.text.empty() && !names.insert(tok.text).second) {
        fail(tok.start, "duplicated unit '" + shorten(tok.text) + "'");
        return false;
      }
      if (tok.delim == ')') return true;  // a last unit without a value
      if (!unit(tok)) return false;
      if (!next(tok)) return unclosed(open);
      if (tok.delim == ')' && tok.text.empty()) return true;
    }
  }
  bool unclosed(std::size_t open) {
    if (r_.ok) fail(open, "'(' is never closed");
    return false;
  }
};

}  // namespace detail

inline CheckResult check(std::string const& text) { return detail::Checker(text).run(); }

}  // namespace pmlfmt

#endif  // ZEK_TOOLS_PMLFMT_PML_CHECK_H
