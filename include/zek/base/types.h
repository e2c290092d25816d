// zek/base/types.h - the few names every part of zek shares.
//
//   npos          all-ones value of the length type (unsigned long, 64-bit here);
//                 as a length it means "measure up to the first NUL", as a
//                 count it means "up to the end".
//   wstring       the library's wide string: 16-bit UTF-16 units (unsigned
//                 short).  std::wstring (32-bit wchar_t) is only used by the
//                 few overloads that name the platform's wide string.
//   noncopyable   base with protected construction and no copy operations.
//   true_type, false_type, null_type, empty_type
//                 empty tag types; null_type and empty_type are also the null
//                 and empty values the binary encoders write.
#ifndef ZEK_BASE_TYPES_H
#define ZEK_BASE_TYPES_H

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string>

#include "zek/base/export.h"

namespace zek {

typedef unsigned long ulong_t;
static const unsigned long npos = static_cast<unsigned long>(-1);

// Character traits for 16-bit units; std::char_traits<unsigned short> is not
// provided by the standard and libstdc++'s generic fallback is deprecated.
struct ZEK_API wchar16_traits {
  typedef unsigned short char_type;
  typedef unsigned int int_type;
  typedef std::streamoff off_type;
  typedef std::streampos pos_type;
  typedef std::mbstate_t state_type;

  static void assign(char_type& r, const char_type& a) noexcept { r = a; }
  static bool eq(char_type a, char_type b) noexcept { return a == b; }
  static bool lt(char_type a, char_type b) noexcept { return a < b; }
  static int compare(const char_type* a, const char_type* b, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
  }
  static std::size_t length(const char_type* s) noexcept {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
  }
  static const char_type* find(const char_type* s, std::size_t n, const char_type& c) noexcept {
    for (std::size_t i = 0; i < n; ++i)
      if (s[i] == c) return s + i;
    return nullptr;
  }
  static char_type* move(char_type* d, const char_type* s, std::size_t n) noexcept {
    if (n) std::memmove(d, s, n * sizeof(char_type));
    return d;
  }
  static char_type* copy(char_type* d, const char_type* s, std::size_t n) noexcept {
    if (n) std::memcpy(d, s, n * sizeof(char_type));
    return d;
  }
  static char_type* assign(char_type* d, std::size_t n, char_type c) noexcept {
    for (std::size_t i = 0; i < n; ++i) d[i] = c;
    return d;
  }
  static char_type to_char_type(int_type c) noexcept { return static_cast<char_type>(c); }
  static int_type to_int_type(char_type c) noexcept { return c; }
  static bool eq_int_type(int_type a, int_type b) noexcept { return a == b; }
  static int_type eof() noexcept { return static_cast<int_type>(-1); }
  static int_type not_eof(int_type c) noexcept { return c == eof() ? 0 : c; }
};

typedef std::basic_string<unsigned short, wchar16_traits> wstring;

class ZEK_API noncopyable {
 protected:
  noncopyable() = default;
  ~noncopyable() = default;

 public:
  noncopyable(const noncopyable&) = delete;
  noncopyable& operator=(const noncopyable&) = delete;
};

struct ZEK_API true_type {};
struct ZEK_API false_type {};
struct ZEK_API null_type {};
struct ZEK_API empty_type {};

}  // namespace zek

#endif  // ZEK_BASE_TYPES_H
