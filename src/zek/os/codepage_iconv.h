// zek/os/codepage_iconv.h - the platform's code page 936 <-> UTF-16
// conversion (glibc iconv, "CP936" and "UTF-16LE").
//
// Each thread keeps its own pair of conversion descriptors, opened on its
// first conversion and closed when the thread ends, so a conversion never
// reopens them and threads never share iconv state.  The conversions never
// fail: an undecodable byte (sequence) becomes U+FFFD, a unit without a code
// page 936 form becomes '?'.  They never read past the input nor write past
// the given capacity.
#ifndef ZEK_OS_CODEPAGE_ICONV_H
#define ZEK_OS_CODEPAGE_ICONV_H

namespace zek {
namespace os {

// Converts n bytes of code page 936 into at most cap units; returns the units
// written.  cap >= n is always enough.
unsigned long cp936ToUtf16(char const* in, unsigned long n, unsigned short* out,
                           unsigned long cap);
// Converts n UTF-16 units into at most cap bytes; returns the bytes written.
// cap >= 2 * n is always enough.
unsigned long utf16ToCp936(unsigned short const* in, unsigned long n, char* out,
                           unsigned long cap);

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_CODEPAGE_ICONV_H
