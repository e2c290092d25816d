// zek/base/ip.h - IPv4 dotted addresses.
//
//   ip_aton(s)  the address in dotted form as a 32-bit value in network byte
//               order, as the platform's inet_addr returns it; 0xFFFFFFFF for
//               an invalid text.  Only the bytes of the view are read (up to
//               its first NUL).
//   ip_ntoa(a)  the dotted form of a network-order address.  A value that
//               does not fit 32 bits is refused with OutOfRangeException
//               (reported, at "zek::ip_ntoa").
// Thread-safe.
#ifndef ZEK_BASE_IP_H
#define ZEK_BASE_IP_H

#include "zek/base/export.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

ZEK_API unsigned long ip_aton(istr const& s);
ZEK_API String ip_ntoa(unsigned long a);

}  // namespace zek

#endif  // ZEK_BASE_IP_H
