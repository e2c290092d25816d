// zek/string/istr.h - istr, a read-only view of 8-bit text.
//
// Two machine words (size, data), passed by value, never owning or freeing
// memory.  The bytes need not be NUL-terminated: c_str() is a C string only
// when the creator made it one.  The null view has null data and size 0; a
// view is empty when its data is null or its size is 0.
//
// Ordering (compare and the relational operators): the bytes as unsigned
// values, then a proper prefix first.  Windows (substr, leftstr, rightstr)
// are clamped to the view; removeLeft/removeRight require n <= size().
#ifndef ZEK_STRING_ISTR_H
#define ZEK_STRING_ISTR_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/str_func.h"

// On x86_64 the case-insensitive StrCmp of two views of one length from 8 to
// 32 bytes that n does not cut (keys, names) is compiled into the caller
// (below): a short comparison costs less than the call around it.  Every
// other one, and a call through the function's address, goes to the
// library's entry, which gives the same results.  The inline definition is
// GNU "extern inline", never emitted: the library's symbol stays the one
// function of that name.
#if defined(__x86_64__) && defined(__SSE2__) && !defined(ZEK_STRCMP_VIEW_EXTERN)
#define ZEK_STRCMP_VIEW_INLINE 1
#include <emmintrin.h>
#endif

namespace zek {

class ZEK_API istr {
 public:
  typedef char value_type;
  typedef char const* const_iterator;
  typedef char const* iterator;

  istr() : size_(0), data_(nullptr) {}
  istr(std::nullptr_t) : size_(0), data_(nullptr) {}
  // size = n, or the measured length when n is npos (0 for a null p).
  istr(char const* p, unsigned long n = npos) : size_(StrLen(p, n)), data_(p) {}
  istr(unsigned char const* p, unsigned long n = npos)
      : istr(reinterpret_cast<char const*>(p), n) {}
  // Prefix view of s: min(s.size(), n) bytes.
  istr(istr s, unsigned long n) : size_(n < s.size_ ? n : s.size_), data_(s.data_) {}
  // View of s's characters; valid while s is unchanged.
  istr(std::string const& s) : size_(s.size()), data_(s.data()) {}
  // View of v's characters; a default view gives the null view.
  istr(std::string_view v) : size_(v.size()), data_(v.data()) {}
  istr(istr const&) = default;
  istr& operator=(istr const&) = default;

  unsigned long size() const { return size_; }
  char const* data() const { return data_; }
  char const* c_str() const { return data_; }
  char const* begin() const { return data_; }
  char const* end() const { return data_ + size_; }
  // Byte i, unchecked.
  char operator[](unsigned long i) const { return data_[i]; }

  bool empty() const { return data_ == nullptr || size_ == 0; }
  bool is_null() const { return data_ == nullptr; }

  // MemCmp over the common length, then the shorter view first: -1, 0, +1.
  int compare(istr const& o) const;

  // (data + p, min(size - p, n)) with p = min(pos, size).
  istr substr(unsigned long pos, unsigned long n = npos) const {
    unsigned long p = pos < size_ ? pos : size_;
    unsigned long r = size_ - p;
    return istr(data_ ? data_ + p : nullptr, n < r ? n : r, raw_tag());
  }
  istr leftstr(unsigned long n) const { return istr(data_, n < size_ ? n : size_, raw_tag()); }
  // The last n bytes; the whole view when n >= size (npos included).
  istr rightstr(unsigned long n) const {
    unsigned long start = n < size_ ? size_ - n : 0;
    unsigned long r = size_ - start;
    return istr(data_ ? data_ + start : nullptr, n < r ? n : r, raw_tag());
  }
  // Require n <= size().
  istr removeLeft(unsigned long n) const { return istr(data_ + n, size_ - n, raw_tag()); }
  istr removeRight(unsigned long n) const { return istr(data_, size_ - n, raw_tag()); }
  // The same with n = s.size(); the content of s is not compared.
  istr removeLeft(istr const& s) const { return removeLeft(s.size_); }
  istr removeRight(istr const& s) const { return removeRight(s.size_); }

  // True when the view starts / ends with the bytes of s; an empty s matches.
  bool beginWith(istr const& s) const;
  bool endWith(istr const& s) const;

  // The view without its leading whitespace (C locale); the null view stays
  // null.  Never reads past the view.
  istr trimLeft() const;

  operator std::string() const { return empty() ? std::string() : std::string(data_, size_); }

  // Writes size, ", " and the bytes of the view.
  void dump(std::ostream& os) const;

  friend bool operator==(istr const& a, istr const& b) { return a.compare(b) == 0; }
  friend bool operator!=(istr const& a, istr const& b) { return a.compare(b) != 0; }
  friend bool operator<(istr const& a, istr const& b) { return a.compare(b) < 0; }
  friend bool operator<=(istr const& a, istr const& b) { return a.compare(b) <= 0; }
  friend bool operator>(istr const& a, istr const& b) { return a.compare(b) > 0; }
  friend bool operator>=(istr const& a, istr const& b) { return a.compare(b) >= 0; }

 private:
  struct raw_tag {};
  istr(char const* p, unsigned long n, raw_tag) : size_(n), data_(p) {}

  unsigned long size_;
  char const* data_;
};

// Writes the bytes of a non-empty view, then flushes the stream.
ZEK_API std::ostream& operator<<(std::ostream& os, istr const& s);

#if defined(ZEK_STRCMP_VIEW_INLINE)

namespace detail {
namespace nocase_inline {

// The mask of the bytes of x and y (16 of them) that end a case-insensitive
// comparison: bit i is set where the C-locale upper cases of byte i differ
// or byte i of x is NUL (then that of y is NUL too, or they differ).  The
// bytes are the same after folding when x ^ y is 0, or is the case bit 0x20
// and x | 0x20 is a letter: v = (x | 0x20) + 0x1F, taken as a signed byte,
// is below -102 exactly for 'a'-'z'.
inline unsigned stops(__m128i x, __m128i y) {
  __m128i const caseBit = _mm_set1_epi8(0x20);
  __m128i const letter = _mm_cmpgt_epi8(
      _mm_set1_epi8(-102), _mm_add_epi8(_mm_or_si128(x, caseBit), _mm_set1_epi8(0x1F)));
  __m128i const d = _mm_andnot_si128(_mm_and_si128(letter, caseBit), _mm_xor_si128(x, y));
  __m128i const go = _mm_min_epu8(_mm_cmpeq_epi8(d, _mm_setzero_si128()), x);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(go, _mm_setzero_si128())));
}

inline unsigned stops16(char const* a, char const* b) {
  return stops(_mm_loadu_si128(reinterpret_cast<__m128i const*>(a)),
               _mm_loadu_si128(reinterpret_cast<__m128i const*>(b)));
}

// Eight bytes (the upper half of the registers is zero and stops: masked).
inline unsigned stops8(char const* a, char const* b) {
  return stops(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(a)),
               _mm_loadl_epi64(reinterpret_cast<__m128i const*>(b))) &
         0xFFu;
}

inline unsigned upper(unsigned c) { return c - 'a' < 26u ? c - 32u : c; }

// Two texts of n bytes, 8 <= n <= 32: two steps at most, the second ending
// at n, so nothing outside the views is loaded.  The result is the library's:
// the raw difference at the first NUL, else that of the upper cases of the
// first byte that differs after folding, else 0.
inline int compare(char const* a, char const* b, unsigned long n) {
  unsigned m;
  if (n >= 16) {
    m = stops16(a, b);
    if (__builtin_expect(m == 0, 1)) {
      if (n == 16) return 0;
      m = stops16(a + (n - 16), b + (n - 16)) << (n - 16);
      if (__builtin_expect(m == 0, 1)) return 0;
    }
  } else {
    m = stops8(a, b);
    if (__builtin_expect(m == 0, 1)) {
      if (n == 8) return 0;
      m = stops8(a + (n - 8), b + (n - 8)) << (n - 8);
      if (__builtin_expect(m == 0, 1)) return 0;
    }
  }
  unsigned const j = static_cast<unsigned>(__builtin_ctz(m));
  unsigned const ca = static_cast<unsigned char>(a[j]), cb = static_cast<unsigned char>(b[j]);
  if (ca == 0 || cb == 0) return int(ca) - int(cb);
  return int(upper(ca)) - int(upper(cb));
}

}  // namespace nocase_inline

// The library's entry of StrCmp on views, named by its symbol: the inline
// definition below calls it for the cases it leaves (a function always
// inlined cannot call itself by name).
ZEK_API int strCmpViewEntry(istr const& a, istr const& b, unsigned long n,
                            bool noCase) __asm__("_ZN3zek6StrCmpERKNS_4istrES2_mb");

}  // namespace detail

// StrCmp on views (declared in zek/string/str_func.h), inlined in every
// build, unoptimised ones too, so that the tests of any build run it.  A
// view of 8 bytes or more has data.
extern inline __attribute__((gnu_inline, always_inline)) int StrCmp(istr const& a, istr const& b,
                                                                    unsigned long n, bool noCase) {
  unsigned long const la = a.size();
  if (__builtin_expect(noCase && la == b.size() && la - 8 <= 24 && n >= la, 1))
    return detail::nocase_inline::compare(a.data(), b.data(), la);
  return detail::strCmpViewEntry(a, b, n, noCase);
}

#endif  // ZEK_STRCMP_VIEW_INLINE

}  // namespace zek

#endif  // ZEK_STRING_ISTR_H
