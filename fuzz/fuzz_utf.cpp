// Fuzzes both UTF converters in strict and lenient mode: no access outside
// the given ranges (exact-size heap copies let the address sanitizer see
// one), positions that stay inside them, results that agree with the
// legality check, and round trips of what converted cleanly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zek/util/unicode.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void utf8Side(unsigned char const* data, std::size_t n, std::size_t cap, zek::ConversionFlags f) {
  unsigned char* in = new unsigned char[n ? n : 1];
  std::memcpy(in, data, n);
  unsigned short* out = new unsigned short[cap ? cap : 1];
  unsigned char const* s = in;
  unsigned short* t = out;
  zek::ConversionResult r = zek::convertUTF8ToUTFWstring(s, in + n, t, out + cap, f);
  check(s >= in && s <= in + n && t >= out && t <= out + cap);
  check(r != zek::conversionOK || s == in + n);
  check(r == zek::conversionOK || s < in + n);
  if (cap >= n) {
    // With room for every byte the target is never the limit, and the
    // result agrees with the legality check.
    check(r != zek::targetExhausted);
    bool const legal = zek::isLegalUTF8Sequence(in, in + n);
    check(legal == (r == zek::conversionOK));
    if (r == zek::conversionOK) {
      std::size_t const units = static_cast<std::size_t>(t - out);
      unsigned char* back = new unsigned char[units * 3 + 1];
      unsigned short const* bs = out;
      unsigned char* bt = back;
      check(zek::convertUTFWstringToUTF8(bs, out + units, bt, back + units * 3,
                                         zek::strictConversion) == zek::conversionOK);
      check(static_cast<std::size_t>(bt - back) == n && std::memcmp(back, in, n) == 0);
      delete[] back;
    }
  }
  // The string form: unchanged output on failure.
  zek::wstring w(3, 'x');
  unsigned char const* s2 = in;
  zek::ConversionResult r2 = zek::convertUTF8ToUTFWstring(s2, in + n, w, f);
  if (r2 != zek::conversionOK) check(w == zek::wstring(3, 'x'));
  delete[] out;
  delete[] in;
}

void utf16Side(unsigned char const* data, std::size_t n, std::size_t cap, zek::ConversionFlags f) {
  std::size_t const units = n / 2;
  unsigned short* in = new unsigned short[units ? units : 1];
  std::memcpy(in, data, units * 2);
  unsigned char* out = new unsigned char[cap ? cap : 1];
  unsigned short const* s = in;
  unsigned char* t = out;
  zek::ConversionResult r = zek::convertUTFWstringToUTF8(s, in + units, t, out + cap, f);
  check(s >= in && s <= in + units && t >= out && t <= out + cap);
  check(r != zek::conversionOK || s == in + units);
  if (cap >= units * 3) check(r != zek::targetExhausted);
  if (r == zek::conversionOK && f == zek::strictConversion) {
    std::size_t const m = static_cast<std::size_t>(t - out);
    check(zek::isLegalUTF8Sequence(out, out + m));
    unsigned short* back = new unsigned short[m ? m : 1];
    unsigned char const* bs = out;
    unsigned short* bt = back;
    check(zek::convertUTF8ToUTFWstring(bs, out + m, bt, back + m, zek::strictConversion) ==
          zek::conversionOK);
    check(static_cast<std::size_t>(bt - back) == units && std::memcmp(back, in, units * 2) == 0);
    delete[] back;
  }
  delete[] out;
  delete[] in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the mode and a target size: tight, or ample.
  unsigned const ctl = data[0];
  zek::ConversionFlags const f = (ctl & 1) ? zek::lenientConversion : zek::strictConversion;
  unsigned char const* p = data + 1;
  std::size_t const n = size - 1;
  std::size_t const tight = (ctl >> 1) % 8;
  utf8Side(p, n, (ctl & 2) ? n : tight, f);
  utf16Side(p, n, (ctl & 2) ? (n / 2) * 3 : tight, f);
  try {
    (void)zek::stringToWstring(std::string(reinterpret_cast<char const*>(p), n));
  } catch (zek::UTFConversionException const&) {
  }
  try {
    zek::wstring w(n / 2, 0);
    if (!w.empty()) std::memcpy(&w[0], p, (n / 2) * 2);
    (void)zek::wstringToString(w);
  } catch (zek::UTFConversionException const&) {
  }
  return 0;
}
