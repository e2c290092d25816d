// zek/pml/pml_check.h - a strict check of pml text, with the place of the
// fault.
//
// The tree parser is lenient on purpose: `a(1` reads as a complete unit, a
// text that ends inside a comment or a quoted run keeps what was read, the
// document ends at its first unit and whatever follows is left unread.  That
// suits reading a configuration, but it drops data without a word:
// `cfg(enable(1) app(glob(*.log)) log(x(1)))` reads as `cfg(enable(1)
// app(glob))`, the `(*` having opened a comment that swallows the rest.
// check() walks a text with the same token rules and refuses:
//
//   NulByte           a NUL byte (the parser stops there);
//   StrayClose        a `)` that closes nothing;
//   UnclosedList      a `(` that is never closed;
//   UnclosedComment   a comment the text ends in;
//   UnclosedQuote     a quoted run the text ends in;
//   TrailingText      text after the last unit that is not a unit;
//   TypeCutShort      a type tag `:` the text ends after;
//   TypeWithoutValue  a type not followed by `(`;
//   Duplicated        two named units with the same name in one list;
//   TooDeep           lists nested deeper than the parser's limit (1000).
//
// A text may hold several units one after another (a file of documents);
// units() says how many.  A text check() accepts, the parser reads completely
// (one ntvFromPml per unit).  Positions are lines and columns from 1, the
// column in bytes, from the start of the text.
//
//   zek::pml::CheckResult const r = zek::pml::check(text);
//   if (!r) std::cerr << r.describe("app.pml") << "\n";  // "app.pml:3:12: unclosed comment"
//   zek::pml::checkOrThrow(text, "app.pml");             // or as a pmlParseError
//
// check() never throws except for allocation failure; it is safe on any
// input and on any thread: it walks nested lists with a stack of its own,
// not the call stack.  It holds no state:
// any number of threads may call it at once.
#ifndef ZEK_PML_PML_CHECK_H
#define ZEK_PML_PML_CHECK_H

#include <cstddef>
#include <string>
#include <string_view>

#include "zek/base/export.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {

struct ZEK_API CheckResult {
  enum Fault : int {
    None = 0,
    NulByte,
    StrayClose,
    UnclosedList,
    UnclosedComment,
    UnclosedQuote,
    TrailingText,
    TypeCutShort,
    TypeWithoutValue,
    Duplicated,
    TooDeep,
  };

  Fault fault = None;
  std::string message;     // what is wrong ("unclosed comment"), when fault != None
  std::size_t offset = 0;  // byte offset of the fault in the text
  unsigned long line = 0;  // its line and column (from 1)
  unsigned long column = 0;
  String path;              // the unit being read ("/" the first unit, "/a/[2]"); "" outside units
  std::size_t units = 0;    // units in the text, when it passed
  bool hasComment = false;  // the text holds a comment (the tree does not keep them)
  std::size_t commentOffset = 0;  // the first comment's "(*", when hasComment
  std::size_t secondOffset = 0;   // where a second unit begins, when units > 1
  unsigned long secondLine = 0;
  unsigned long secondColumn = 0;

  bool ok() const { return fault == None; }
  explicit operator bool() const { return ok(); }

  // The fault as "file:line:col: message" ("line:col: message" without a
  // file); "" when the text passed.
  std::string describe(std::string_view file = std::string_view()) const;

  // Whether the lenient parser reads this text without a word but loses
  // part of it: it ends inside a comment, a quoted run or an open list, or
  // something follows the first unit (a stray ")", text, a second unit).
  bool lossyForParser() const;
  // That loss as "file:line:col: what", "" when there is none.
  std::string lossForParser(std::string_view file = std::string_view()) const;
};

ZEK_API CheckResult check(std::string_view text);

// check(text), and a fault thrown as pmlParseError (pml_error.h) with the
// message, line, column, path and file.
ZEK_API void checkOrThrow(std::string_view text, String const& file = String());

}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_PML_CHECK_H
