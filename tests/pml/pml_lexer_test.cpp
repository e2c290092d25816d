// The pml lexer: tokens, delimiters, blanks, comments, quoting.
#include "zek/pml/pml_lexer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using zek::String;
using zek::pml::pmlLexer;
using zek::pml::pmlLexerIstream;
using zek::pml::pmlLexerLpctstr;

namespace {

// Every token of the source as "text|flag", then "END:text" with what the
// failing call left in the token.
std::vector<std::string> lexAll(pmlLexer& lx) {
  std::vector<std::string> out;
  String tok;
  pmlLexer::TokenFlag flag;
  // The bound turns a lexer that keeps returning true into a test failure instead of a hang; the
  // longest case here needs four calls.
  for (int guard = 0; guard < 100; ++guard) {
    if (!lx.getToken(tok, flag)) {
      out.push_back("END:" + tok);
      return out;
    }
    // The flag picks a character of "(:()" by index: 1 gives ':', 2 gives '(', and any other flag
    // gives 3, ')'. Index 0 is unused. The token "name" ended by a colon becomes "name|:".
    out.push_back(tok + "|" +
                  "(:()"[flag == pmlLexer::TypeTag         ? 1
                         : flag == pmlLexer::ValueBeginTag ? 2
                                                           : 3]);
  }
  ADD_FAILURE() << "lexer did not end";
  return out;
}

std::vector<std::string> lexText(char const* text) {
  // The lexer binds to this pointer variable and moves it while reading, so the variable has to
  // live as long as the lexer.
  char const* p = text;
  pmlLexerLpctstr lx(p);
  return lexAll(lx);
}

std::vector<std::string> lexStream(char const* text) {
  std::istringstream in(text);
  pmlLexerIstream lx(in);
  return lexAll(lx);
}

struct LexCase {
  char const* text;
  // Holds the closing "END:" entry too, so a case also fixes what the last, failing call leaves in
  // the token.
  std::vector<std::string> tokens;
};

}  // namespace

TEST(PmlLexer, TokensOfBothSources) {
  // Adjacent quoted runs join under the quote of the first: 'a"b' "c'd" becomes 'a"bc'd', with the
  // inner quotes kept. Blanks after a quoted run vanish, while those between plain words leave one
  // space, even with a comment among them.
  std::vector<LexCase> const cases = {
      {"  name  :  type  (1)", {"name|:", "type|(", "1|)", "END:"}},
      {"a b(1)", {"a b|(", "1|)", "END:"}},
      {"(*a(*b*)c*)x(1)", {"x|(", "1|)", "END:"}},
      {"ab(*x*)cd(1)", {"abcd|(", "1|)", "END:"}},
      {"ab (* x *) cd(1)", {"ab cd|(", "1|)", "END:"}},
      {"'a)b'(1)", {"'a)b'|(", "1|)", "END:"}},
      {"'it\\'s')", {"'it's'|)", "END:"}},
      {"\"ab\" \"cd\")", {"\"abcd\"|)", "END:"}},
      {"\"ab\" 'cd')", {"\"abcd\"|)", "END:"}},
      {"'a\"b' \"c'd\")", {"'a\"bc'd'|)", "END:"}},
      {"\"ab\"  x(1)", {"\"ab\"x|(", "1|)", "END:"}},
      {"'a\\\\b')", {"'a\\b'|)", "END:"}},
      {"(**)x)", {"x|)", "END:"}},
      {"(*)x)", {"END:"}},  // "(*)" does not close itself
      {"", {"END:"}},
      {"   \t\r\n ", {"END:"}},
      {"abc", {"END:abc"}},         // end inside a token: false, untrimmed
      {"x(", {"END:x"}},            // "(" at the very end
      {"'abc", {"END:'abc"}},       // end inside a quoted run
      {"'ab\\", {"END:'ab"}},       // end after an escape
      {"'ab'", {"END:'ab'"}},       // the source must go on after a run
      {"(*abc", {"END:"}},          // end inside a comment
      {"a*b)", {"a*b|)", "END:"}},  // a lone '*' is text
  };
  for (LexCase const& c : cases) {
    EXPECT_EQ(lexText(c.text), c.tokens) << "text: " << c.text;
    EXPECT_EQ(lexStream(c.text), c.tokens) << "stream: " << c.text;
  }
}

TEST(PmlLexer, TextSourceAdvancesTheCallersPointer) {
  char const* const text = "a(1) b(2)";
  char const* p = text;
  pmlLexerLpctstr lx(p);
  String tok;
  pmlLexer::TokenFlag flag;
  ASSERT_TRUE(lx.getToken(tok, flag));
  EXPECT_EQ(p, text + 2);  // just after "("
  ASSERT_TRUE(lx.getToken(tok, flag));
  // Offset 4 is the blank before b, so input remains and eof() is still false.
  EXPECT_EQ(p, text + 4);  // just after ")"
  EXPECT_FALSE(lx.eof());

  char const* q = "abc";
  pmlLexerLpctstr lx2(q);
  EXPECT_FALSE(lx2.getToken(tok, flag));
  // The failing call consumes "abc" and leaves the caller's pointer on the terminator, not past
  // it.
  EXPECT_EQ(*q, '\0');
  EXPECT_TRUE(lx2.eof());
}

// A source written the way the character interface invites: the text
// source with the characters it hands out upper-cased.
class UpperLexer : public pmlLexerLpctstr {
 public:
  // Takes the pointer by reference and hands it on, so the caller's own variable advances.
  explicit UpperLexer(char const*& text) : pmlLexerLpctstr(text) {}
  bool __get_char(char& c) override { return up(pmlLexerLpctstr::__get_char(c), c); }
  bool __peek_char(char& c) override { return up(pmlLexerLpctstr::__peek_char(c), c); }
  bool __skip_blank(char& c) override { return up(pmlLexerLpctstr::__skip_blank(c), c); }

 private:
  // Changes c only after a successful read, and only for a to z, so delimiters, quotes and escapes
  // reach the tokenizer intact.
  static bool up(bool ok, char& c) {
    if (ok && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ok;
  }
};

TEST(PmlLexer, SubclassOverridesAreHonoured) {
  // Covers plain text, a quoted run and text on both sides of a comment; a path that bypassed the
  // overrides would leave lower-case letters in the result.
  char const* p = "name:type('quoted' x(*c*)y)";
  UpperLexer lx(p);
  EXPECT_EQ(lexAll(lx), (std::vector<std::string>{"NAME|:", "TYPE|(", "'QUOTED'XY|)", "END:"}));
}

TEST(PmlLexer, CharacterInterfaceOfTheTextSource) {
  char const* p = "  ab";
  pmlLexerLpctstr lx(p);
  char c = 0;
  EXPECT_TRUE(lx.__skip_blank(c));
  // The blank skip also consumes the character it returns: the source now stands at 'b', which the
  // peek shows without moving. The unget then steps back so that 'a' is read again.
  EXPECT_EQ(c, 'a');
  EXPECT_TRUE(lx.__peek_char(c));
  EXPECT_EQ(c, 'b');
  EXPECT_TRUE(lx.__unget_char());
  EXPECT_TRUE(lx.__get_char(c));
  EXPECT_EQ(c, 'a');
  // Passes 'b', the last character; from here every read, peek or skip reports failure.
  EXPECT_TRUE(lx.__skip_char());
  EXPECT_FALSE(lx.__stream_ok());
  EXPECT_FALSE(lx.__get_char(c));
  EXPECT_FALSE(lx.__peek_char(c));
  EXPECT_FALSE(lx.__skip_char());
  EXPECT_TRUE(lx.eof());
}

TEST(PmlLexer, BlanksAndSpecials) {
  for (char c : std::string(" \t\n\v\f\r")) EXPECT_TRUE(pmlLexer::IsBlankChar(c)) << int(c);
  EXPECT_FALSE(pmlLexer::IsBlankChar('a'));
  EXPECT_FALSE(pmlLexer::IsBlankChar('\0'));
  // Where char is signed this byte is negative, so the check has to cope with values below zero.
  EXPECT_FALSE(pmlLexer::IsBlankChar(static_cast<char>(0xA0)));
  for (char c : std::string("():*\\'\"")) EXPECT_TRUE(zek::pml::isSpeacialChar(c)) << c;
  for (char c : std::string("ab /[]_-.")) EXPECT_FALSE(zek::pml::isSpeacialChar(c)) << c;
}

TEST(PmlLexer, EscapeAndUnescape) {
  struct Case {
    char const* in;
    // The expected result in both tables, so for the unescape cases it holds the unquoted text.
    char const* escaped;
  };
  Case const esc[] = {
      {"", ""},
      {"abc", "abc"},
      {"a*b", "'a*b'"},
      {"a(b)", "'a(b)'"},
      {"it's", "'it\\'s'"},
      {"c:\\x", "'c:\\\\x'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"  lead", "  lead"},  // no special character: unchanged
  };
  for (Case const& c : esc) {
    String s(c.in);
    zek::pml::escapeString(s);
    EXPECT_EQ(s, String(c.escaped)) << c.in;
  }
  // Quotes come off only as a matching outer pair: 'a'b' gives a'b, while a lone ' or a mixed pair
  // stays as it is.
  Case const unesc[] = {
      {"'x'", "x"}, {"\"x\"", "x"}, {"'", "'"},       {"\"x'", "\"x'"},
      {"''", ""},   {"x", "x"},     {"'a'b'", "a'b"},
  };
  for (Case const& c : unesc) {
    String s(c.in);
    zek::pml::unescapeString(s);
    EXPECT_EQ(s, String(c.escaped)) << c.in;
  }
}
