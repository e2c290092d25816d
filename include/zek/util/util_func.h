// zek/util/util_func.h - character functions, printable character names,
// environment and error-message helpers, and the standard streams.
//
// Classification and case mapping use the library's own tables equal to the
// "C" locale, so setlocale() never changes their results.  The wide forms
// classify UTF-16 units (a surrogate half is neither space nor printable).
#ifndef ZEK_UTIL_UTIL_FUNC_H
#define ZEK_UTIL_UTIL_FUNC_H

#include <iosfwd>

#include "zek/string/string.h"

namespace zek {

bool CharIsSpace(char c);
bool CharIsPrint(char c);
bool CharIsCntrl(char c);
bool CharIsUpper(char c);
bool CharIsLower(char c);
bool CharIsAlpha(char c);
bool CharIsDigit(char c);
bool CharIsPunct(char c);
bool CharIsXdigit(char c);
bool CharIsAlnum(char c);
bool CharIsGraph(char c);
bool CharIsSpace(unsigned short c);
bool CharIsPrint(unsigned short c);
char CharToLower(char c);
char CharToUpper(char c);

// "0123456789ABCDEF"[n & 0xF].
char HexToChar(unsigned char n);
// 0-15 for a hex digit (either case), 255 for anything else.
unsigned char HexFromChar(char c);
// True when c is NUL or occurs in set before its NUL; false for a null set.
bool CharIn(char c, char const* set);

// Writes s, or "<null>" for a null s.
std::ostream& Print(std::ostream& os, char const* s);
// Writes c readably: printable as is, 127-255 as a backslash and octal code,
// below 32 by name ("<NUL>", "^A", "<HT>", "<ESC>", ...).
std::ostream& Print(std::ostream& os, char c);

// The variable's value; empty for a null name or an unset variable.
String getenv(char const* name);
// The calling thread's last error number (errno here).
int getLastErrno();
// "(" code ") " and the system's description of code.
String getLastErrorMsg(int code);
String getLastErrorMsg();

std::istream& std_in();
std::ostream& std_out();
std::ostream& std_err();
// The log stream: the standard error stream (the same as std_err()).
std::ostream& std_log();

}  // namespace zek

#endif  // ZEK_UTIL_UTIL_FUNC_H
