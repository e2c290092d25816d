// Byte order helpers, bit positions and IPv4 dotted addresses.
#include "zek/base/octets.h"

#include <gtest/gtest.h>

#include "zek/base/bit_pos.h"
#include "zek/base/exception.h"
#include "zek/base/ip.h"

namespace zek {
namespace {

TEST(Octets, NetworkOrderBothWays) {
  octets<2> const o2 = hton(static_cast<unsigned short>(0x0102));
  EXPECT_EQ(2u, o2.size());
  EXPECT_EQ(0x01, o2[0]);
  EXPECT_EQ(0x02, o2[1]);
  unsigned char const b4[] = {1, 2, 3, 4};
  EXPECT_EQ(0x01020304UL, ntoh(octets<4>(b4, 4)));
  EXPECT_EQ(hton(0x01020304u), octets<4>(b4, 4));
  EXPECT_EQ(hton(0x01020304UL), octets<4>(b4, 4));
  unsigned long long const v8 = 0x0102030405060708ULL;
  octets<8> const o8 = hton(v8);
  EXPECT_EQ(0x01, o8[0]);
  EXPECT_EQ(0x08, o8[7]);
  EXPECT_EQ(v8, ntoh(o8));
  EXPECT_EQ(0xFFFEu, ntoh(hton(static_cast<unsigned short>(0xFFFE))));

  octets<4> const shortCopy(b4, 2);  // min(length, N) bytes, the rest 0
  EXPECT_EQ(0x01020000UL, ntoh(shortCopy));
  octets<2> const longCopy(b4, 4);
  EXPECT_EQ(0x0102u, ntoh(longCopy));

  // A 64-bit unsigned long that does not fit the 4 bytes is refused, not cut.
  EXPECT_THROW(hton(0x100000000UL), OutOfRangeException);
}

TEST(BitPos, TotalsAndRuns) {
  BitPos const p(13UL);
  EXPECT_EQ(1u, p.byte_no());
  EXPECT_EQ(5u, p.bit_no());
  EXPECT_EQ(13u, p.toTotal());
  BitPos const end = BitsSub(p, 6).end();
  EXPECT_EQ(2u, end.byte_no());
  EXPECT_EQ(3u, end.bit_no());
  EXPECT_EQ(6u, BitsSub(p, 6).size());
  EXPECT_EQ(p, BitsSub(p, 6).begin());
  BitPos const q(static_cast<unsigned short>(3), static_cast<unsigned char>(9));  // bit & 7
  EXPECT_EQ(1u, q.bit_no());
  EXPECT_EQ(25u, q.toTotal());
  BitPos r;
  EXPECT_EQ(0u, r.toTotal());
  r.fromTotal(8UL * 0x10000 + 3);  // the byte number keeps 16 bits
  EXPECT_EQ(0u, r.byte_no());
  EXPECT_EQ(3u, r.bit_no());
}

TEST(Ip, DottedAddresses) {
  EXPECT_EQ(0x0100007FUL, ip_aton(istr("127.0.0.1")));  // network order in memory
  EXPECT_EQ("127.0.0.1", ip_ntoa(0x0100007FUL));
  EXPECT_EQ("10.20.30.40", ip_ntoa(ip_aton(istr("10.20.30.40"))));
  EXPECT_EQ(0xFFFFFFFFUL, ip_aton(istr("not an address")));
  EXPECT_EQ(0xFFFFFFFFUL, ip_aton(istr()));
  EXPECT_EQ(0xFFFFFFFFUL, ip_aton(istr(std::string(100, '1'))));
  // Only the view is read: the text after it does not count.
  EXPECT_EQ(ip_aton(istr("1.2.3.4")), ip_aton(istr("1.2.3.45", 7)));
  EXPECT_THROW(ip_ntoa(0x100000000UL), OutOfRangeException);
}

}  // namespace
}  // namespace zek
