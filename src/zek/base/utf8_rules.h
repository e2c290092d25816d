// zek/base/utf8_rules.h - the library's UTF-8 legality rules (private).
//
// The replacing UTF-8 decoder (zek/util/unicode.h) and the one-pass UTF-8 ->
// code page 936 converter (src/zek/string/codepage_cp936.cpp) must refuse exactly
// the same bytes, so both take the rules from here.
#ifndef ZEK_SRC_BASE_UTF8_RULES_H
#define ZEK_SRC_BASE_UTF8_RULES_H

namespace zek {
namespace detail {

// Number of continuation bytes announced by a lead byte (the reference
// converter's table: 5- and 6-byte forms are announced and then refused).
inline unsigned utf8TrailingBytes(unsigned char c) {
  if (c < 0xC0) return 0;
  if (c < 0xE0) return 1;
  if (c < 0xF0) return 2;
  if (c < 0xF8) return 3;
  if (c < 0xFC) return 4;
  return 5;
}

// The reference legality rule for one sequence of length len (1..6) at s:
// the continuation bytes are 0x80-0xBF, the second byte's range depends on
// the lead (no overlong forms, no surrogates, nothing above U+10FFFF), lone
// continuation bytes and the leads 0xC0, 0xC1 and above 0xF4 are illegal.
inline bool utf8LegalSequence(unsigned char const* s, unsigned len) {
  if (len < 1 || len > 4) return false;
  unsigned char const lead = s[0];
  if (len == 1) return lead < 0x80;
  if (lead < 0xC2 || lead > 0xF4) return false;
  for (unsigned i = 2; i < len; ++i)
    if (s[i] < 0x80 || s[i] > 0xBF) return false;
  unsigned char const b = s[1];
  // The second byte is a continuation byte for every lead.  (The published
  // reference rule forgets the lower bound after 0xED and 0xF4 and so takes
  // "ED 24 80" for a character; that is ill-formed and refused here.)
  if (b < 0x80 || b > 0xBF) return false;
  switch (lead) {
    case 0xE0:
      return b >= 0xA0;
    case 0xED:
      return b <= 0x9F;
    case 0xF0:
      return b >= 0x90;
    case 0xF4:
      return b <= 0x8F;
    default:
      return true;
  }
}

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_BASE_UTF8_RULES_H
