// zek/util/unicode.h - UTF-8 <-> UTF-16 conversion.
//
// The pointer-range converters follow the Unicode reference converter's
// rules: surrogate pairs are combined and split, a code point takes at most
// four UTF-8 bytes, and unpaired surrogates are refused (strictConversion)
// or passed through / replaced by U+FFFD (lenientConversion).  They never
// read or write outside [source, sourceEnd) and [target, targetEnd); both
// positions are advanced to where the conversion stopped, and on an error the
// source position points at the first unit not converted.
//
// The string-level functions (wstringToString, stringToWstring, ...) convert
// leniently and throw zek::UTFConversionException carrying the result when
// the text cannot be converted.  Thread-safe; no shared state.
//
// Code: src/zek/util/Unicode.cpp.
#ifndef ZEK_UTIL_UNICODE_H
#define ZEK_UTIL_UNICODE_H

#include <string>

#include "zek/base/exception.h"
#include "zek/base/export.h"
#include "zek/base/types.h"

namespace zek {

enum ConversionFlags { strictConversion = 0, lenientConversion = 1 };

// UTF-16 units -> UTF-8 bytes.
ZEK_API ConversionResult convertUTFWstringToUTF8(unsigned short const*& sourceStart,
                                                 unsigned short const* sourceEnd,
                                                 unsigned char*& targetStart,
                                                 unsigned char* targetEnd, ConversionFlags flags);
// UTF-8 bytes -> UTF-16 units.
ZEK_API ConversionResult convertUTF8ToUTFWstring(unsigned char const*& sourceStart,
                                                 unsigned char const* sourceEnd,
                                                 unsigned short*& targetStart,
                                                 unsigned short* targetEnd, ConversionFlags flags);
// UTF-8 bytes -> out.  On success out receives the units (by swap); on
// failure out is unchanged.  sourceStart is advanced as above.
ZEK_API ConversionResult convertUTF8ToUTFWstring(unsigned char const*& sourceStart,
                                                 unsigned char const* sourceEnd, wstring& out,
                                                 ConversionFlags flags);

// True when [begin, end) is empty or holds only legal UTF-8 sequences.
ZEK_API bool isLegalUTF8Sequence(unsigned char const* begin, unsigned char const* end);

// UTF-16 -> UTF-8, lenient; throws UTFConversionException on failure.
ZEK_API std::string wstringToString(wstring const& w);
// The platform's wide string (UTF-32 code points here) -> UTF-8, lenient;
// code points above U+FFFF are written as one four-byte sequence.
ZEK_API std::string wstringToString(std::wstring const& w);
// UTF-8 -> UTF-16, lenient; throws UTFConversionException on failure.
ZEK_API wstring stringToWstring(std::string const& s);
// UTF-8 -> the platform's wide string: stringToWstring, with each surrogate
// pair joined into one wchar_t code point (wchar_t is 32 bits here).
ZEK_API std::wstring stringToNativeWstring(std::string const& s);

namespace detail {

// Replacing decoders used by the code-page conversions: they never fail.
// An illegal or truncated UTF-8 sequence becomes one U+FFFD per bad byte
// (a truncated tail: one U+FFFD); an unpaired surrogate is written as the
// UTF-8 form of U+FFFD.  Return the units / bytes written; the target must
// hold n units (UTF-8 -> UTF-16) or 3 * n bytes (UTF-16 -> UTF-8).
unsigned long utf8ToUtf16Replacing(unsigned char const* in, unsigned long n, unsigned short* out);
unsigned long utf16ToUtf8Replacing(unsigned short const* in, unsigned long n, unsigned char* out);

}  // namespace detail
}  // namespace zek

#endif  // ZEK_UTIL_UNICODE_H
