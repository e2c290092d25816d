// IPv4 dotted addresses on Linux: inet_addr and inet_ntop.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "net_os.h"

namespace zek {
namespace os {

std::uint32_t netAddr(char const* text) { return static_cast<std::uint32_t>(inet_addr(text)); }

void netNtoa(std::uint32_t addr, char* out, unsigned long size) {
  in_addr a;
  a.s_addr = addr;
  if (!inet_ntop(AF_INET, &a, out, static_cast<socklen_t>(size)) && size) out[0] = 0;
}

}  // namespace os
}  // namespace zek
