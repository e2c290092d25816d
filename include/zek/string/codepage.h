// zek/string/codepage.h - conversions between the library's narrow code page
// (code page 936, GBK), UTF-16 (zek::wstring, 16-bit units) and UTF-8.
//
// Each conversion first empties its output and does nothing more for a null
// or empty input.  Narrow and UTF-8 input goes through UTF-16; a conversion
// allocates at most two temporary buffers (none for short texts).  Nothing
// is reported for characters that cannot be converted: an undecodable byte
// sequence becomes U+FFFD on the way to UTF-16, and a unit without a code
// page 936 form becomes '?'.  A trailing NUL produced on the narrow side is
// dropped.  Code page 936 work uses the library's own tables, generated
// from glibc iconv (zek/string/codepage_cp936.h), so it gives what iconv gives.
// The code lives in src/zek/string/codepage.cpp and, for code page 936,
// src/zek/string/codepage_cp936.cpp.  Thread-safe.
#ifndef ZEK_STRING_CODEPAGE_H
#define ZEK_STRING_CODEPAGE_H

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/auto_ptr.h"
#include "zek/string/istr.h"
#include "zek/string/iwstr.h"

namespace zek {

class String;

// UTF-8 -> UTF-16 -> code page 936.
ZEK_API void utf8ToAnsi(istr const& in, String& out);
// UTF-8 -> UTF-16.
ZEK_API void utf8ToWstring(istr const& in, wstring& out);
// code page 936 -> UTF-16.
ZEK_API void ansiToWstring(istr const& in, wstring& out);
// UTF-16 -> code page 936.
ZEK_API void wstringToAnsi(iwstr const& in, String& out);
// UTF-16 -> UTF-8 (the reverse of utf8ToWstring, same rules).
ZEK_API void wstringToUtf8(iwstr const& in, String& out);
// code page 936 -> UTF-16 -> UTF-8.
ZEK_API void ansiToUtf8(istr const& in, String& out);

// A newly allocated, NUL-terminated copy; null in, null out.
ZEK_API AutoPtr<char> to_str(char const* s);
// The wide text converted to code page 936, newly allocated; null in, null out.
ZEK_API AutoPtr<char> to_str(unsigned short const* w);
// Code page 936 converted to UTF-16, newly allocated; null in, null out.
ZEK_API AutoPtr<unsigned short> to_wstr(char const* s);
// A newly allocated copy of the wide text; null in, null out.
ZEK_API AutoPtr<unsigned short> to_wstr(unsigned short const* w);

}  // namespace zek

#endif  // ZEK_STRING_CODEPAGE_H
