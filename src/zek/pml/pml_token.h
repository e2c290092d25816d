// zek/pml/pml_token.h - the token rules of pml, written once (private to
// src/zek/pml).
//
// A token is what comes before the next tag (':' '(' ')') outside comments
// and quoted runs; blanks around it are dropped, comments "(* ... *)" nest
// and vanish, a quoted run keeps its quotes and loses its escapes, adjacent
// runs join.  Three readers cut text this way: the lexer (over its character
// interface or straight over a text), the pull reader and the strict check.
// They all call tokenize() below, over a source policy (how characters are
// read) and a mark policy (what is noted on the way: the strict check wants
// to know where a token began and why a text ended early; the others note
// nothing, and the calls vanish).  scanPlain() is the common case in one
// inline loop: a token of ordinary bytes ended by a tag, taken as a view.
#ifndef ZEK_SRC_PML_PML_TOKEN_H
#define ZEK_SRC_PML_PML_TOKEN_H

#include <cstddef>
#include <string_view>

#include "pml_chars.h"
#include "zek/pml/pml_lexer.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {
namespace detail {

// Why tokenize() answered false.
enum class TokenEnd : int {
  Text,     // the text ended before a tag (outside comments and quotes)
  Comment,  // inside a comment
  Quote,    // inside a quoted run
  Open,     // right after a '(' (it may open a comment or a value)
};

// Direct access to a NUL-terminated text; the same results as
// pmlLexerLpctstr's character interface.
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
  // The character just read.
  char const* last() const { return p - 1; }
  char const* here() const { return p; }

  // Appends the run of ordinary bytes that starts at p (c, the current
  // character, already appended by the caller) and reads the one after it
  // into c.
  bool appendPlain(String& token, char& c) {
    char const* s = p;
    while (kPlain.at[static_cast<unsigned char>(*p)]) ++p;
    if (p != s) token.append(s, static_cast<std::size_t>(p - s));
    return get(c);
  }
};

// Character access through the virtual interface of any lexer.
struct VirtualSource {
  pmlLexer& lx;
  bool get(char& c) { return lx.__get_char(c); }
  bool peek(char& c) { return lx.__peek_char(c); }
  bool skipBlank(char& c) { return lx.__skip_blank(c); }
  bool skip() { return lx.__skip_char(); }
  bool ok() { return lx.__stream_ok(); }
  char const* last() const { return nullptr; }
  char const* here() const { return nullptr; }
  bool appendPlain(String&, char& c) { return get(c); }
};

// Notes nothing.
struct NoMarks {
  void begin(char const*) {}
  void comment(char const*) {}
  void ended(TokenEnd, char const*) {}
};

inline void trimRight(String& s) {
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

// One token: true with its text and the tag that ended it, false when the
// source ends or fails first (token then holds what was read, untrimmed).
template <class Src, class Marks>
bool tokenize(Src& s, String& token, pmlLexer::TokenFlag& flag, Marks& m) {
  token.clear();
  char c;
  if (!s.skipBlank(c)) {
    m.begin(s.here());
    m.ended(TokenEnd::Text, s.here());
    return false;
  }
  m.begin(s.last());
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
        char const* const open = s.last();
        char next;
        if (!s.peek(next)) {
          m.ended(TokenEnd::Open, open);
          return false;
        }
        if (next != '*') {
          trimRight(token);
          flag = pmlLexer::ValueBeginTag;
          return true;
        }
        m.comment(open);
        if (!skipComment(s)) {
          m.ended(TokenEnd::Comment, open);
          return false;
        }
        // Blanks after a comment are dropped; the first non-blank is the
        // current character again.
        if (!s.skipBlank(c)) {
          m.ended(TokenEnd::Text, s.here());
          return false;
        }
        continue;
      }
      case '\'':
      case '"': {
        char const q = c;
        char const* open = s.last();
        token += q;
        if (!readQuoted(s, token, q)) {
          m.ended(TokenEnd::Quote, open);
          return false;
        }
        token += q;
        for (;;) {
          if (!s.ok() || !s.skipBlank(c)) {
            m.ended(TokenEnd::Text, s.here());
            return false;
          }
          if (c != '\'' && c != '"') break;
          // An adjacent run joins the first one: drop the closing quote, read
          // the new run up to its own quote, close with the first quote.
          open = s.last();
          token.resize(token.size() - 1);
          if (!readQuoted(s, token, c)) {
            m.ended(TokenEnd::Quote, open);
            return false;
          }
          token += q;
        }
        continue;  // c is the character after the run(s)
      }
      default:
        token += c;
        if (!s.appendPlain(token, c)) {
          m.ended(TokenEnd::Text, s.here());
          return false;
        }
        continue;
    }
  }
}

template <class Src>
bool tokenize(Src& s, String& token, pmlLexer::TokenFlag& flag) {
  NoMarks m;
  return tokenize(s, token, flag, m);
}

// The common token: blanks, ordinary bytes, blanks, then a tag that is not
// the start of a comment and not the last byte.  True with the token (a
// view into the text, trimmed) and its tag, p moved past the tag; false,
// p unchanged, for anything else (tokenize() reads that).
inline bool scanPlain(char const*& p, std::string_view& token, pmlLexer::TokenFlag& flag) {
  char const* q = p;
  while (pmlLexer::IsBlankChar(*q)) ++q;
  char const* const begin = q;
  while (kPlain.at[static_cast<unsigned char>(*q)]) ++q;
  char const c = *q;
  if (c == ':' || c == ')' || (c == '(' && q[1] != '*' && q[1] != '\0')) {
    char const* end = q;
    while (end > begin && pmlLexer::IsBlankChar(end[-1])) --end;
    token = std::string_view(begin, static_cast<std::size_t>(end - begin));
    flag = c == ':'   ? pmlLexer::TypeTag
           : c == ')' ? pmlLexer::ValueEndTag
                      : pmlLexer::ValueBeginTag;
    p = q + 1;
    return true;
  }
  return false;
}

}  // namespace detail
}  // namespace pml
}  // namespace zek

#endif  // ZEK_SRC_PML_PML_TOKEN_H
