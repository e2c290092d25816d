// zek/string/codepage_cp936.h - code page 936 <-> UTF-16 and <-> UTF-8, with
// tables of the library's own.
//
// The tables (src/zek/string/codepage_cp936_table.cpp) are generated once from
// the platform's converter, glibc iconv with "CP936" and "UTF-16LE", by
// scripts/gen-cp936, and the conversions give exactly what that converter
// gives, read by the library's rules for what it refuses: an undecodable
// byte becomes U+FFFD and conversion goes on after that one byte; a pair
// cut by the end of the input becomes one U+FFFD and ends it; a unit
// without a code page 936 form becomes '?' (a surrogate pair counts as one
// '?', a high surrogate cut by the end ends it).  Runs of ASCII are copied
// 16 bytes / 8 units at a time.  They never read past the input nor write
// past the given capacity.  No state: safe on any thread.
//
// The library's conversions (zek/string/codepage.h) are built on these; they
// are exported for the tests and the fuzzer, which hold them to iconv and to
// the two-pass conversions.  A codec of the text layer: nothing here talks
// to the system.  The names keep the namespace zek::os they were first
// exported under, so that the library's symbols stay the same.
#ifndef ZEK_STRING_CODEPAGE_CP936_H
#define ZEK_STRING_CODEPAGE_CP936_H

#include "zek/base/export.h"

namespace zek {
namespace os {

// Converts n bytes of code page 936 into at most cap units; returns the units
// written.  cap >= n is always enough.
ZEK_API unsigned long cp936ToUtf16(char const* in, unsigned long n, unsigned short* out,
                                   unsigned long cap);
// Converts n UTF-16 units into at most cap bytes; returns the bytes written.
// cap >= 2 * n is always enough.
ZEK_API unsigned long utf16ToCp936(unsigned short const* in, unsigned long n, char* out,
                                   unsigned long cap);
// Converts n bytes of UTF-8 into at most cap bytes of code page 936; returns
// the bytes written.  The result is byte for byte that of the library's
// UTF-8 -> UTF-16 decoder (zek::utf8ToWstring: one U+FFFD per refused byte,
// one U+FFFD and the end for a sequence cut by the end) followed by
// utf16ToCp936 with the same cap, done in one pass.  cap >= 2 * n is always
// enough.
ZEK_API unsigned long utf8ToCp936(char const* in, unsigned long n, char* out, unsigned long cap);
// Converts n bytes of code page 936 into at most cap bytes of UTF-8, whole
// characters only; returns the bytes written.  With room the result is
// byte for byte that of cp936ToUtf16 followed by the library's UTF-16 ->
// UTF-8 encoder (zek::wstringToUtf8), done in one pass.  cap >= 3 * n is
// always enough.
ZEK_API unsigned long cp936ToUtf8(char const* in, unsigned long n, char* out, unsigned long cap);

}  // namespace os
}  // namespace zek

#endif  // ZEK_STRING_CODEPAGE_CP936_H
