// zek/pml/pml_parser.h - reading pml text into a document tree.
//
//   ntv::Unit u;
//   ntvFromPml(u, "app:config(dir('c:\\logs') level:int(3))");   // whole unit
//   ntvFromValueString(u, "a(1) b(2)");   // a bare value into an unnamed unit
//   ntv::Unit* p = newNTV(File("p2p_config.pml"));          // caller owns p
//
// Every source is read by one state machine, the streaming reader's
// (pml_reader.h): over the text itself for the texts in memory, over a
// lexer (pml_lexer.h) for streams and files; one tree builder adds a unit per
// event.  The states name where the parse of the target begins: PasingName
// reads a unit's name, PasingType its type (the target is already named),
// PasingValue its value (a text, or the units of a list).  A unit named
// directly before ")" has no value; the ")" is stepped back over so that the
// enclosing list ends there.
//
// Errors are thrown as pmlParseError (pml_error.h), a std::invalid_argument
// that also tells the line, the column and the unit's path (and, for the
// File sources, the file name), with fixed texts: "get pml name
// token", "get type token", "not found value begin tag, token", "invalid
// token flag", "passing state should be PasingValue", "duplicated unit" (from
// addChild), and "pml nesting deeper than 1000 levels" for input whose
// lists nest deeper than maxDepth.  A false result means an allocation failed or a file
// could not be opened.  On an error the target keeps the children that were
// added before it; everything else the parser made is released.
//
// A whole unit read from a text in memory (the text forms of ntvFromPml,
// newNTV and pmlParser, and pml::stream::from) is read into a Document
// first and its lists make their units when first reached (see ntv.h,
// "Lists read from a text"); streams and files, bare values, and texts the
// Document refuses (read again to report the error) are built at once.
//
// A parser is made for one parse of one target by one thread.
#ifndef ZEK_PML_PML_PARSER_H
#define ZEK_PML_PML_PARSER_H

#include <istream>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/pml/ntv.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_file.h"
#include "zek/pml/pml_lexer.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {

class pmlReader;

class ZEK_API pmlParserBase : private noncopyable {
 public:
  // A fixed underlying type: a parser made with another value is refused
  // ("passing state should be PasingValue") rather than undefined.
  enum PasingState : int { PasingName = 0, PasingType = 1, PasingValue = 2 };

  // The deepest nesting of list values accepted (the target's own list is
  // level 1); deeper input is refused with std::invalid_argument.  Generous
  // for any configuration, and it keeps the recursion of the parser and the
  // writers far from the end of a thread's stack.
  static const unsigned long maxDepth = 1000;

  // unit stays owned by the caller.
  pmlParserBase(ntv::Unit* unit, PasingState state);
  virtual ~pmlParserBase();

  bool doParser(std::istream& in);
  // The caller's pointer is advanced past what was read.
  bool doParser(char const*& text);
  // The text is copied first; it ends at its first NUL byte.
  bool doParser(istr text);
  // False when the file cannot be opened.
  bool doParser(File const& file);

  // Reads one unit (or from PasingType or PasingValue, the rest of one)
  // into the target from the lexer's source.  listEnded is set when the
  // source holds no unit there (it ends, or a ")" closes an enclosing list).
  bool __doParser(bool& listEnded, pmlLexer& lexer);

  PasingState state() const { return state_; }

 private:
  // The tree from the reader's events, into the target.
  bool build(pmlReader& reader, bool& listEnded);
  // The reader over the lexer, from the state; throws for a state outside
  // the three.
  bool parseFrom(pmlLexer& lexer, bool& listEnded);
  // Throws pmlParseError(what) at the lexer's position, for the current unit.
  [[noreturn]] void refuse(pmlLexer& lexer, char const* what) const;

  ntv::Unit* target_;  // the unit the parser was made for; paths start here
  ntv::Unit* unit_;
  PasingState state_;
  // Not used since the reader holds the parse state; kept for the layout.
  [[maybe_unused]] String token_;
  [[maybe_unused]] int flag_;
  [[maybe_unused]] unsigned long depth_;
};

// Reads a whole unit: name, type, value.
class ZEK_API pmlParser : public pmlParserBase {
 public:
  explicit pmlParser(ntv::Unit* unit) : pmlParserBase(unit, PasingName) {}
};

// Reads only a value into the target, which keeps an empty name.
class ZEK_API pmlValueParser : public pmlParserBase {
 public:
  explicit pmlValueParser(ntv::Unit* unit) : pmlParserBase(unit, PasingValue) {}
};

// Bounds on what one parse takes in, for input from outside: a parsed
// document holds 16 to 40 times its text in memory (docs/pml.md).  0 leaves
// a bound off, the default.  maxBytes counts the text given (for a text in
// memory, all of it up to its NUL; for a stream or file, the bytes read,
// which stop one past the bound); maxUnits counts the units made, the
// target included.  Past a bound the parse is refused with a pmlParseError,
// "pml input longer than N bytes" or "pml document of more than N units",
// and, as for any error, the target keeps the units added before it.
struct ParseLimits {
  unsigned long long maxBytes = 0;
  unsigned long long maxUnits = 0;
};

// u.clear(), then one unit is parsed from the source into u.
ZEK_API bool ntvFromPml(ntv::Unit& u, std::istream& in);
ZEK_API bool ntvFromPml(ntv::Unit& u, char const*& text);
ZEK_API bool ntvFromPml(ntv::Unit& u, istr text);
ZEK_API bool ntvFromPml(ntv::Unit& u, File const& file);
// The same within limits.
ZEK_API bool ntvFromPml(ntv::Unit& u, std::istream& in, ParseLimits const& limits);
ZEK_API bool ntvFromPml(ntv::Unit& u, char const*& text, ParseLimits const& limits);
ZEK_API bool ntvFromPml(ntv::Unit& u, istr text, ParseLimits const& limits);
ZEK_API bool ntvFromPml(ntv::Unit& u, File const& file, ParseLimits const& limits);

// u.clear(), then a bare value is parsed from the source into u.
ZEK_API bool ntvFromValueString(ntv::Unit& u, std::istream& in);
ZEK_API bool ntvFromValueString(ntv::Unit& u, char const*& text);
ZEK_API bool ntvFromValueString(ntv::Unit& u, istr text);
ZEK_API bool ntvFromValueString(ntv::Unit& u, File const& file);
ZEK_API bool ntvFromValueString(ntv::Unit& u, std::istream& in, ParseLimits const& limits);
ZEK_API bool ntvFromValueString(ntv::Unit& u, char const*& text, ParseLimits const& limits);
ZEK_API bool ntvFromValueString(ntv::Unit& u, istr text, ParseLimits const& limits);
ZEK_API bool ntvFromValueString(ntv::Unit& u, File const& file, ParseLimits const& limits);

// A new unit (tracked creation, owned by the caller) filled by ntvFromPml;
// null when parsing answers false.  Errors pass on after the unit is
// released.
ZEK_API ntv::Unit* newNTV(std::istream& in);
ZEK_API ntv::Unit* newNTV(char const*& text);
ZEK_API ntv::Unit* newNTV(istr text);
ZEK_API ntv::Unit* newNTV(File const& file);

// The value parsed by ntvFromValueString, handed to the caller; null when
// parsing answers false or the text has no value.
ZEK_API ntv::ValueBase* newNtvValue(std::istream& in);
ZEK_API ntv::ValueBase* newNtvValue(char const*& text);
ZEK_API ntv::ValueBase* newNtvValue(istr text);
ZEK_API ntv::ValueBase* newNtvValue(File const& file);

namespace detail {
// While on, the text forms build the whole tree at once, as streams do:
// the reference the tests and benchmarks compare the lazily made tree
// with.  Process-wide; not for programs (off by default).
ZEK_API void eagerTreeParse(bool on);
}  // namespace detail

}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_PML_PARSER_H
