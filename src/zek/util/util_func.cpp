// Character functions, printable names, environment, error texts and the
// standard streams.
#include "zek/util/util_func.h"

#include <iostream>

#include "../base/hex_digits.h"
#include "../os/codepage_wctype.h"
#include "../os/env_posix.h"
#include "../os/errno_posix.h"
#include "../string/ctype_c.h"

namespace zek {
namespace {

// Character classes and case changes are looked up by byte value, and u8() comes first because a
// plain char may be signed: the byte 0xC8 would otherwise arrive as -56. Print() builds on these
// tests to make any byte readable, and the error texts are put together from errno and socket
// lookups. The stream functions return the standard C++ streams by reference.
inline unsigned char u8(char c) { return static_cast<unsigned char>(c); }

// Names of the control bytes 0-31.
char const* const kControlNames[32] = {
    "<NUL>", "^A",   "^B",   "^C", "^D", "^E",    "^F",  "^G", "<BS>", "<HT>", "<LF>",
    "<VT>",  "<FF>", "<CR>", "^N", "^O", "^P",    "^Q",  "^R", "^S",   "^T",   "^U",
    "^V",    "^W",   "^X",   "^Y", "^Z", "<ESC>", "^\\", "^]", "^^",   "^_"};

}  // namespace

bool CharIsSpace(char c) { return ctype_c::is(u8(c), ctype_c::kSpace); }
bool CharIsPrint(char c) { return ctype_c::is(u8(c), ctype_c::kPrint); }
bool CharIsCntrl(char c) { return ctype_c::is(u8(c), ctype_c::kCntrl); }
bool CharIsUpper(char c) { return ctype_c::is(u8(c), ctype_c::kUpper); }
bool CharIsLower(char c) { return ctype_c::is(u8(c), ctype_c::kLower); }
bool CharIsAlpha(char c) { return ctype_c::is(u8(c), ctype_c::kUpper | ctype_c::kLower); }
bool CharIsDigit(char c) { return ctype_c::is(u8(c), ctype_c::kDigit); }
bool CharIsPunct(char c) { return ctype_c::is(u8(c), ctype_c::kPunct); }
bool CharIsXdigit(char c) { return ctype_c::is(u8(c), ctype_c::kXdigit); }
bool CharIsAlnum(char c) {
  return ctype_c::is(u8(c), ctype_c::kUpper | ctype_c::kLower | ctype_c::kDigit);
}
bool CharIsGraph(char c) { return CharIsPrint(c) && c != ' '; }
bool CharIsSpace(unsigned short c) { return os::wideIsSpace(c); }
bool CharIsPrint(unsigned short c) { return os::wideIsPrint(c); }
char CharToLower(char c) { return static_cast<char>(ctype_c::toLower(u8(c))); }
char CharToUpper(char c) { return static_cast<char>(ctype_c::toUpper(u8(c))); }

char HexToChar(unsigned char n) { return detail::hexDigit(n); }

// Both cases of letter are accepted, so 'b' and 'B' give 11. Anything else gives 255, which lies
// outside 0-15, and callers have to test for it before using the result as a digit.
unsigned char HexFromChar(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  return 255;
}

bool CharIn(char c, char const* set) {
  if (!set) return false;
  // The terminating zero counts as a member of every non-null set, as with strchr.
  if (c == '\0') return true;
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

std::ostream& Print(std::ostream& os, char const* s) { return os << (s ? s : "<null>"); }

std::ostream& Print(std::ostream& os, char c) {
  unsigned char const b = u8(c);
  if (CharIsPrint(c)) return os.put(c);
  // The bound keeps the index inside the 32 names.
  if (b < 32) return os << kControlNames[b];
  // 127-255: a backslash and the code in octal.
  char buf[5];
  int n = 0;
  buf[n++] = '\\';
  // The code 200 gives 3, 1 and 0, written as \310. With the backslash that is four bytes and no
  // terminating zero, hence the write with a length.
  if (b >= 64) buf[n++] = static_cast<char>('0' + (b >> 6));
  buf[n++] = static_cast<char>('0' + ((b >> 3) & 7));
  buf[n++] = static_cast<char>('0' + (b & 7));
  return os.write(buf, n);
}

String getenv(char const* name) {
  String value;
  if (name) os::envGet(name, value);
  return value;
}

int getLastErrno() { return os::lastErrno(); }

String getLastErrorMsg(int code) {
  // The socket code "operation would block" of the home platform is the C
  // library's "try again".
  int const lookup = code == 10035 ? 11 : code;
  std::string text;
  // The socket texts are tried only when errno has no text for the code, and the general text only
  // when both fail.
  if (!os::errnoText(lookup, text) && !os::socketErrorText(lookup, text))
    text = os::unknownErrorText(code);
  String msg("(");
  // The number shown is the caller's, not the one looked up: 10035 prints as (10035) followed by
  // the text of 11.
  msg += std::to_string(code);
  msg += ") ";
  msg += text;
  return msg;
}

String getLastErrorMsg() { return getLastErrorMsg(getLastErrno()); }

std::istream& std_in() { return std::cin; }
std::ostream& std_out() { return std::cout; }
std::ostream& std_err() { return std::cerr; }
// This is cerr and not clog, so log output is flushed after each write.
std::ostream& std_log() { return std::cerr; }

}  // namespace zek
