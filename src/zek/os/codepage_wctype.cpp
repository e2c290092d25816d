// Wide-character classification through a locale object of our own.
#include "codepage_wctype.h"

#include <locale.h>
#include <wctype.h>

namespace zek {
namespace os {
namespace {

// The "C.UTF-8" locale, made once and kept for the life of the process (it is
// never installed as the global or a thread's locale).
locale_t unicodeLocale() {
  static locale_t const loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0))
      l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

inline bool isSurrogate(unsigned short c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

bool wideIsSpace(unsigned short c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x1680:
    case 0x2000:
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x2028:
    case 0x2029:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return false;
  }
}

bool wideIsPrint(unsigned short c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  if (isSurrogate(c) || c < 0xA0) return false;
  locale_t loc = unicodeLocale();
  if (loc == static_cast<locale_t>(0)) return c != 0xFFFE && c != 0xFFFF;
  return iswprint_l(static_cast<wint_t>(c), loc) != 0;
}

}  // namespace os
}  // namespace zek
