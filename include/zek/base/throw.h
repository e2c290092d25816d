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
//
// The build option ZEK_THROW_REALLY (CMake ZEK_OPT_THROW_REALLY, shown by the
// version report as _ZEK_THROW_REALLY) decides what a site does after its
// report: 1 (the default) throws; 0 throws nothing and ends the process with
// std::abort(), after the report has been written out and a line naming the
// site and T has gone to standard error.  A site never carries on past the
// failed check: the code after it relies on the throw (a null pointer, a
// position out of range).  The macros take the value of the code that uses
// them; the library's own sites take the library's.
#ifndef ZEK_BASE_THROW_H
#define ZEK_BASE_THROW_H

#include <string>

#include "zek/base/export.h"
#include "zek/base/site.h"

#ifndef ZEK_THROW_REALLY
#define ZEK_THROW_REALLY 1
#endif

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

// The ZEK_THROW_REALLY = 0 form: the same text and report, then the report
// is written out, the site and text go to standard error and the process
// ends with std::abort().
[[noreturn]] ZEK_API void reportAndAbort(char const* file, unsigned int line, char const* func,
                                         char const* typeName, char const* msg);

}  // namespace detail
}  // namespace zek

#if ZEK_THROW_REALLY
#define ZEK_THROW_REPORTED_(func, T, msg) \
  ::zek::detail::throwReported<T>(__FILE__, __LINE__, func, #T, msg)
#else
#define ZEK_THROW_REPORTED_(func, T, msg) \
  ::zek::detail::reportAndAbort(__FILE__, __LINE__, func, #T, msg)
#endif

#define ZEK_THROW_MSG_AT(func, T, msg) ZEK_THROW_REPORTED_(func, T, ::zek::detail::textOf(msg))
#define ZEK_THROW_AT(func, T) ZEK_THROW_REPORTED_(func, T, nullptr)
#define ZEK_THROW_MSG(T, msg) ZEK_THROW_MSG_AT(ZEK_FUNC, T, msg)
#define ZEK_THROW(T) ZEK_THROW_AT(ZEK_FUNC, T)

#endif  // ZEK_BASE_THROW_H
