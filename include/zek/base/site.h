// zek/base/site.h - the reporting site of a log record, throw or trace entry.
//
// Reports carry the fully qualified function name of their site
// ("zek::TimerQueue::set").  Where a name is fixed by the library's record
// formats the call site writes it as a literal (the *_AT forms of the report,
// throw, trace and tracked-creation macros).  Elsewhere ZEK_FUNC derives it
// from the compiler's __PRETTY_FUNCTION__: return type and parameter list are
// stripped once and the result is interned for the life of the process, so the
// pointer may be stored like a string literal.
//
// The library's one reader of compiler signatures lives here too (site.cpp):
// qualifiedName for function names, typeNameFromSignature for the type
// argument of a template, which the handle, singleton and pml field templates
// put into their site names ("zek::HandleBase<class zek::Thread>::operator`->'").
#ifndef ZEK_BASE_SITE_H
#define ZEK_BASE_SITE_H

#include "zek/base/export.h"

namespace zek {
namespace detail {

// "void zek::A::f(int) const" -> "zek::A::f".  The returned pointer is
// interned (stable for the life of the process).  Thread-safe.
ZEK_API char const* qualifiedName(char const* prettyFunction);

}  // namespace detail
}  // namespace zek

#include <string>

namespace zek {
namespace detail {

// Message arguments of the report, throw and trace macros: a C string (null
// counts as empty), or any std::string (zek::String derives from it).
inline char const* textOf(char const* s) { return s ? s : ""; }
inline char const* textOf(std::string const& s) { return s.c_str(); }

// T as the compiler names it, cut from the __PRETTY_FUNCTION__ of a template
// whose parameter is T: "... [with T = zek::Thread]" (g++) or
// "... [T = zek::Thread]" (clang) gives "zek::Thread"; the type ends at the
// closing bracket or at the ';' before a further parameter, template
// brackets counted.  A signature that names no T is answered whole.
ZEK_API std::string typeNameFromSignature(char const* prettyFunction);

}  // namespace detail
}  // namespace zek

#define ZEK_FUNC (::zek::detail::qualifiedName(__PRETTY_FUNCTION__))

#endif  // ZEK_BASE_SITE_H
