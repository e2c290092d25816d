// zek/util/base64.h - Base64, the standard alphabet of RFC 4648 ("A"-"Z",
// "a"-"z", "0"-"9", "+", "/", padding "=").
//
// encode: three bytes give four characters, a short last group is padded
// with "="; the text is cut into lines of 76 characters joined by CR LF while
// more than 76 characters remain (never a break at the end).
//
// decode is lenient and never fails: every character outside the alphabet
// and "=" is dropped (line breaks and blanks disappear), the rest is taken
// four characters at a time with a short last group completed with "A"
// (zero bits), and "=" in the third or fourth place of a group ends it.  So
// well-formed padded text decodes exactly, and text whose length is not a
// multiple of four gives trailing zero bytes for the missing positions.
//
// No state; safe from any thread.
#ifndef ZEK_UTIL_BASE64_H
#define ZEK_UTIL_BASE64_H

#include <vector>

#include "zek/base/export.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class Bytes;

class ZEK_API Base64 {
 public:
  // Replaces out by the text of in; an empty in leaves out as it was.
  static void encode(std::vector<unsigned char> const& in, String& out);
  static void encode(istr in, String& out);
  // Replaces out by the decoded bytes; when in holds no alphabet or padding
  // character at all, out is left as it was.
  static void decode(istr in, std::vector<unsigned char>& out);
  // The same into a Bytes, which is always replaced (empty when nothing
  // decodes).
  static void decode(istr in, Bytes& out);
  // True for the alphabet and "=".
  static bool isBase64(char c);

  // The encoded length of n bytes, line breaks included.
  static unsigned long encodedSize(unsigned long n);

 private:
  // The alphabet character of a 6-bit value (the low six bits of v).
  static char encode(unsigned char v);
  // The 6-bit value of an alphabet character; 63 for every character outside
  // "A"-"Z", "a"-"z", "0"-"9" and "+" ("/" and "=" included).
  static unsigned char decode(char c);
  // Decodes into out, which has room for three bytes per started group of
  // four input characters; returns the count.
  static unsigned long decodeInto(unsigned char const* in, unsigned long n, unsigned char* out);
  static void encodeInto(unsigned char const* in, unsigned long n, char* out);
};

}  // namespace zek

#endif  // ZEK_UTIL_BASE64_H
