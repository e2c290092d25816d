// zek/pml/pml_lexer.h - cutting pml text into tokens.
//
// A pml document is one unit: a name, an optional ":type", and a value in
// parentheses; the value is a text or a sequence of further units.  The
// lexer returns one token at a time together with the delimiter that ended it
// (':' , '(' or ')').  Blanks around a token are dropped, blanks inside it are
// kept; comments "(* ... *)" nest and may stand anywhere outside quotes;
// quoted runs ('...' or "...") keep the tags, blanks and the other quote as
// text, '\' escapes the next character, and adjacent runs join into one.
// Quotes stay in the token; the parser removes them (unescapeString).
//
//   char const* p = "name:type(1)";
//   pmlLexerLpctstr lx(p);
//   String tok; pmlLexer::TokenFlag f;
//   lx.getToken(tok, f);   // "name", TypeTag
//   lx.getToken(tok, f);   // "type", ValueBeginTag
//
// The character interface is virtual so that other sources can be plugged
// in; the two sources here are a std::istream (held by reference) and a
// NUL-terminated text (the caller's pointer is advanced as characters are
// consumed, so several units can be read one after another).  Tokenizing a
// text in memory with pmlLexerLpctstr itself does not go through a virtual
// call per byte (the results are the same as through the character
// interface); a subclass that overrides the character interface is read
// through its overrides.
//
// Every byte other than the few special ones is ordinary text; there is no
// knowledge of multi-byte encodings.  The lexer never throws (except for
// allocation failure); every failure is a false result of getToken.
// A lexer is used by one thread at a time.
#ifndef ZEK_PML_PML_LEXER_H
#define ZEK_PML_PML_LEXER_H

#include <istream>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {

class ZEK_API pmlLexer : private noncopyable {
 public:
  // The delimiter that ended a token.
  enum TokenFlag : int { TypeTag = 0, ValueBeginTag = 1, ValueEndTag = 2 };

  pmlLexer();
  virtual ~pmlLexer();

  // The character interface, implemented by each source.
  virtual bool __get_char(char& c) = 0;     // read and consume; false at the end
  virtual bool __peek_char(char& c) = 0;    // look without consuming; false at the end
  virtual bool __putback_char(char c) = 0;  // step back over the character just read
  virtual bool __skip_blank(char& c) = 0;   // consume blanks, then read the first non-blank
  virtual bool __skip_char() = 0;           // consume one character; false at the end
  virtual bool __unget_char() = 0;          // step back one character
  virtual bool __stream_ok() = 0;           // whether reading may go on
  virtual bool eof() = 0;                   // whether the source is exhausted

  // Where the source stands: line and column (from 1, the column in bytes)
  // of the next character to read, counted from where the lexer began.
  // False when the source cannot tell; the two sources here can, a source
  // of the caller's own answers false unless it overrides this.
  virtual bool position(unsigned long& line, unsigned long& column) const;

  // Reads one token: true with its text and the delimiter that ended it,
  // false when the source ends or fails first (token then holds what was
  // read so far).
  bool getToken(String& token, TokenFlag& flag);

  // Blank: space, tab, line feed, vertical tab, form feed, carriage return.
  static bool IsBlankChar(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

 protected:
  // A source over contiguous NUL-terminated memory sets this to its cursor;
  // getToken then scans the text directly.
  char const** text_;
};

// Source over a standard input stream held by reference.
class ZEK_API pmlLexerIstream : public pmlLexer {
 public:
  explicit pmlLexerIstream(std::istream& in);
  ~pmlLexerIstream() override;

  bool __get_char(char& c) override;
  bool __peek_char(char& c) override;
  bool __putback_char(char c) override;
  bool __skip_blank(char& c) override;
  bool __skip_char() override;
  bool __unget_char() override;
  bool __stream_ok() override;
  bool eof() override;
  bool position(unsigned long& line, unsigned long& column) const override;

 private:
  void advance(char c) {
    if (c == '\n') {
      ++line_;
      prevColumn_ = column_;
      column_ = 1;
    } else {
      ++column_;
    }
  }
  void retreat();

  std::istream& in_;
  // Counted as characters are consumed: the stream itself may not be able
  // to tell its position.
  unsigned long line_;
  unsigned long column_;
  unsigned long prevColumn_;  // the column before the last line feed
};

// Source over a NUL-terminated text; holds a reference to the caller's
// pointer and advances it.  Stepping back only moves the pointer (the text
// is never written).
class ZEK_API pmlLexerLpctstr : public pmlLexer {
 public:
  explicit pmlLexerLpctstr(char const*& text);
  ~pmlLexerLpctstr() override;

  bool __get_char(char& c) override;
  bool __peek_char(char& c) override;
  bool __putback_char(char c) override;
  bool __skip_blank(char& c) override;
  bool __skip_char() override;
  bool __unget_char() override;
  bool __stream_ok() override;
  bool eof() override;
  // Counted on request, from the text the lexer was made on.
  bool position(unsigned long& line, unsigned long& column) const override;

 private:
  char const*& p_;
  char const* start_;
};

// True for ( ) : * \ ' " - text holding one of them must be quoted to be
// read back as it was.
ZEK_API bool isSpeacialChar(char c);

// Output quoting: a text holding a special character is enclosed in single
// quotes, with '\' inserted before each '\' and '\''.  Other texts (the
// empty one included) are left unchanged.
ZEK_API void escapeString(String& s);

// Appends the text p[0..n) to out as escapeString would write it.
ZEK_API void appendEscaped(std::string& out, char const* p, unsigned long n);

// Input side: removes one pair of enclosing quotes (both ' or both ").
ZEK_API void unescapeString(String& s);

}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_PML_LEXER_H
