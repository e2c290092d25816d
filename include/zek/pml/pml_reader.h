// zek/pml/pml_reader.h - pmlReader, reading pml text without building a tree.
//
// A pull reader: each next() reads up to the next event and reports it.  The
// tokens, the blanks, comments and quoting, the unquoting of leaf texts, the
// nesting limit and the error texts are those of the tree parser
// (pml_parser.h); reading a text with the reader and adding a unit per
// event gives the tree ntvFromPml (or, with bareValue, ntvFromValueString)
// gives, except that the reader does not look for duplicated names (that is
// a property of the tree; the tree parser built on the reader refuses them).
//
//   pmlReader r(text);
//   for (;;) {
//     pmlReader::Event e = r.next();
//     if (e == pmlReader::End) break;
//     if (e == pmlReader::Leaf) use(r.name(), r.type(), r.text());
//   }
//
// Events, for the unit read (the first one is the whole document's unit, or
// with bareValue an unnamed unit holding the value):
//   Leaf       a unit holding a text: name(), type(), text()
//   Empty      a unit without value (a name directly before ")"): name()
//   BeginList  a unit holding a list: name(), type(); its units follow, up
//              to the matching EndList
//   EndList    the list of the innermost open BeginList ends (also at the end
//              of the text, once per open list)
//   End        the document's unit is complete; every further call says End
// A text with no unit at all (empty, blanks, comments, a token without
// delimiter) gives End at once.
//
// The views name(), type() and text() point into the text or into the
// reader's own buffers (tokens with quotes or comments are rewritten); they
// stay valid until the next call of next().  The text must stay alive and
// unchanged while the reader is used; it ends at its first NUL byte.
//
// Errors are thrown as pmlParseError (pml_error.h) with the parser's texts
// ("get type token", "not found value begin tag, token", "pml nesting
// deeper than 1000 levels"), the line and column, and the path of the unit
// being read.  After an error the reader says End.
//
// A reader is used by one thread at a time; it allocates only for tokens
// that need rewriting and for one frame per open list.
#ifndef ZEK_PML_PML_READER_H
#define ZEK_PML_PML_READER_H

#include <string>
#include <string_view>
#include <vector>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/pml/pml_error.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {

class pmlLexer;
class pmlParserBase;
namespace detail {
struct ReaderSteps;
}  // namespace detail

class ZEK_API pmlReader : private noncopyable {
 public:
  enum Event : int { Leaf = 0, Empty = 1, BeginList = 2, EndList = 3, End = 4 };

  // The deepest nesting of lists accepted; the same as the parser's.
  static const unsigned long maxDepth = 1000;

  // A null text reads like an empty one.
  explicit pmlReader(char const* text, bool bareValue = false);
  // text.c_str(); the string must outlive the reader.
  explicit pmlReader(std::string const& text, bool bareValue = false);
  // Not from a temporary: the reader reads the text in place.
  pmlReader(std::string&&, bool = false) = delete;
  ~pmlReader();

  Event next();

  std::string_view name() const { return name_.view; }
  std::string_view type() const { return type_.view; }
  std::string_view text() const { return text_.view; }
  // Lists open: 1 inside the document unit's list, and so on.
  unsigned long depth() const { return static_cast<unsigned long>(frames_.size()); }
  // Where reading stands: just after the last character read.
  char const* position() const { return p_; }
  // The same as line and column (from 1) from the start of the text.
  void position(unsigned long& line, unsigned long& column) const;

 private:
  friend class pmlParserBase;
  friend struct detail::ReaderSteps;

  // Where the first unit is read from: its name, its type (the name is the
  // caller's) or its value.
  enum Start : int { AtName = 0, AtType = 1, AtValue = 2 };
  // The tree parser's sources: a text, or a lexer over any source (its
  // tokens, its position, and "get pml name token" when it fails before its
  // end).
  pmlReader(char const* text, pmlLexer* lexer, Start start);
  // Whether the unit just reported had a type tag (its type may be empty).
  bool typed() const { return type_.view.data() != nullptr; }
  // Whether End came first, at a ")" (not at the end of the source).
  bool closedFirst() const { return closedFirst_; }

  // A token: a view into the text, or into buf when it had to be rewritten.
  struct Token {
    std::string_view view;
    String buf;
    bool owned = false;
  };
  // An open list: the name of its unit (for error paths) and how many units
  // it has reported so far.
  struct Frame {
    std::string_view name;   // into the text, unless isOwned
    bool isOwned = false;    // the name is the next one of ownedNames_
    unsigned long index;     // the unit's index in the enclosing list
    unsigned long children;  // units reported in this list so far
  };

  // next(), inline where the reader's user is compiled with its steps.
  Event step();
  bool token(Token& t, int& flag);
  bool tokenSlow(Token& t, int& flag);
  Event unitStep();
  Event valueStep();
  void take(Token& to, Token& from);
  [[noreturn]] void refuse(char const* what);

  char const* start_;
  char const* p_;
  pmlLexer* lexer_;  // tokens come from here when set, else from the text
  Start startAt_;
  bool bareValue_;
  bool closedFirst_;
  bool started_;
  bool done_;
  bool pending_;  // pendingName_ holds the first unit's name of a new list
  int pendingFlag_;
  Token name_;
  Token type_;
  Token text_;
  Token pendingName_;
  std::vector<Frame> frames_;
  std::vector<String> ownedNames_;  // rewritten names of the open lists, in order
};

}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_PML_READER_H
