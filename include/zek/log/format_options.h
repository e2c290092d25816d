// zek/log/format_options.h - the replacement fields of zek::format and the
// ZEK_LOGF_* macros, read by one parser at compile time and at run time.
//
//   {}            the next argument        {0} {1} ...  an argument by number
//   {:opts}       the next one, with options  {1:opts}  a numbered one
//   {{  }}        one brace
//
//   opts = [[fill]align][sign][#][0][width][.precision][type]
//     fill       any character but '{' or '}' (UTF-8 allowed), with an align
//     align      <  left (text's default)   >  right (numbers' default)
//                ^  centred, the odd fill on the right
//     sign       +  for every number   -  for negatives only (default)
//                ' ' a blank before non-negative numbers
//     #          0x 0X 0b 0B 0 before x X b B o; a decimal point always for
//                floating-point numbers (g keeps its trailing zeros)
//     0          zeros after the sign and prefix up to the width (numbers;
//                ignored when an align is given)
//     width      the least number of characters (UTF-8 code points)
//     precision  digits after the point (e f), significant digits (g, or no
//                type), or the most characters a text keeps
//     type       integers: d x X o b B c     floating point: e E f F g G
//                text: s     pointers: p     bool and char: s c or an
//                integer type (their numeric value)
//
// Width and precision are at most kFmtMaxWidth.  Numbering and automatic
// fields are not mixed in one format.
//
// The parser is constexpr so that a literal format is checked against the
// argument types where it is written (the macros of zek/log/log_format.h);
// the formatter of the library uses the same functions, so the two never
// disagree on what a field means.
#ifndef ZEK_LOG_FORMAT_OPTIONS_H
#define ZEK_LOG_FORMAT_OPTIONS_H

#include <cstddef>

namespace zek {
namespace detail {

constexpr int kFmtMaxWidth = 4096;

// What a format argument is, as the formatter sees it.
enum class FmtKind : int { Signed, Unsigned, Float, Bool, Char, Text, Pointer, Stream };

struct FmtOptions {
  char fill[4] = {' ', 0, 0, 0};
  unsigned char fillLen = 1;
  char align = 0;  // 0 (the kind's default), '<', '>' or '^'
  char sign = 0;   // 0, '+', '-' or ' '
  bool alt = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none
  char type = 0;       // 0: the kind's default
};

enum class FmtError : unsigned char {
  None,
  LoneBrace,     // a '{' or '}' outside a field
  BadField,      // a field that does not parse
  UnknownType,   // a type character outside the list above
  TypeMismatch,  // a type or option the argument's kind does not take
  Missing,       // a field without its argument
  Unused,        // an argument without a field
  Mixed,         // numbered and automatic fields in one format
};

// One field, read from just after its '{'.
struct FmtField {
  FmtError error = FmtError::None;
  int index = -1;  // -1: automatic
  FmtOptions opts;
  char const* end = nullptr;  // just after the field's '}' (parsed fields)
};

constexpr bool fmtDigit(char c) { return c >= '0' && c <= '9'; }

// Whether "{" followed by c can begin a field (otherwise, in a run-time
// format, the brace stands for itself).
constexpr bool fmtFieldStart(char c) { return c == '}' || c == ':' || fmtDigit(c); }

// Reads a decimal number of at most kFmtMaxWidth; null when it is larger.
constexpr char const* fmtNumber(char const* p, int& v) {
  v = 0;
  while (fmtDigit(*p)) {
    v = v * 10 + (*p - '0');
    if (v > kFmtMaxWidth) return nullptr;
    ++p;
  }
  return p;
}

constexpr bool fmtAlign(char c) { return c == '<' || c == '>' || c == '^'; }

constexpr bool fmtKnownType(char c) {
  switch (c) {
    case 'd':
    case 'x':
    case 'X':
    case 'o':
    case 'b':
    case 'B':
    case 'c':
    case 's':
    case 'p':
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
      return true;
    default:
      return false;
  }
}

// The bytes of the UTF-8 character at p (1 for a byte that does not begin
// one, or a truncated one).
constexpr int fmtCharLen(char const* p) {
  unsigned char const c = static_cast<unsigned char>(*p);
  int const n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
  for (int i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
  return n;
}

// Reads "[index][:opts]}" at p (just after a '{' that fmtFieldStart took)
// into f, which starts as a default FmtField.  (In place: the formatter's
// field is not copied, which costs more than the parse.)
constexpr void fmtParseFieldInto(char const* p, FmtField& f) {
  if (fmtDigit(*p)) {
    p = fmtNumber(p, f.index);
    if (!p) return void(f.error = FmtError::BadField);
  }
  if (*p == ':') {
    ++p;
    FmtOptions& s = f.opts;
    int const n = *p ? fmtCharLen(p) : 1;
    if (*p && *p != '{' && *p != '}' && fmtAlign(p[n])) {
      for (int i = 0; i < n; ++i) s.fill[i] = p[i];
      s.fillLen = static_cast<unsigned char>(n);
      s.align = p[n];
      p += n + 1;
    } else if (fmtAlign(*p)) {
      s.align = *p++;
    }
    if (*p == '+' || *p == '-' || *p == ' ') s.sign = *p++;
    if (*p == '#') s.alt = true, ++p;
    if (*p == '0') s.zero = true, ++p;
    p = fmtNumber(p, s.width);
    if (!p) return void(f.error = FmtError::BadField);
    if (*p == '.') {
      if (!fmtDigit(p[1])) return void(f.error = FmtError::BadField);
      p = fmtNumber(p + 1, s.precision);
      if (!p) return void(f.error = FmtError::BadField);
    }
    if (*p != '}' && *p != '{' && *p != 0 && p[1] == '}') {
      if (!fmtKnownType(*p)) return void(f.error = FmtError::UnknownType);
      s.type = *p++;
    }
  }
  if (*p != '}') return void(f.error = FmtError::BadField);
  f.end = p + 1;
}

constexpr FmtField fmtParseField(char const* p) {
  FmtField f;
  fmtParseFieldInto(p, f);
  return f;
}

constexpr bool fmtIntegerType(char t) {
  return t == 'd' || t == 'x' || t == 'X' || t == 'o' || t == 'b' || t == 'B';
}

// Whether the field's options fit an argument of kind k.
constexpr bool fmtFits(FmtOptions const& s, FmtKind k) {
  char const t = s.type;
  bool numeric = false;
  switch (k) {
    case FmtKind::Signed:
    case FmtKind::Unsigned:
      if (!(t == 0 || fmtIntegerType(t) || t == 'c')) return false;
      if (s.precision >= 0) return false;
      numeric = t != 'c';
      break;
    case FmtKind::Float:
      if (!(t == 0 || t == 'e' || t == 'E' || t == 'f' || t == 'F' || t == 'g' || t == 'G'))
        return false;
      numeric = true;
      break;
    case FmtKind::Bool:
    case FmtKind::Char:
      if (!(t == 0 || t == 's' || t == 'c' || fmtIntegerType(t))) return false;
      if (t == 's' && k == FmtKind::Char) return false;
      if (t == 'c' && k == FmtKind::Bool) return false;
      if (s.precision >= 0) return false;
      numeric = fmtIntegerType(t);
      break;
    case FmtKind::Text:
    case FmtKind::Stream:
      if (!(t == 0 || t == 's')) return false;
      break;
    case FmtKind::Pointer:
      if (!(t == 0 || t == 'p') || s.precision >= 0) return false;
      break;
  }
  return numeric || (!s.sign && !s.alt && !s.zero);
}

// The first mistake of a literal format for arguments of the given kinds
// (FmtError::None when it has none).
constexpr FmtError fmtCheck(char const* p, FmtKind const* kinds, std::size_t n) {
  bool used[64] = {};
  std::size_t next = 0;
  bool numbered = false, automatic = false;
  while (*p) {
    if (*p == '}') {
      if (p[1] != '}') return FmtError::LoneBrace;
      p += 2;
      continue;
    }
    if (*p != '{') {
      ++p;
      continue;
    }
    if (p[1] == '{') {
      p += 2;
      continue;
    }
    if (!fmtFieldStart(p[1])) return FmtError::LoneBrace;
    FmtField const f = fmtParseField(p + 1);
    if (f.error != FmtError::None) return f.error;
    std::size_t i = 0;
    if (f.index < 0) {
      automatic = true;
      i = next++;
    } else {
      numbered = true;
      i = static_cast<std::size_t>(f.index);
    }
    if (numbered && automatic) return FmtError::Mixed;
    if (i >= n) return FmtError::Missing;
    if (!fmtFits(f.opts, kinds[i])) return FmtError::TypeMismatch;
    if (i < 64) used[i] = true;
    p = f.end;
  }
  for (std::size_t i = 0; i < n && i < 64; ++i)
    if (!used[i]) return FmtError::Unused;
  return FmtError::None;
}

}  // namespace detail
}  // namespace zek

#endif  // ZEK_LOG_FORMAT_OPTIONS_H
