// zek/mt/type_name.h - the compiler's qualified name of a type, for the
// site names that the handle and singleton templates put into their reports
// ("zek::HandleBase<class zek::Thread>::operator`->'").
//
//   typeName<T>()   "zek::Thread"; interned, stable for the life of the process
//   type_key<T>     "class" by default; specialise it to "struct" for the
//                   structs whose handles or singletons report
//
// Code: src/zek/mt/handle.cpp.
#ifndef ZEK_MT_TYPE_NAME_H
#define ZEK_MT_TYPE_NAME_H

#include <string>

#include "zek/base/site.h"  // typeNameFromSignature

namespace zek {
namespace detail {

template <class T>
struct type_key {
  static char const* value() { return "class"; }
};

template <class T>
char const* typeName() {
  static std::string const name = typeNameFromSignature(__PRETTY_FUNCTION__);
  return name.c_str();
}

// "<prefix><key> <type><suffix>", interned per T and per call site tag.
template <class T, class Tag>
char const* siteNameOf(char const* prefix, char const* suffix) {
  static std::string const name =
      std::string(prefix) + type_key<T>::value() + " " + typeName<T>() + suffix;
  return name.c_str();
}

}  // namespace detail
}  // namespace zek

#endif  // ZEK_MT_TYPE_NAME_H
