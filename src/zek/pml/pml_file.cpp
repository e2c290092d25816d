// pml::File: opening the named file for reading or writing.
#include "zek/pml/pml_file.h"

namespace zek {
namespace pml {

bool File::open(std::ifstream& in) const {
  in.open(filename_.c_str(), std::ios::in);
  return in.is_open();
}

bool File::open(std::ofstream& out) const {
  out.open(filename_.c_str(), std::ios::out | std::ios::trunc);
  return out.is_open();
}

}  // namespace pml
}  // namespace zek
