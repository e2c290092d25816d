// Base64 decoding of arbitrary text: no crash, no access outside the input
// or output, and the re-encoding of the decoded bytes decodes to them again.
// The StringSlice delimiter scans run over the same input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zek/base/bytes.h"
#include "zek/string/string.h"
#include "zek/string/string_slice.h"
#include "zek/util/base64.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  zek::istr const in(reinterpret_cast<char const*>(data), size);

  std::vector<unsigned char> v = {0xAB};
  zek::Base64::decode(in, v);
  zek::Bytes b(zek::istr("old"));
  zek::Base64::decode(in, b);

  bool any = false;
  for (std::size_t i = 0; i < size; ++i)
    any = any || zek::Base64::isBase64(static_cast<char>(data[i]));
  if (!any) {
    if (v.size() != 1 || v[0] != 0xAB || !b.empty()) std::abort();
  } else {
    if (v.size() != b.size() || (b.size() && std::memcmp(v.data(), b.data(), b.size()) != 0))
      std::abort();
    if (v.size() > (size / 4 + 1) * 3) std::abort();
  }

  // Encoding is exact: what it writes decodes back to the same bytes.
  zek::String text;
  zek::Base64::encode(zek::istr(b), text);
  if (text.size() != zek::Base64::encodedSize(b.size())) std::abort();
  zek::Bytes back;
  zek::Base64::decode(zek::istr(text), back);
  if (back.size() != b.size() || (b.size() && std::memcmp(back.data(), b.data(), b.size()) != 0))
    std::abort();

  // Scans with a delimiter taken from the input itself.
  if (size > 1) {
    std::size_t const dl = 1 + data[0] % 3 < size ? 1 + data[0] % 3 : size - 1;
    zek::istr const delim(reinterpret_cast<char const*>(data + 1), dl);
    zek::StringSlice s(reinterpret_cast<char const*>(data), size, 0);
    std::size_t guard = 0;
    while (!s.eof() && guard++ <= size) s.readUntil(delim);
    if (!s.eof()) std::abort();
    s.rewind(0);
    while (s.skipTo(delim) && guard++ <= 2 * size + 2) {
    }
  }
  return 0;
}
