// zek/util/util_func.h - character functions, printable character names,
// environment and error-message helpers, and the standard streams.
//
// Classification and case mapping use the library's own tables equal to the
// "C" locale, so setlocale() never changes their results.  The wide forms
// classify UTF-16 units (a surrogate half is neither space nor printable).
#ifndef ZEK_UTIL_UTIL_FUNC_H
#define ZEK_UTIL_UTIL_FUNC_H

#include <iosfwd>

#include "zek/base/export.h"
#include "zek/string/string.h"

namespace zek {

ZEK_API bool CharIsSpace(char c);
ZEK_API bool CharIsPrint(char c);
ZEK_API bool CharIsCntrl(char c);
ZEK_API bool CharIsUpper(char c);
ZEK_API bool CharIsLower(char c);
ZEK_API bool CharIsAlpha(char c);
ZEK_API bool CharIsDigit(char c);
ZEK_API bool CharIsPunct(char c);
ZEK_API bool CharIsXdigit(char c);
ZEK_API bool CharIsAlnum(char c);
ZEK_API bool CharIsGraph(char c);
ZEK_API bool CharIsSpace(unsigned short c);
ZEK_API bool CharIsPrint(unsigned short c);
ZEK_API char CharToLower(char c);
ZEK_API char CharToUpper(char c);

// "0123456789ABCDEF"[n & 0xF].
ZEK_API char HexToChar(unsigned char n);
// 0-15 for a hex digit (either case), 255 for anything else.
ZEK_API unsigned char HexFromChar(char c);
// True when c is NUL or occurs in set before its NUL; false for a null set.
ZEK_API bool CharIn(char c, char const* set);

// Writes s, or "<null>" for a null s.
ZEK_API std::ostream& Print(std::ostream& os, char const* s);
// Writes c readably: printable as is, 127-255 as a backslash and octal code,
// below 32 by name ("<NUL>", "^A", "<HT>", "<ESC>", ...).
ZEK_API std::ostream& Print(std::ostream& os, char c);

// The variable's value; empty for a null name or an unset variable.
ZEK_API String getenv(char const* name);
// The calling thread's last error number (errno here).
ZEK_API int getLastErrno();
// "(" code ") " and the system's description of code.
ZEK_API String getLastErrorMsg(int code);
ZEK_API String getLastErrorMsg();

ZEK_API std::istream& std_in();
ZEK_API std::ostream& std_out();
ZEK_API std::ostream& std_err();
// The log stream: the standard error stream (the same as std_err()).
ZEK_API std::ostream& std_log();

}  // namespace zek

#endif  // ZEK_UTIL_UTIL_FUNC_H
