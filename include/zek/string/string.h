// zek/string/string.h - String, the library's owned 8-bit string.
//
// A std::string (publicly derived, no fields added) holding text in the
// library's narrow code page (936).  It adds null-tolerant construction,
// assignment and appending (a null pointer gives or leaves the string
// empty/unchanged), conversion from and to UTF-16 and UTF-8, and the istr
// ordering in its comparisons (unsigned bytes, then a proper prefix first).
// String::null() is one process-wide empty String, made on first use.
#ifndef ZEK_STRING_STRING_H
#define ZEK_STRING_STRING_H

#include <string>
#include <utility>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/codepage.h"
#include "zek/string/istr.h"
#include "zek/string/iwstr.h"

namespace zek {

class Bytes;

class ZEK_API String : public std::string {
 public:
  String() {}
  String(String const& s) = default;
  String(String&& s) noexcept = default;
  String(std::string const& s) : std::string(s) {}
  String(std::string&& s) noexcept : std::string(std::move(s)) {}
  // Up to the NUL; a null s gives an empty string.
  String(char const* s) : std::string(s ? s : "") {}
  String(unsigned char const* s) : String(reinterpret_cast<char const*>(s)) {}
  // The first n bytes of s (none for a null s).
  String(char const* s, unsigned int n) : std::string(s ? s : "", s ? n : 0u) {}
  String(unsigned char const* s, unsigned int n) : String(reinterpret_cast<char const*>(s), n) {}
  // The size bytes of the view.
  String(istr const& s)
      : std::string(s.empty() ? std::string() : std::string(s.data(), s.size())) {}
  // UTF-16 converted to the narrow code page.
  String(wstring const& w) { wstringToAnsi(iwstr(w), *this); }
  String(unsigned short const* w) { wstringToAnsi(iwstr(w), *this); }
  ~String() = default;

  String& operator=(String const& s) = default;
  String& operator=(String&& s) noexcept = default;
  String& operator=(std::string const& s) {
    std::string::operator=(s);
    return *this;
  }
  String& operator=(std::string&& s) noexcept {
    std::string::operator=(std::move(s));
    return *this;
  }
  // Clears for a null view, else takes its bytes.
  String& operator=(istr const& s);
  String& operator=(char const* s);
  String& operator=(unsigned char const* s) { return *this = reinterpret_cast<char const*>(s); }
  String& operator=(unsigned short const* w);
  String& operator=(wstring const& w);

  String& operator+=(String const& s) {
    append(s);
    return *this;
  }
  String& operator+=(std::string const& s) {
    append(s);
    return *this;
  }
  String& operator+=(char c) {
    push_back(c);
    return *this;
  }
  String& operator+=(unsigned char c) {
    push_back(static_cast<char>(c));
    return *this;
  }
  // No change for a null pointer (or a view with null data).
  String& operator+=(char const* s) {
    if (s) append(s);
    return *this;
  }
  String& operator+=(unsigned char const* s) { return *this += reinterpret_cast<char const*>(s); }
  String& operator+=(unsigned short const* w);
  String& operator+=(istr const& s) {
    if (!s.is_null()) append(s.data(), s.size());
    return *this;
  }
  String& operator+=(wstring const& w);

  void clear() { std::string::clear(); }
  char const* data() const { return c_str(); }
  using std::string::empty;
  using std::string::size;

  operator istr() const { return istr(c_str(), size()); }
  // The content converted from the narrow code page to UTF-16.
  operator wstring() const;

  // Removes c from both ends when size() >= 2 and both ends are c (one pair).
  String& trimLeftRight(char c);

  // this = the narrow form of the UTF-8 text.
  String& fromUtf8(istr const& s);
  String& utf8ToAnsi(istr const& s);
  // The UTF-8 form of the content, into a byte buffer.
  void toUtf8(Bytes& out) const;
  void ansiToUtf8(Bytes& out) const;

  // The shared empty String (made on first use, safe from any thread).
  static String const& null();

  // The istr ordering on both sides (a char const* side measured to its
  // NUL; a std::string side as its bytes).  Hidden friends: found only when one side is a String.
#define ZEK_STRING_CMP_(op)                                                                   \
  friend bool operator op(String const& a, String const& b) {                                 \
    return istr(a).compare(istr(b)) op 0;                                                     \
  }                                                                                           \
  friend bool operator op(String const& a, istr const& b) { return istr(a).compare(b) op 0; } \
  friend bool operator op(istr const& a, String const& b) { return a.compare(istr(b)) op 0; } \
  friend bool operator op(String const& a, char const* b) {                                   \
    return istr(a).compare(istr(b)) op 0;                                                     \
  }                                                                                           \
  friend bool operator op(char const* a, String const& b) {                                   \
    return istr(a).compare(istr(b)) op 0;                                                     \
  }                                                                                           \
  friend bool operator op(String const& a, std::string const& b) {                            \
    return istr(a).compare(istr(b)) op 0;                                                     \
  }                                                                                           \
  friend bool operator op(std::string const& a, String const& b) {                            \
    return istr(a).compare(istr(b)) op 0;                                                     \
  }
  ZEK_STRING_CMP_(==)
  ZEK_STRING_CMP_(!=)
  ZEK_STRING_CMP_(<)
  ZEK_STRING_CMP_(<=)
  ZEK_STRING_CMP_(>)
  ZEK_STRING_CMP_(>=)
#undef ZEK_STRING_CMP_
};

}  // namespace zek

#endif  // ZEK_STRING_STRING_H
