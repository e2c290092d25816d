// zek/base/throw.h - the report-and-throw convention.
//
// For the exception classes directly under zek::ExceptionBase: the site builds
// the text T = "<type as written at the site>: <message>" (the type's name
// again when the site gives no message), reports T as a "THROWING" record on
// the default logger "ZEK", then throws the type constructed with the site and
// T.  The classes under zek::Exception are thrown directly, without these
// macros and without a record.
//
//   ZEK_THROW(zek::NullPointerException);
//   ZEK_THROW_MSG(BinaryDecodeException, "invalid size");
//   ZEK_THROW_AT("zek::CharAt", OutOfRangeException);          // literal site name
//   ZEK_THROW_MSG_AT("zek::StringSlice::advance", OutOfRangeException, msg);
#ifndef ZEK_BASE_THROW_H
#define ZEK_BASE_THROW_H

#include <string>

#include "zek/base/export.h"
#include "zek/base/site.h"

namespace zek {
namespace detail {

// The single place where a throw report reaches the "ZEK" logger.
ZEK_API void reportThrow(char const* file, unsigned int line, char const* func, char const* text);

ZEK_API std::string throwText(char const* typeName, char const* msg);

template <class E>
[[noreturn]] void throwReported(char const* file, unsigned int line, char const* func,
                                char const* typeName, char const* msg) {
  std::string const text = throwText(typeName, msg);
  reportThrow(file, line, func, text.c_str());
  throw E(file, line, func, text.c_str());
}

}  // namespace detail
}  // namespace zek

#define ZEK_THROW_MSG_AT(func, T, msg) \
  ::zek::detail::throwReported<T>(__FILE__, __LINE__, func, #T, ::zek::detail::textOf(msg))
#define ZEK_THROW_AT(func, T) \
  ::zek::detail::throwReported<T>(__FILE__, __LINE__, func, #T, nullptr)
#define ZEK_THROW_MSG(T, msg) ZEK_THROW_MSG_AT(ZEK_FUNC, T, msg)
#define ZEK_THROW(T) ZEK_THROW_AT(ZEK_FUNC, T)

#endif  // ZEK_BASE_THROW_H
