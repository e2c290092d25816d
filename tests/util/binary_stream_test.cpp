// The binary item format: exact encodings, round trips, the narrow-read sign
// rules, the reading errors and the end-of-data rules.
#include "zek/util/binary_stream.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/byte_text.h"
#include "common/log_capture.h"
#include "zek/base/exception.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"

namespace {

using zek::BinaryInStream;
using zek::BinaryOutStream;
using zek::BinaryStream;
using zek::istr;

using zek::testing::bytes;
using zek::testing::hex;

// Each row writes one item, and the expected bytes show the layout: a byte counting the size
// bytes, the little-endian size, then the data. A lone 00 is the null item and 01 00 an empty one.
// Numbers lose their high zero bytes, so the unsigned short 300 is 01 02 2C 01, yet 128 written as
// an unsigned long keeps one zero byte (80 00) because its top bit is set. Negative integers keep
// their full field: two bytes for char and short, four for long, eight for long long.
TEST(BinaryOutStream, EncodesEveryTypeByteExactly) {
  zek::wstring const wide(1, 0x4E2D);  // U+4E2D, GBK D6 D0, UTF-8 E4 B8 AD
  struct Case {
    char const* what;
    std::function<void(BinaryOutStream&)> write;
    char const* bytes;
  } const cases[] = {
      {"null", [](BinaryOutStream& o) { o.write(zek::null_type()); }, "00"},
      {"empty", [](BinaryOutStream& o) { o.write(zek::empty_type()); }, "01 00"},
      {"uchar 0", [](BinaryOutStream& o) { o.write(static_cast<unsigned char>(0)); }, "01 01 00"},
      {"uchar FF", [](BinaryOutStream& o) { o.write(static_cast<unsigned char>(0xFF)); },
       "01 01 FF"},
      {"Byte", [](BinaryOutStream& o) { o.write(zek::Byte(0x80)); }, "01 01 80"},
      {"bool true", [](BinaryOutStream& o) { o.write(true); }, "01 01 01"},
      {"bool false", [](BinaryOutStream& o) { o.write(false); }, "01 01 00"},
      {"Bit", [](BinaryOutStream& o) { o.write(zek::Bit(true)); }, "01 01 01"},
      {"char A", [](BinaryOutStream& o) { o.write('A'); }, "01 01 41"},
      {"char -1", [](BinaryOutStream& o) { o.write(static_cast<char>(-1)); }, "01 02 FF FF"},
      {"Char", [](BinaryOutStream& o) { o.write(zek::Char(static_cast<char>(-128))); },
       "01 02 80 FF"},
      {"short 5", [](BinaryOutStream& o) { o.write(static_cast<short>(5)); }, "01 01 05"},
      {"short -2", [](BinaryOutStream& o) { o.write(static_cast<short>(-2)); }, "01 02 FE FF"},
      {"short -1", [](BinaryOutStream& o) { o.write(static_cast<short>(-1)); }, "01 02 FF FF"},
      {"short 0", [](BinaryOutStream& o) { o.write(static_cast<short>(0)); }, "01 01 00"},
      {"Short", [](BinaryOutStream& o) { o.write(zek::Short(127)); }, "01 01 7F"},
      {"ushort 300", [](BinaryOutStream& o) { o.write(static_cast<unsigned short>(300)); },
       "01 02 2C 01"},
      {"Ushort max", [](BinaryOutStream& o) { o.write(zek::Ushort(65535)); }, "01 02 FF FF"},
      {"long -1", [](BinaryOutStream& o) { o.write(-1L); }, "01 04 FF FF FF FF"},
      {"long 0", [](BinaryOutStream& o) { o.write(0L); }, "01 01 00"},
      {"Long min", [](BinaryOutStream& o) { o.write(zek::Long(INT32_MIN)); }, "01 04 00 00 00 80"},
      {"ulong 128", [](BinaryOutStream& o) { o.write(128UL); }, "01 02 80 00"},
      {"Ulong max", [](BinaryOutStream& o) { o.write(zek::Ulong(UINT32_MAX)); },
       "01 04 FF FF FF FF"},
      {"longlong -1", [](BinaryOutStream& o) { o.write(-1LL); }, "01 08 FF FF FF FF FF FF FF FF"},
      {"Longlong 2^40", [](BinaryOutStream& o) { o.write(zek::Longlong(1LL << 40)); },
       "01 06 00 00 00 00 00 01"},
      {"ulonglong 0", [](BinaryOutStream& o) { o.write(0ULL); }, "01 01 00"},
      {"Ulonglong 2^63", [](BinaryOutStream& o) { o.write(zek::Ulonglong(1ULL << 63)); },
       "01 08 00 00 00 00 00 00 00 80"},
      {"float 1.0", [](BinaryOutStream& o) { o.write(1.0f); }, "01 04 00 00 80 3F"},
      {"float 0.0", [](BinaryOutStream& o) { o.write(0.0f); }, "01 01 00"},
      {"Float -0.0", [](BinaryOutStream& o) { o.write(zek::Float(-0.0f)); }, "01 04 00 00 00 80"},
      {"double 1.0", [](BinaryOutStream& o) { o.write(1.0); }, "01 08 00 00 00 00 00 00 F0 3F"},
      {"Double 0.0", [](BinaryOutStream& o) { o.write(zek::Double(0.0)); }, "01 01 00"},
      {"Time", [](BinaryOutStream& o) { o.write(zek::Time::microSeconds(300)); }, "01 02 2C 01"},
      {"Time -1", [](BinaryOutStream& o) { o.write(zek::Time::microSeconds(-1)); },
       "01 08 FF FF FF FF FF FF FF FF"},
      {"istr abc", [](BinaryOutStream& o) { o.write(istr("abc")); }, "01 03 61 62 63"},
      {"istr empty", [](BinaryOutStream& o) { o.write(istr("")); }, "01 00"},
      {"istr null", [](BinaryOutStream& o) { o.write(istr()); }, "01 00"},
      {"Bytes", [](BinaryOutStream& o) { o.write(zek::Bytes(istr("\0\x01", 2))); }, "01 02 00 01"},
      {"String gbk", [](BinaryOutStream& o) { o.write(zek::String("\xD6\xD0")); },
       "01 03 E4 B8 AD"},
      {"String empty", [](BinaryOutStream& o) { o.write(zek::String()); }, "01 00"},
      {"C string", [](BinaryOutStream& o) { o.write("ab"); }, "01 02 61 62"},
      {"wstring", [&wide](BinaryOutStream& o) { o.write(wide); }, "01 03 E4 B8 AD"},
      {"iwstr", [&wide](BinaryOutStream& o) { o.write(zek::iwstr(wide)); }, "01 03 E4 B8 AD"},
      {"raw",
       [](BinaryOutStream& o) {
         // Raw writes add no count or size byte, so four payload bytes give exactly four output
         // bytes.
         o.writeRaw(static_cast<unsigned char>(7)).writeRaw("xy", 2).writeRaw(istr("z"));
       },
       "07 78 79 7A"},
  };
  for (Case const& c : cases) {
    // A fresh stream for each row keeps str() down to that row's bytes.
    BinaryOutStream o;
    c.write(o);
    EXPECT_EQ(hex(o.str()), c.bytes) << c.what;
    // The written bytes stay NUL-terminated.
    EXPECT_EQ(o.buffer().c_str()[o.str().size()], '\0') << c.what;
  }
}

// The size follows the same rule as numbers: 127 fits one byte, 128 has its top bit set and takes
// two (80 00), and 65536 takes three (00 00 01). The first byte counts them.
TEST(BinaryOutStream, ByteStringSizeFieldGrowsWithLength) {
  struct {
    std::size_t n;
    char const* head;
  } const cases[] = {{127, "01 7F"}, {128, "02 80 00"}, {200, "02 C8 00"}, {65536, "03 00 00 01"}};
  for (auto const& c : cases) {
    std::string const text(c.n, 'x');
    BinaryOutStream o;
    o.write(istr(text));
    std::string const h = std::string(c.head);
    // Each byte prints as two digits and a space, without a space after the last: "02 80 00" has 8
    // characters, and (8 + 1) / 3 = 3 bytes.
    std::size_t const headLen = (h.size() + 1) / 3;
    EXPECT_EQ(hex(o.str().leftstr(headLen)), h) << c.n;
    EXPECT_EQ(o.str().size(), headLen + c.n);
    EXPECT_EQ(std::string(o.str().substr(headLen)), text);
  }
}

// A long travels in a 4-byte field although the type may hold 64 bits; the shift by 32 below needs
// such a 64-bit long. Values outside the field must throw before anything reaches the buffer.
TEST(BinaryOutStream, LongThatDoesNotFitItsFieldIsRefusedNotCut) {
  BinaryOutStream o;
  // An earlier item makes the later comparison meaningful: a refused write must neither add bytes
  // nor disturb those already there.
  o.write(static_cast<short>(1));
  std::string const before = o.str();
  EXPECT_THROW(o.write(1L << 32), zek::OutOfRangeException);
  // The cast comes before the subtraction, so the value one below the 32-bit minimum is computed
  // in long and does not overflow int.
  EXPECT_THROW(o.write(static_cast<long>(INT32_MIN) - 1), zek::OutOfRangeException);
  EXPECT_THROW(o.write(0x100000000UL), zek::OutOfRangeException);
  try {
    // All 64 bits are set here. Cutting the value to four bytes would store FF FF FF FF, which
    // reads back as the valid value 4294967295, so a silent cut would go unnoticed by the reader.
    o.write(~0UL);
    ADD_FAILURE();
  } catch (zek::OutOfRangeException const& e) {
    EXPECT_NE(std::string(e.what()).find("does not fit the 4-byte field"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(std::string(o.str()), before);  // nothing half-written
  // The limits themselves are accepted. The unsigned overload goes up to 0xFFFFFFFF, twice as far
  // as the signed one.
  o.write(static_cast<long>(INT32_MAX)).write(static_cast<long>(INT32_MIN)).write(0xFFFFFFFFUL);
  BinaryInStream in(o.str());
  short s;
  long a, b;
  unsigned long c;
  // The short written before the refused values is still the first item, so it has to be read off
  // before the three limits.
  in.read(s).read(a).read(b).read(c);
  EXPECT_EQ(a, INT32_MAX);
  // The item holds 00 00 00 80. Four bytes fill the field of a long, so the top bit counts as the
  // sign even when long itself is wider.
  EXPECT_EQ(b, INT32_MIN);
  EXPECT_EQ(c, 0xFFFFFFFFUL);
}

// Items carry a size but no type: true and the unsigned char 1 are both 01 01 01. The reads must
// therefore follow the order and types of the writes exactly, and a new value has to be added at
// the same place in both chains.
TEST(BinaryStream, RoundTripsEveryTypeAtItsLimits) {
  zek::wstring const wide = {0x41, 0x4E2D, 0xD83D, 0xDE00};  // A, U+4E2D, U+1F600
  // The explicit length is needed because the first byte is NUL; without it the string would be
  // empty.
  std::string const bin("\0\xFF\x01", 3);
  BinaryOutStream o;
  o.write(static_cast<unsigned char>(200)).write(zek::Byte(7)).write(true).write(zek::Bit(false));
  o.write(static_cast<char>(-128)).write(zek::Char('z'));
  o.write(static_cast<short>(SHRT_MIN)).write(zek::Short(SHRT_MAX));
  o.write(static_cast<unsigned short>(USHRT_MAX)).write(zek::Ushort(1));
  // The long limits are the 32-bit ones, since LONG_MIN of a 64-bit long would be refused.
  o.write(static_cast<long>(INT32_MIN)).write(zek::Long(INT32_MAX));
  o.write(static_cast<unsigned long>(UINT32_MAX)).write(zek::Ulong(0));
  o.write(static_cast<long long>(LLONG_MIN)).write(zek::Longlong(LLONG_MAX));
  o.write(static_cast<unsigned long long>(ULLONG_MAX)).write(zek::Ulonglong(12345));
  // FLT_MIN and DBL_MIN are the smallest positive normal values, not the most negative ones, so
  // this line covers both very large and very small magnitudes.
  o.write(-FLT_MAX).write(zek::Float(FLT_MIN)).write(DBL_MAX).write(zek::Double(-DBL_MIN));
  o.write(std::nan(""));
  o.write(zek::Time::microSeconds(-1234567890123LL));
  // The three kinds differ on the way: bytes go through unchanged, String text is GBK in memory
  // and UTF-8 in the item, and wide text is UTF-16 units in memory and also UTF-8 in the item.
  o.write(istr(bin)).write(zek::String("g\xD6\xD0k")).write(wide);

  BinaryInStream in(o.str());
  unsigned char uc;
  zek::Byte by;
  bool bo;
  // This starts as true because the value read is false; a read that left its target alone would
  // be noticed. The 9 given to Ul below serves the same purpose.
  zek::Bit bi(true);
  char ch;
  zek::Char Ch;
  short sh;
  zek::Short Sh;
  unsigned short us;
  zek::Ushort Us;
  long lo;
  zek::Long Lo;
  unsigned long ul;
  zek::Ulong Ul(9);
  long long ll;
  zek::Longlong Ll;
  unsigned long long ull;
  zek::Ulonglong Ull;
  float f;
  zek::Float F;
  double d, nan;
  zek::Double D;
  zek::Time t;
  zek::Bytes raw;
  zek::String text;
  zek::wstring w;
  in.read(uc).read(by).read(bo).read(bi).read(ch).read(Ch).read(sh).read(Sh).read(us).read(Us);
  in.read(lo).read(Lo).read(ul).read(Ul).read(ll).read(Ll).read(ull).read(Ull);
  in.read(f).read(F).read(d).read(D).read(nan).read(t).read(raw).read(text).read(w);
  EXPECT_EQ(uc, 200);
  EXPECT_EQ(by.value(), 7);
  EXPECT_TRUE(bo);
  EXPECT_FALSE(bi.value());
  EXPECT_EQ(ch, -128);
  EXPECT_EQ(Ch.value(), 'z');
  EXPECT_EQ(sh, SHRT_MIN);
  EXPECT_EQ(Sh.value(), SHRT_MAX);
  EXPECT_EQ(us, USHRT_MAX);
  EXPECT_EQ(Us.value(), 1);
  EXPECT_EQ(lo, INT32_MIN);
  EXPECT_EQ(Lo.value(), INT32_MAX);
  EXPECT_EQ(ul, UINT32_MAX);
  EXPECT_EQ(Ul.value(), 0u);
  EXPECT_EQ(ll, LLONG_MIN);
  EXPECT_EQ(Ll.value(), LLONG_MAX);
  EXPECT_EQ(ull, ULLONG_MAX);
  EXPECT_EQ(Ull.value(), 12345u);
  EXPECT_EQ(f, -FLT_MAX);
  EXPECT_EQ(F.value(), FLT_MIN);
  EXPECT_EQ(d, DBL_MAX);
  EXPECT_EQ(D.value(), -DBL_MIN);
  // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_EQ(t.toMicroSeconds(), -1234567890123LL);
  // Going through istr keeps the length, so the leading NUL does not end the comparison.
  EXPECT_EQ(std::string(istr(raw)), bin);
  EXPECT_EQ(text, "g\xD6\xD0k");
  EXPECT_EQ(w, wide);
  // The end: every reader gives its zero value.
  in.read(uc).read(bo).read(ll).read(d).read(t).read(text).read(raw);
  // These variables held 200, true, LLONG_MIN and other non-zero values from the first pass, so
  // the zeros prove that a read at the end assigns its target and does not merely return.
  EXPECT_EQ(uc, 0);
  EXPECT_FALSE(bo);
  EXPECT_EQ(ll, 0);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(t.toMicroSeconds(), 0);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(raw.empty());
}

// Narrow reads keep the declared width's sign: the same bytes read back
// differently by type.
TEST(BinaryInStream, NarrowReadsRestoreTheSignOfTheDeclaredWidth) {
  std::string const minus1 = bytes({1, 2, 0xFF, 0xFF});
  short s = 0;
  unsigned short u = 0;
  char c = 0;
  long l = 0;
  // Every read gets its own stream because a read moves the cursor past the item, and all four
  // types have to see the same bytes.
  BinaryInStream(minus1).read(s);
  BinaryInStream(minus1).read(u);
  BinaryInStream(minus1).read(c);
  BinaryInStream(minus1).read(l);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(u, 65535);
  EXPECT_EQ(c, -1);     // width 1: the first byte
  EXPECT_EQ(l, 65535);  // no sign extension beyond the bytes read
  // More bytes than the width: the first w bytes count.
  short wide = 0;
  // The temporary string lives until the end of this full expression, so its bytes are still there
  // during the read. The first two, 34 12, give 0x1234; the two 99 bytes are dropped.
  BinaryInStream(bytes({1, 4, 0x34, 0x12, 0x99, 0x99})).read(wide);
  EXPECT_EQ(wide, 0x1234);
  // Any non-zero byte is true.
  bool b = false;
  // 0x80 has its lowest bit clear, so a reader that tested only that bit would give false.
  BinaryInStream(bytes({1, 1, 0x80})).read(b);
  EXPECT_TRUE(b);
}

TEST(BinaryInStream, NullAndEmptyItemsReadAsZeroAndConsumeTheirBytes) {
  // 00 is one byte, 01 00 two: the following item is read correctly.
  std::string const input = bytes({0x00, 1, 1, 7, 1, 0, 1, 1, 8, 0, 1, 0, 1, 2, 'h', 'i'});
  // The bytes split into 00, 01 01 07, 01 00, 01 01 08, then 00, 01 00 and 01 02 'h' 'i'. Taking
  // one byte too many or too few for a null or empty item would shift everything after it.
  BinaryInStream in(input);
  int values[4];
  for (int& v : values) {
    // The 99 shows whether a null item really stores 0 in its target.
    short s = 99;
    in.read(s);
    v = s;
  }
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], 7);
  EXPECT_EQ(values[2], 0);
  EXPECT_EQ(values[3], 8);
  zek::String a("x"), b("y"), c("z");
  in.read(a).read(b).read(c);
  EXPECT_EQ(a, "");
  EXPECT_EQ(b, "");
  EXPECT_EQ(c, "hi");
}

TEST(BinaryInStream, TruncatedNumberIsLoggedAndReadsZero) {
  // The capture has to exist before the read, which is when the notice is logged.
  zek_test::LogCapture cb;
  // The header announces four data bytes and only two follow.
  std::string const input = bytes({1, 4, 1, 2});
  BinaryInStream in(input);
  unsigned long v = 5;
  in.read(v);
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(cb.contains("uncompleted data size 2, expected 4")) << cb.all();
  EXPECT_TRUE(cb.contains("NOTICE")) << cb.all();
  // Three outcomes can be told apart: 0 means the end was reached, 1 that the partial data was
  // left unread, and 9 that the target was never assigned.
  unsigned char rest = 9;
  in.readRaw(rest);  // the two bytes were consumed
  EXPECT_EQ(rest, 0);
}

// An invalid count byte stops the read after one byte, an invalid size after two. A number accepts
// only 1 as its count byte, so F1 fails there, while a byte string looks at the low four bits
// alone and takes F1 as 1.
TEST(BinaryInStream, MalformedItemsThrowAndLeaveTheCursorAfterTheBytesRead) {
  struct Case {
    char const* what;
    std::string input;
    bool number;  // read as a number, else as a byte string
    char const* message;
    // For "size 9" the count and size bytes are consumed, leaving the data byte 1 next; for "los
    // 2" only the count byte is, leaving the size byte 1.
    int next;  // the byte after the failure (-1: at the end)
  } const cases[] = {
      {"size 9", bytes({1, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}), true, "invalid size", 1},
      {"size -1", bytes({1, 0xFF, 5}), true, "invalid size", 5},
      {"los 2", bytes({2, 1, 5}), true, "invalid los", 1},
      {"los F1 number", bytes({0xF1, 1, 5}), true, "invalid los", 1},
      {"string los 5", bytes({5, 1, 2, 3, 4, 5}), false, "invalid los", 1},
      {"string los F", bytes({0xFF, 1, 0x28}), false, "invalid los", 1},
  };
  for (Case const& c : cases) {
    BinaryInStream in(c.input);
    try {
      if (c.number) {
        long long v;
        in.read(v);
      } else {
        zek::Bytes v;
        in.read(v);
      }
      ADD_FAILURE() << c.what;
    } catch (zek::BinaryDecodeException const& e) {
      EXPECT_EQ(std::string(e.what()), std::string("BinaryDecodeException: ") + c.message)
          << c.what;
      EXPECT_STREQ(e.func(), "zek::BinaryInStream::read") << c.what;
    }
    // The stream that threw is used again here: the exception leaves it readable from where it
    // stopped.
    unsigned char next = 0;
    in.readRaw(next);
    EXPECT_EQ(next, c.next) << c.what;
  }
  // Malformed-looking bytes that end first are not errors.
  long long v = 1;
  // A count byte of 5 would be invalid, but the input ends before a size byte, and the end is
  // treated first. The result is 0 and replaces the earlier 1.
  BinaryInStream(bytes({5})).read(v);
  EXPECT_EQ(v, 0);
  zek::Bytes s;
  EXPECT_NO_THROW(BinaryInStream(bytes({9})).read(s));
}

// Unlike a truncated number, which reads as zero, a truncated byte string keeps the bytes that are
// present. Up to four size bytes are accepted: 04 02 00 00 00 announces two bytes and yields "xy".
TEST(BinaryInStream, ByteStringsCutShortGiveWhatIsThere) {
  struct {
    std::string input;
    char const* result;
  } const cases[] = {
      {bytes({1, 5, 'a', 'b'}), "ab"},          // data cut off
      {bytes({2, 5}), ""},                      // size bytes cut off
      {bytes({1, 5}), ""},                      // nothing after the size
      {bytes({0xF1, 2, 'a', 'b', 'c'}), "ab"},  // high nibble is a caller's flag
      {bytes({4, 2, 0, 0, 0, 'x', 'y'}), "xy"},
      {bytes({0x10, 'x'}), ""},  // k = 0
  };
  for (auto const& c : cases) {
    // The old content must be replaced even when the item yields nothing.
    zek::Bytes b(istr("junk"));
    BinaryInStream(c.input).read(b);
    EXPECT_EQ(std::string(istr(b)), c.result) << hex(c.input);
  }
}

TEST(BinaryInStream, RawReadsAndCopies) {
  // The literal is split because a hex escape takes every hex digit that follows; in one piece,
  // \x13 would swallow "abcdef" as well.
  std::string const input =
      "\x13"
      "abcdef";
  BinaryInStream in(input);
  // The low four bits of 0x13 are returned, and the whole byte is consumed.
  EXPECT_EQ(in.readLos(), 3);
  char buf[4] = {};
  // The count works both ways: the call takes the number of bytes wanted and leaves the number
  // delivered.
  unsigned long n = 4;
  in.readRaw(buf, &n);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  BinaryInStream copy(in);  // copies the cursor, not the bytes
  // Ten are requested but only "ef" is left, so two bytes are copied and n becomes 2.
  n = 10;
  in.readRaw(buf, &n);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::string(buf, 2), "ef");
  n = 3;
  in.readRaw(buf, &n);
  EXPECT_EQ(n, 0u);
  char c = 'q';
  in.readRaw(c);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(in.readLos(), 0);
  // The copy was made when the cursor stood at 'e'. Reading the first stream to its end has not
  // moved it.
  copy.readRaw(c);
  EXPECT_EQ(c, 'e');
  // Giving the stream new input also puts the cursor at its start, so the next read finds a
  // complete item holding 5.
  copy.str(istr("\x01\x01\x05", 3));
  short s;
  copy.read(s);
  EXPECT_EQ(s, 5);
}

// These helpers handle bare little-endian integers without count or size bytes. The width caps
// what is written: 0x10000 at width 2 becomes 00 00 with no error, whereas the stream's write of a
// long throws when the value does not fit.
TEST(BinaryStream, StaticIntegerHelpers) {
  struct {
    long long v;
    unsigned long w;
    char const* bytes;
  } const writes[] = {
      {0, 4, "00"},          {127, 4, "7F"},   {128, 4, "80 00"},
      {300, 4, "2C 01"},     {-1, 2, "FF FF"}, {-1, 8, "FF FF FF FF FF FF FF FF"},
      {0x10000, 2, "00 00"}, {255, 1, "FF"},   {1LL << 56, 8, "00 00 00 00 00 00 00 01"}};
  for (auto const& c : writes) {
    // Eight bytes are enough because no row uses a width above 8.
    char buf[8];
    unsigned long const n = BinaryStream::writeInt(buf, c.v, c.w);
    EXPECT_EQ(hex(istr(buf, n)), c.bytes) << c.v;
    // The unsigned overload must choose the same length for the same bit pattern, including -1
    // seen as a huge value.
    unsigned long const m = BinaryStream::writeInt(buf, static_cast<unsigned long long>(c.v), c.w);
    EXPECT_EQ(m, n);
  }
  char const le[] = {0x34, 0x12, 0x78, 0x56};
  // The smaller of the available length and the width decides: four bytes at width 2 and two bytes
  // at width 8 both use only 34 12.
  EXPECT_EQ(BinaryStream::readUint(le, 4, 2), 0x1234u);
  EXPECT_EQ(BinaryStream::readUint(le, 2, 8), 0x1234u);
  EXPECT_EQ(BinaryStream::readUint(istr(le, 4), 4), 0x56781234u);
  EXPECT_EQ(BinaryStream::readUint(le, -1, 4), 0u);
  // The helper does not extend the sign itself. FE FF comes back as 65534, and only the cast to
  // short turns it into -2, as the next check confirms.
  EXPECT_EQ(static_cast<short>(BinaryStream::readInt("\xFE\xFF", 2, 2)), -2);
  EXPECT_EQ(BinaryStream::readInt(istr("\xFE\xFF", 2), 2), 0xFFFE);
}

TEST(BinaryStream, ScramblerIsItsOwnInverse) {
  int changed = 0;
  for (int b = 0; b < 256; ++b) {
    unsigned char const c = static_cast<unsigned char>(b);
    EXPECT_EQ(BinaryStream::encrypt(BinaryStream::decrypt(c)), c);
    EXPECT_EQ(BinaryStream::decrypt(c), BinaryStream::encrypt(c));
    changed += BinaryStream::encrypt(c) != c;
  }
  EXPECT_GE(changed, 240);  // an involution of this kind fixes at most 16 bytes
  // 600 bytes run through the 256-byte key period twice and into a third, so the wrap is covered.
  std::string buf(600, '\0');
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<char>(i * 7);
  std::string const original = buf;
  BinaryStream::encrypt(zek::ostr(&buf[0], buf.size()));
  EXPECT_NE(buf, original);
  // The key repeats with the position modulo 256.
  EXPECT_EQ(buf[3] ^ original[3], buf[259] ^ original[259]);
  // Since the key depends on the position, decoding has to start at the same offset as encoding
  // did, here the first byte.
  BinaryStream::decrypt(zek::ostr(&buf[0], buf.size()));
  EXPECT_EQ(buf, original);
}

// Longlong and Ulonglong hold long long / unsigned long long: code that
// keeps a long long& or long long* into them compiles, the widths stay 64
// bits, and int64_t values still go in and out.
TEST(BinaryStream, LonglongWrappersGiveLongLongReferences) {
  // Equal size would not be enough: where int64_t is long, it is a different type from long long,
  // and a long long& cannot bind to it.
  static_assert(std::is_same<zek::Longlong::value_type, long long>::value, "long long");
  static_assert(std::is_same<zek::Ulonglong::value_type, unsigned long long>::value,
                "unsigned long long");
  static_assert(sizeof(zek::Longlong) == 8 && sizeof(zek::Ulonglong) == 8, "64 bits");
  BinaryOutStream o;
  o.write(zek::Longlong(LLONG_MIN)).write(zek::Ulonglong(ULLONG_MAX));
  BinaryInStream in(o.str());
  zek::Longlong ll;
  zek::Ulonglong ull;
  in.read(ll).read(ull);
  long long& r = ll;  // the conversion to a reference of the value
  // The pointer refers to the wrapper's own value, so the 7 stored through it later must show up
  // in ll.value().
  long long* p = &ll.value();
  unsigned long long& ur = ull.value();
  EXPECT_EQ(r, LLONG_MIN);
  EXPECT_EQ(*p, LLONG_MIN);
  EXPECT_EQ(ur, ULLONG_MAX);
  std::int64_t const fixed = -5;
  zek::Longlong fromFixed(fixed);
  std::int64_t const back = fromFixed;
  EXPECT_EQ(back, -5);
  *p = 7;
  EXPECT_EQ(ll.value(), 7);
  // -9000000000 lies outside the 32-bit range, so parsing through a narrower type would give
  // another number.
  EXPECT_EQ(zek::Longlong(zek::String("-9000000000")).value(), -9000000000LL);
}

}  // namespace
