// String: the members that convert or are not inline.
#include "zek/string/string.h"

#include "zek/base/bytes.h"
#include "zek/string/codepage.h"

namespace zek {

// Gives the assignments, conversions and appends of a string built on std::string. Narrow input
// goes straight to the base class, while wide and UTF-8 input passes through the code page
// converters. A null source clears the string on assignment and adds nothing on append.
String& String::operator=(istr const& s) {
  if (s.is_null()) {
    std::string::clear();
  } else {
    std::string::assign(s.data(), s.size());  // safe also for a view of *this
  }
  return *this;
}

String& String::operator=(char const* s) {
  if (!s) {
    std::string::clear();
  } else {
    std::string::assign(s);
  }
  return *this;
}

String& String::operator=(unsigned short const* w) {
  if (!w) {
    std::string::clear();
  } else {
    wstringToAnsi(iwstr(w), *this);
  }
  return *this;
}

String& String::operator=(wstring const& w) {
  wstringToAnsi(iwstr(w), *this);
  return *this;
}

String& String::operator+=(unsigned short const* w) {
  if (w) {
    // Converted into a separate string first, so the converter is never handed the text already
    // held here.
    String narrow;
    wstringToAnsi(iwstr(w), narrow);
    append(narrow);
  }
  return *this;
}

String& String::operator+=(wstring const& w) {
  String narrow;
  wstringToAnsi(iwstr(w), narrow);
  append(narrow);
  return *this;
}

String::operator wstring() const {
  wstring w;
  ansiToWstring(istr(*this), w);
  return w;
}

// Removes one c from each end, and only when both ends have it: with a quote as c, "ab" in quotes
// becomes ab. The size test keeps a lone quote, which would otherwise count as both ends.
String& String::trimLeftRight(char c) {
  if (size() >= 2 && front() == c && back() == c) {
    pop_back();
    erase(0, 1);
  }
  return *this;
}

String& String::fromUtf8(istr const& s) {
  zek::utf8ToAnsi(s, *this);
  return *this;
}

String& String::utf8ToAnsi(istr const& s) {
  zek::utf8ToAnsi(s, *this);
  return *this;
}

void String::toUtf8(Bytes& out) const { zek::ansiToUtf8(istr(*this), out); }

void String::ansiToUtf8(Bytes& out) const { zek::ansiToUtf8(istr(*this), out); }

String const& String::null() {
  // Made on the first call (thread-safe static initialisation) and destroyed
  // at process exit.
  static String const empty;
  return empty;
}

}  // namespace zek
