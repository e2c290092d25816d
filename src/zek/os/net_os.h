// Private: IPv4 address parsing and printing of the platform.
#ifndef ZEK_SRC_OS_NET_OS_H
#define ZEK_SRC_OS_NET_OS_H

#include <cstdint>

namespace zek {
namespace os {

// inet_addr of a NUL-terminated text: network order, 0xFFFFFFFF when invalid.
std::uint32_t netAddr(char const* text);
// inet_ntop of a network-order address into out (at least 16 bytes).
void netNtoa(std::uint32_t addr, char* out, unsigned long size);

}  // namespace os
}  // namespace zek

#endif  // ZEK_SRC_OS_NET_OS_H
