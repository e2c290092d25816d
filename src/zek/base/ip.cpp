// IPv4 dotted addresses through the platform layer.
#include "zek/base/ip.h"

#include <cstring>

#include "../os/net_os.h"
#include "zek/base/exception.h"
#include "zek/base/throw.h"

namespace zek {

unsigned long ip_aton(istr const& s) {
  // The view need not be terminated: copy it (up to its first NUL).  Texts
  // longer than any dotted address cannot be valid.
  char text[64];
  unsigned long n = StrLenN(s.data(), s.size() < sizeof text ? s.size() : sizeof text);
  if (n >= sizeof text) return 0xFFFFFFFFUL;
  if (n) std::memcpy(text, s.data(), n);
  text[n] = 0;
  return os::netAddr(text);
}

String ip_ntoa(unsigned long a) {
  if (a > 0xFFFFFFFFUL)
    ZEK_THROW_MSG_AT("zek::ip_ntoa", OutOfRangeException, "not a 32-bit address");
  char text[16];
  os::netNtoa(static_cast<std::uint32_t>(a), text, sizeof text);
  return String(text);
}

}  // namespace zek
