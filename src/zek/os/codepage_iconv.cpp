// Code page 936 <-> UTF-16LE through glibc iconv, with per-thread cached
// conversion descriptors.
#include "zek/os/codepage_iconv.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>

#include "zek/log/report.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "UTF-16LE units are stored straight into 16-bit integers: little-endian only"
#endif

namespace zek {
namespace os {
namespace {

iconv_t const kNoCd = reinterpret_cast<iconv_t>(-1);

// One thread's descriptors, opened on first use and closed at thread exit.
struct IconvPair {
  iconv_t toWide = kNoCd;    // CP936 -> UTF-16LE
  iconv_t toNarrow = kNoCd;  // UTF-16LE -> CP936
  bool tried = false;

  ~IconvPair() {
    if (toWide != kNoCd) iconv_close(toWide);
    if (toNarrow != kNoCd) iconv_close(toNarrow);
  }

  void open() {
    if (tried) return;
    tried = true;
    toWide = iconv_open("UTF-16LE", "CP936");
    toNarrow = iconv_open("CP936", "UTF-16LE");
    if (toWide == kNoCd || toNarrow == kNoCd)
      ZEK_LOG_ERROR_AT("zek::os::cp936",
                       "iconv cannot open CP936 <-> UTF-16LE; non-ASCII text is replaced");
  }
};

IconvPair& descriptors() {
  thread_local IconvPair pair;
  pair.open();
  return pair;
}

inline bool isHigh(unsigned short u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLow(unsigned short u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

unsigned long cp936ToUtf16(char const* in, unsigned long n, unsigned short* out,
                           unsigned long cap) {
  if (!in || !out || n == 0 || cap == 0) return 0;
  IconvPair& d = descriptors();
  unsigned long w = 0;
  if (d.toWide == kNoCd) {
    // Without iconv only ASCII is known.
    for (unsigned long i = 0; i < n && w < cap; ++i) {
      unsigned char c = static_cast<unsigned char>(in[i]);
      out[w++] = c < 0x80 ? c : 0xFFFD;
    }
    return w;
  }
  iconv(d.toWide, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in);
  size_t srcLeft = n;
  char* dst = reinterpret_cast<char*>(out);
  size_t dstLeft = cap * 2;
  while (srcLeft > 0) {
    size_t r = iconv(d.toWide, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    int const e = errno;
    if (e == E2BIG || dstLeft < 2) break;
    // An undecodable byte (EILSEQ) or a sequence cut by the end (EINVAL):
    // one replacement character, then go on after the byte / stop.
    unsigned short const repl = 0xFFFD;
    std::memcpy(dst, &repl, 2);
    dst += 2;
    dstLeft -= 2;
    if (e == EINVAL) break;
    ++src;
    --srcLeft;
    iconv(d.toWide, nullptr, nullptr, nullptr, nullptr);
  }
  w = (cap * 2 - dstLeft) / 2;
  return w;
}

unsigned long utf16ToCp936(unsigned short const* in, unsigned long n, char* out,
                           unsigned long cap) {
  if (!in || !out || n == 0 || cap == 0) return 0;
  IconvPair& d = descriptors();
  if (d.toNarrow == kNoCd) {
    unsigned long m = 0;
    for (unsigned long i = 0; i < n && m < cap; ++i) {
      out[m++] = in[i] < 0x80 ? static_cast<char>(in[i]) : '?';
      if (isHigh(in[i]) && i + 1 < n && isLow(in[i + 1])) ++i;
    }
    return m;
  }
  iconv(d.toNarrow, nullptr, nullptr, nullptr, nullptr);
  char* src = reinterpret_cast<char*>(const_cast<unsigned short*>(in));
  size_t srcLeft = n * 2;
  char* dst = out;
  size_t dstLeft = cap;
  while (srcLeft > 0) {
    size_t r = iconv(d.toNarrow, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    int const e = errno;
    if (e == E2BIG || dstLeft < 1) break;
    // A unit without a code page 936 form (EILSEQ) or a pair cut by the end
    // (EINVAL): one '?' per character, a surrogate pair counting as one.
    *dst++ = '?';
    --dstLeft;
    if (e == EINVAL || srcLeft < 2) break;
    unsigned short u;
    std::memcpy(&u, src, 2);
    size_t skip = 2;
    if (isHigh(u) && srcLeft >= 4) {
      unsigned short v;
      std::memcpy(&v, src + 2, 2);
      if (isLow(v)) skip = 4;
    }
    src += skip;
    srcLeft -= skip;
    iconv(d.toNarrow, nullptr, nullptr, nullptr, nullptr);
  }
  return cap - dstLeft;
}

}  // namespace os
}  // namespace zek
