// Fuzzes the code-page conversions (code page 936, UTF-8, UTF-16): any input
// converts without a fault, never reads past its view, and the outputs stay
// within the sizes the conversions promise.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zek/string/codepage.h"
#include "zek/string/codepage_cp936.h"
#include "zek/string/string.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  // Exact-size copies, so a read past the view is caught.
  char* bytes = new char[size ? size : 1];
  std::memcpy(bytes, data, size);
  zek::istr const in(bytes, size);

  zek::wstring w;
  zek::ansiToWstring(in, w);
  check(w.size() <= size);
  zek::String s;
  zek::wstringToAnsi(zek::iwstr(w), s);
  check(s.size() <= 2 * w.size());
  zek::utf8ToAnsi(in, s);
  check(s.size() <= 2 * size);
  zek::ansiToUtf8(in, s);
  check(s.size() <= 3 * size);
  zek::utf8ToWstring(in, w);
  check(w.size() <= size);

  // The one-pass UTF-8 <-> code page 936 converters give what the two
  // passes through UTF-16 give, with room and with a short output.
  zek::String twoPass;
  zek::wstringToAnsi(zek::iwstr(w), twoPass);
  zek::utf8ToAnsi(in, s);
  check(s == twoPass);
  {
    unsigned long const cap = size / 2 + 1;
    char* one = new char[cap];
    char* two = new char[cap];
    unsigned long const m1 = zek::os::utf8ToCp936(bytes, size, one, cap);
    unsigned long const m2 = w.empty() ? 0 : zek::os::utf16ToCp936(w.data(), w.size(), two, cap);
    check(m1 == m2 && std::memcmp(one, two, m1) == 0);
    delete[] one;
    delete[] two;
  }
  zek::wstring fromAnsi;
  zek::ansiToWstring(in, fromAnsi);
  zek::wstringToUtf8(zek::iwstr(fromAnsi), twoPass);
  zek::ansiToUtf8(in, s);
  check(s == twoPass);

  std::size_t const units = size / 2;
  unsigned short* u = new unsigned short[units ? units : 1];
  std::memcpy(u, data, units * 2);
  zek::iwstr const win(u, units);
  zek::wstringToAnsi(win, s);
  check(s.size() <= 2 * units);
  zek::wstringToUtf8(win, s);
  check(s.size() <= 3 * units);

  // The NUL-terminated forms.
  char* cstr = new char[size + 1];
  std::memcpy(cstr, data, size);
  cstr[size] = '\0';
  zek::AutoPtr<unsigned short> wide = zek::to_wstr(cstr);
  zek::AutoPtr<char> narrow = zek::to_str(wide.get());
  check(narrow.get() != nullptr);
  delete[] cstr;
  delete[] u;
  delete[] bytes;
  return 0;
}
