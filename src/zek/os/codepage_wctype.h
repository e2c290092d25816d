// zek/os/codepage_wctype.h - wide-character classification of UTF-16 units
// that does not depend on the program's global locale.
//
// Printability comes from the platform's Unicode tables of the "C.UTF-8"
// locale (looked up through its own locale object, never the global one);
// white space is the fixed set the platform's iswspace reports for Unicode.
// A surrogate half is neither printable nor space.  Thread-safe.
#ifndef ZEK_OS_CODEPAGE_WCTYPE_H
#define ZEK_OS_CODEPAGE_WCTYPE_H

namespace zek {
namespace os {

bool wideIsSpace(unsigned short c);
bool wideIsPrint(unsigned short c);

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_CODEPAGE_WCTYPE_H
