// zek/pml/pml_show.h - writing a document tree back as pml text.
//
// Four show modes (show_mode.h) for three targets: a std::ostream (written in
// place), a String (appended to; not emptied first) and a File (opened for
// writing in text mode, truncating; false when it cannot be opened).
//
//   COMPACT    r:app(a(1)b:int(2)list(:s(x):s(y))c(d(e(5))))
//   SIMPLE     one unit per line, indent of four spaces; a unit whose subtree
//              has no unit with two or more children stays on one line
//   MIXED      one line, except that the units of a list of unnamed typed
//              units go on lines of their own
//   FORMATTED  as SIMPLE; with the PATH bit each line starts with the unit's
//              path in a comment: "(* /a *) a(1)"
//
// Leaf texts are quoted as escapeString does ('a(b)', 'it\'s'); a text that
// begins or ends with a blank is quoted as well, so that it reads back as
// written.  Names and types are written as they are, except that a name or
// type holding quote characters is written so that the lexer reads the same
// token back.  Reading any written text back with the parser gives the same
// tree (a unit without value comes back holding an empty text).
//
// Writing to a failed stream is not detected: the result is still true.
#ifndef ZEK_PML_PML_SHOW_H
#define ZEK_PML_PML_SHOW_H

#include <istream>
#include <ostream>

#include "zek/base/export.h"
#include "zek/pml/ntv.h"
#include "zek/pml/pml_file.h"
#include "zek/pml/show_mode.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {

ZEK_API bool ntvToCompactPml(ntv::Unit const& u, std::ostream& out, ShowPattern p = ShowPattern());
ZEK_API bool ntvToCompactPml(ntv::Unit const& u, String& out, ShowPattern p = ShowPattern());
ZEK_API bool ntvToCompactPml(ntv::Unit const& u, File const& out, ShowPattern p = ShowPattern());
ZEK_API bool ntvToSimplePml(ntv::Unit const& u, std::ostream& out, ShowPattern p = ShowPattern());
ZEK_API bool ntvToSimplePml(ntv::Unit const& u, String& out, ShowPattern p = ShowPattern());
ZEK_API bool ntvToSimplePml(ntv::Unit const& u, File const& out, ShowPattern p = ShowPattern());
ZEK_API bool ntvToMixedPml(ntv::Unit const& u, std::ostream& out, ShowPattern p = ShowPattern());
ZEK_API bool ntvToMixedPml(ntv::Unit const& u, String& out, ShowPattern p = ShowPattern());
ZEK_API bool ntvToMixedPml(ntv::Unit const& u, File const& out, ShowPattern p = ShowPattern());
ZEK_API bool ntvToFormattedPml(ntv::Unit const& u, std::ostream& out,
                               ShowPattern p = ShowPattern());
ZEK_API bool ntvToFormattedPml(ntv::Unit const& u, String& out, ShowPattern p = ShowPattern());
ZEK_API bool ntvToFormattedPml(ntv::Unit const& u, File const& out, ShowPattern p = ShowPattern());

// The given mode; false and nothing written for an unrecognised mode.
ZEK_API bool ntvToPml(ntv::Unit const& u, std::ostream& out, ShowMode m,
                      ShowPattern p = ShowPattern());
ZEK_API bool ntvToPml(ntv::Unit const& u, String& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool ntvToPml(ntv::Unit const& u, File const& out, ShowMode m,
                      ShowPattern p = ShowPattern());

// Parses the source as a whole unit (ntvFromPml) and writes it with
// ntvToPml; false when parsing answers false or the mode is unknown.  Parse
// errors pass on.
ZEK_API bool format(std::istream& in, std::ostream& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(std::istream& in, String& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(std::istream& in, File const& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(char const*& in, std::ostream& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(char const*& in, String& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(char const*& in, File const& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(istr in, std::ostream& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(istr in, String& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(istr in, File const& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(File const& in, std::ostream& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(File const& in, String& out, ShowMode m, ShowPattern p = ShowPattern());
ZEK_API bool format(File const& in, File const& out, ShowMode m, ShowPattern p = ShowPattern());

// Stores the printed name of the pattern / mode as the unit's leaf text.
ZEK_API ntv::Unit& operator<<(ntv::Unit& u, ShowPattern const& p);
ZEK_API ntv::Unit& operator<<(ntv::Unit& u, ShowMode const& m);

// A place a tree can be written to and read back from.
class ZEK_API pmlType {
 public:
  virtual ~pmlType();
  virtual bool fromNTV(ntv::Unit const& u, ShowMode m, ShowPattern p) = 0;
  virtual bool toNTV(ntv::Unit& u) const = 0;
};

// pml text in a String.
class ZEK_API pmlString : public pmlType {
 public:
  pmlString() {}
  explicit pmlString(istr text) : data_(text) {}
  ~pmlString() override;

  // Appends the unit's text in mode m with pattern p; true.
  bool fromNTV(ntv::Unit const& u, ShowMode m, ShowPattern p) override;
  // Parses the text as a whole unit into u (cleared first).
  bool toNTV(ntv::Unit& u) const override;

  String& data() { return data_; }
  String const& data() const { return data_; }

 private:
  String data_;
};

// pml text in a file holding a whole unit, or a bare value when bareValue.
class ZEK_API pmlFile : public pmlType {
 public:
  pmlFile(istr filename, bool bareValue = false) : file_(filename), bareValue_(bareValue) {}
  ~pmlFile() override;

  // Writes the unit to the file (truncating); false when it cannot be opened.
  bool fromNTV(ntv::Unit const& u, ShowMode m, ShowPattern p) override;
  // Reads the file into u with ntvFromValueString or ntvFromPml.
  bool toNTV(ntv::Unit& u) const override;

  File const& file() const { return file_; }

 private:
  File file_;
  bool bareValue_;
};

}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_PML_SHOW_H
