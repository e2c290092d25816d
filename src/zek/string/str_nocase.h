// str_nocase.h - the case-insensitive comparison kernels behind StrCmp and
// StrCmpUnsafe (private to the library's sources).
//
// The rule (the library's own ordering): bytes are compared after the C
// locale's upper-case mapping (only 'a'-'z' change); a NUL on either side
// ends the comparison with the raw byte difference.  Both kernels return
// that difference (any sign-carrying int), or 0.
//
// On x86_64 the kernels compare 64 bytes per step with AVX2 when the
// processor has it (chosen once, at load) and with SSE2 otherwise,
// folding both sides to upper case in registers; elsewhere eight bytes at a
// time.  Texts of up to 32 bytes stay in SSE2 code.
#ifndef ZEK_SRC_STRING_STR_NOCASE_H
#define ZEK_SRC_STRING_STR_NOCASE_H

namespace zek {
namespace detail {

// C strings: at most n bytes (npos: no bound), stopping at the first NUL.
// Never touches a page that the texts do not reach: wide loads run only
// while neither text is near the end of its page, and a load never goes
// past the end of the page holding the text's next byte.  Bytes after a
// text's NUL inside that page may be loaded but never decide the result
// (builds with the address or thread checker measure the texts first and
// read nothing after a NUL).
__attribute__((visibility("hidden"))) int noCaseCompareText(char const* a, char const* b,
                                                         unsigned long n);

// n bytes readable on both sides (the common length of two views): never
// reads outside [a, a + n) and [b, b + n).  A NUL inside still ends it.
__attribute__((visibility("hidden"))) int noCaseCompareBounded(char const* a, char const* b,
                                                            unsigned long n);

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_STRING_STR_NOCASE_H
