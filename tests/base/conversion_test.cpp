// The converting constructors of the core value types, used the way callers
// of the interface write them: copy-initialisation, arguments passed to a
// parameter of the type, and returns.  Each of these lines stops compiling
// when a constructor is made explicit.
#include <gtest/gtest.h>

#include <type_traits>

#include "zek/base/bit_pos.h"
#include "zek/base/bytes.h"
#include "zek/base/scalar.h"
#include "zek/string/string.h"

namespace zek {
namespace {

static_assert(std::is_convertible<unsigned long, BitPos>::value, "BitPos from a total");
static_assert(std::is_convertible<unsigned long, Bytes>::value, "Bytes from a capacity");
static_assert(
    std::is_convertible<String, Bit>::value && std::is_convertible<String, Char>::value &&
        std::is_convertible<String, Byte>::value && std::is_convertible<String, Short>::value &&
        std::is_convertible<String, Ushort>::value && std::is_convertible<String, Long>::value &&
        std::is_convertible<String, Ulong>::value && std::is_convertible<String, Longlong>::value &&
        std::is_convertible<String, Ulonglong>::value &&
        std::is_convertible<String, Float>::value && std::is_convertible<String, Double>::value,
    "every wrapper from its text");

unsigned long totalOf(BitPos const& p) { return p.toTotal(); }
unsigned long capacityOf(Bytes const& b) { return b.max_size(); }
long long valueOf(Longlong const& v) { return v; }
BitPos nextByte(unsigned long total) { return total + 8; }

TEST(Conversions, CopyInitialisationAndArguments) {
  BitPos p = 13UL;
  EXPECT_EQ(p.byte_no(), 1u);
  EXPECT_EQ(p.bit_no(), 5u);
  EXPECT_EQ(totalOf(21UL), 21u);
  EXPECT_EQ(nextByte(3).toTotal(), 11u);
  BitsSub run(16UL, 4);  // a begin position given as its total
  EXPECT_EQ(run.end().toTotal(), 20u);

  Bytes b = 64UL;
  EXPECT_EQ(b.max_size(), 64u);
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(capacityOf(5UL), 5u);

  String const text("-42");
  Long l = text;
  Double d = String("2.5");
  Bit on = String("1");
  Char c = String("65");
  EXPECT_EQ(static_cast<int>(l), -42);
  EXPECT_EQ(static_cast<double>(d), 2.5);
  EXPECT_TRUE(static_cast<bool>(on));
  EXPECT_EQ(static_cast<char>(c), 'A');
  EXPECT_EQ(valueOf(String("9000000000")), 9000000000LL);
}

}  // namespace
}  // namespace zek
