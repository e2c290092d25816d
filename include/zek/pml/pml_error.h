// zek/pml/pml_error.h - pmlParseError, a refused pml text and where.
//
// Every error the pml parser (and the streaming reader) throws for bad input
// is a pmlParseError.  It derives from std::invalid_argument and what() is
// the parser's fixed text ("get type token", "duplicated unit", ...), so code
// that catches std::invalid_argument or compares what() keeps working; code
// that wants to point at the fault reads line(), column() and path().
//
//   try { ntvFromPml(u, File("app.pml")); }
//   catch (pmlParseError const& e) {
//     std::cerr << e.where() << ": " << e.what();   // "app.pml:3:17: get type token"
//   }
//
// line and column are counted from 1 (the column in bytes) from where the
// parse began, and name the place the parser had read up to when it gave
// up; 0 when the source cannot tell (a lexer of the caller's own that does
// not report positions).  path() is the path, from the parse target, of
// the unit being read ("/" the target itself, "/a/[2]/b" further down; a
// unit not yet added to its list counts with the index it would get); empty
// for errors outside a unit.  file() is the file name for the File sources,
// else empty.
#ifndef ZEK_PML_PML_ERROR_H
#define ZEK_PML_PML_ERROR_H

#include <stdexcept>

#include "zek/base/export.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {

class ZEK_API pmlParseError : public std::invalid_argument {
 public:
  pmlParseError(char const* what, unsigned long line, unsigned long column, String path = String(),
                String file = String());
  pmlParseError(pmlParseError const&) = default;
  pmlParseError& operator=(pmlParseError const&) = default;
  ~pmlParseError() override;

  unsigned long line() const { return line_; }
  unsigned long column() const { return column_; }
  String const& path() const { return path_; }
  String const& file() const { return file_; }
  // The same error with the file name set (the File sources add it).
  pmlParseError inFile(String const& file) const;

  // "file:line:col", "line:col" without a file, the file alone (or "") when
  // the position is unknown.
  String where() const;

 private:
  unsigned long line_;
  unsigned long column_;
  String path_;
  String file_;
};

}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_PML_ERROR_H
