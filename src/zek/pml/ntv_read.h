// Reading a unit's leaf text into a program variable: the one conversion the
// unit's operator>> and the value-type readers share.
#ifndef ZEK_SRC_PML_NTV_READ_H
#define ZEK_SRC_PML_NTV_READ_H

#include <sstream>

#include "zek/pml/ntv.h"

namespace zek {
namespace pml {
namespace detail {

// Standard stream extraction of the leaf text as T into a temporary; out
// (of type T or a volatile T) is written only on success.  False without a
// leaf, for an empty text or when nothing can be read.
template <class T, class V>
bool readLeaf(ntv::Unit const& u, V& out) {
  ntv::StringValue const* sv = u.stringValue();
  if (sv == nullptr || sv->data().empty()) return false;
  std::istringstream in(sv->data());
  T tmp{};
  in >> tmp;
  if (in.fail()) return false;
  out = tmp;
  return true;
}

}  // namespace detail
}  // namespace pml
}  // namespace zek

#endif  // ZEK_SRC_PML_NTV_READ_H
