// Conversions between code page 936, UTF-16 and UTF-8.
//
// Every narrow or UTF-8 input goes through UTF-16, except UTF-8 <-> code
// page 936, which is converted in one pass.  A conversion uses at most
// two temporary buffers - the UTF-16 form and the output form - and takes
// them from the stack for short texts; where the output is a 16-bit string
// it is converted straight into that string, and so is the output of a
// one-pass conversion when the input is not a view of it.  Otherwise
// outputs are assigned only after the input has been read, so an input view
// of the output string is safe.
#include "zek/string/codepage.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "zek/string/codepage_cp936.h"
#include "zek/string/string.h"
#include "zek/util/unicode.h"

namespace zek {
namespace {

// A temporary array: on the stack up to N elements, else on the heap.
template <class T, std::size_t N>
class TempBuf {
 public:
  explicit TempBuf(std::size_t n) : p_(local_) {
    if (n > N) {
      heap_.reset(new T[n]);
      p_ = heap_.get();
    }
  }
  T* get() { return p_; }

 private:
  T local_[N];
  std::unique_ptr<T[]> heap_;
  T* p_;
};

// Narrow output m bytes long: drop one trailing NUL.
inline unsigned long dropTrailingNul(char const* p, unsigned long m) {
  return (m > 0 && p[m - 1] == '\0') ? m - 1 : m;
}

enum class Narrow { Ansi, Utf8 };

// UTF-16 units -> narrow bytes of the given kind into out (assigned).
void unitsToNarrow(unsigned short const* w, unsigned long n, Narrow kind, String& out) {
  unsigned long const cap = n * 3 + 1;
  TempBuf<char, 3072> buf(cap);
  unsigned long m = kind == Narrow::Ansi ? os::utf16ToCp936(w, n, buf.get(), cap)
                                         : detail::utf16ToUtf8Replacing(
                                               w, n, reinterpret_cast<unsigned char*>(buf.get()));
  m = dropTrailingNul(buf.get(), m);
  out.assign(buf.get(), m);
}

// UTF-8 -> UTF-16 with the shared converter's result: the sequences that
// are legal whatever their neighbours - ASCII, two bytes C2-DF, three bytes
// E1-EC / EE-EF, each with continuation bytes 80-BF - are decoded here; at
// the first other byte the shared converter takes the rest.  It converts
// sequence by sequence without state, so the result is the same as its own
// over the whole text.
unsigned long utf8ToUnits(unsigned char const* s, unsigned long n, unsigned short* w) {
  unsigned long i = 0, k = 0;
  while (i < n) {
    unsigned char const c = s[i];
    if (c < 0x80) {
      w[k++] = c;
      ++i;
    } else if (c >= 0xE1 && c <= 0xEF && c != 0xED && n - i >= 3 && (s[i + 1] & 0xC0) == 0x80 &&
               (s[i + 2] & 0xC0) == 0x80) {
      w[k++] = static_cast<unsigned short>((c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 |
                                           (s[i + 2] & 0x3F));
      i += 3;
    } else if (c >= 0xC2 && c <= 0xDF && n - i >= 2 && (s[i + 1] & 0xC0) == 0x80) {
      w[k++] = static_cast<unsigned short>((c & 0x1F) << 6 | (s[i + 1] & 0x3F));
      i += 2;
    } else {
      return k + detail::utf8ToUtf16Replacing(s + i, n - i, w + k);
    }
  }
  return k;
}

// Narrow bytes of the given kind -> UTF-16 units into w (capacity n + 1).
unsigned long narrowToUnits(char const* s, unsigned long n, Narrow kind, unsigned short* w) {
  return kind == Narrow::Ansi ? os::cp936ToUtf16(s, n, w, n + 1)
                              : utf8ToUnits(reinterpret_cast<unsigned char const*>(s), n, w);
}

void narrowToWide(istr const& in, Narrow from, wstring& out) {
  if (in.empty()) {
    out.clear();
    return;
  }
  // Not cleared first: resize() fills only past the old text, all of which
  // the conversion overwrites.
  out.resize(in.size() + 1);
  unsigned long const w = narrowToUnits(in.data(), in.size(), from, &out[0]);
  out.resize(w);
}

// A one-pass narrow -> narrow converter whose output is never more than
// perByte bytes per input byte, into out (assigned, one trailing NUL
// dropped).  Straight into out unless the input is a view of out's text.
void inOnePass(istr const& in, unsigned long perByte,
               unsigned long (*convert)(char const*, unsigned long, char*, unsigned long),
               String& out) {
  if (in.empty()) {
    out.clear();
    return;
  }
  unsigned long const n = in.size();
  unsigned long const cap = perByte * n;
  std::uintptr_t const p = reinterpret_cast<std::uintptr_t>(in.data());
  std::uintptr_t const o = reinterpret_cast<std::uintptr_t>(out.data());
  if (p + n <= o || p >= o + out.capacity() + 1) {
    out.resize(cap);
    unsigned long const m = convert(in.data(), n, &out[0], cap);
    out.resize(dropTrailingNul(out.data(), m));
    return;
  }
  TempBuf<char, 3072> buf(cap);
  unsigned long const m = convert(in.data(), n, buf.get(), cap);
  out.assign(buf.get(), dropTrailingNul(buf.get(), m));
}

}  // namespace

void utf8ToAnsi(istr const& in, String& out) { inOnePass(in, 2, os::utf8ToCp936, out); }

void ansiToUtf8(istr const& in, String& out) { inOnePass(in, 3, os::cp936ToUtf8, out); }

void utf8ToWstring(istr const& in, wstring& out) { narrowToWide(in, Narrow::Utf8, out); }

void ansiToWstring(istr const& in, wstring& out) { narrowToWide(in, Narrow::Ansi, out); }

void wstringToAnsi(iwstr const& in, String& out) {
  if (in.empty()) {
    out.clear();
    return;
  }
  unitsToNarrow(in.data(), in.size(), Narrow::Ansi, out);
}

void wstringToUtf8(iwstr const& in, String& out) {
  if (in.empty()) {
    out.clear();
    return;
  }
  unitsToNarrow(in.data(), in.size(), Narrow::Utf8, out);
}

AutoPtr<char> to_str(char const* s) {
  if (!s) return AutoPtr<char>();
  std::size_t const n = std::strlen(s);
  AutoPtr<char> p(new char[n + 1]);
  std::memcpy(p.get(), s, n + 1);
  return p;
}

AutoPtr<char> to_str(unsigned short const* w) {
  if (!w) return AutoPtr<char>();
  unsigned long const n = StrLen(w, npos);
  unsigned long const cap = n * 3 + 1;
  AutoPtr<char> p(new char[cap + 1]);
  unsigned long m = os::utf16ToCp936(w, n, p.get(), cap);
  m = dropTrailingNul(p.get(), m);
  p[m] = '\0';
  return p;
}

AutoPtr<unsigned short> to_wstr(char const* s) {
  if (!s) return AutoPtr<unsigned short>();
  unsigned long const n = std::strlen(s);
  AutoPtr<unsigned short> p(new unsigned short[n + 1]);
  unsigned long const w = os::cp936ToUtf16(s, n, p.get(), n);
  p[w] = 0;
  return p;
}

AutoPtr<unsigned short> to_wstr(unsigned short const* w) {
  if (!w) return AutoPtr<unsigned short>();
  unsigned long const n = StrLen(w, npos);
  AutoPtr<unsigned short> p(new unsigned short[n + 1]);
  std::memcpy(p.get(), w, (n + 1) * sizeof(unsigned short));
  return p;
}

}  // namespace zek
