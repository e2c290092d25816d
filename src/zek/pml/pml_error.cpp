// pmlParseError: the refused text's fixed message and where it was refused.
#include "zek/pml/pml_error.h"

#include <string>
#include <utility>

namespace zek {
namespace pml {

pmlParseError::pmlParseError(char const* what, unsigned long line, unsigned long column,
                             String path, String file)
    : std::invalid_argument(what),
      line_(line),
      column_(column),
      path_(std::move(path)),
      file_(std::move(file)) {}

pmlParseError::~pmlParseError() {}

// Returns a copy naming the file; this object stays unchanged.
pmlParseError pmlParseError::inFile(String const& file) const {
  pmlParseError e(*this);
  e.file_ = file;
  return e;
}

String pmlParseError::where() const {
  String out(file_);
  if (line_ == 0) return out;
  if (!out.empty()) out += ':';
  out += std::to_string(line_);
  out += ':';
  out += std::to_string(column_);
  return out;
}

}  // namespace pml
}  // namespace zek
