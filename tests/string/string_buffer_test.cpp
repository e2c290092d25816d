// StringBuffer: inline store and growth, positions, reads, the copying
// operators, checked access and dumps.
#include "zek/string/string_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "zek/base/exception.h"
#include "zek/log/dumper.h"

namespace zek {
namespace {

// Checks a byte buffer that holds up to 255 bytes inside the object and moves to the heap when it
// needs more. Appends advance the put position, psize, and reads advance a separate get position,
// gsize, without removing bytes. The copying operators work on a new buffer and leave their left
// operand as it was. The helper takes its length from psize rather than from the terminator, so
// the tests compare exactly the written bytes.
std::string text(StringBuffer const& b) { return std::string(b.c_str(), b.psize()); }

TEST(StringBuffer, InlineUntil255BytesThenGrowsTwicePlusTwo) {
  StringBuffer b(10);
  EXPECT_TRUE(b.isInternal());
  EXPECT_EQ(255u, b.max_size());
  EXPECT_EQ(0, b.c_str()[0]);
  std::string const big(300, 'q');
  b.append("ab", 2);
  b.append(big.data(), big.size());
  EXPECT_FALSE(b.isInternal());
  // 2 + 300 bytes do not fit in 255, and the new capacity is 2 * 255 + 2 = 512.
  EXPECT_EQ(512u, b.max_size());
  EXPECT_EQ("ab" + big, text(b));
  EXPECT_EQ(0, b.c_str()[302]);  // the terminator survived the move

  StringBuffer heap(1000);
  EXPECT_FALSE(heap.isInternal());
  EXPECT_EQ(1000u, heap.max_size());
  StringBuffer exact(256);  // 256 is no longer inline
  EXPECT_FALSE(exact.isInternal());

  StringBuffer full;
  std::string const s255(255, 'x');
  full.append(s255.data(), s255.size());
  EXPECT_TRUE(full.isInternal());
  // The 255 bytes filled the inline store exactly, so this single byte forces the move to the
  // heap.
  full += static_cast<unsigned char>('y');
  EXPECT_EQ(512u, full.max_size());
  EXPECT_EQ(s255 + "y", text(full));
}

TEST(StringBuffer, AppendOfItsOwnBytesSurvivesTheGrowth) {
  StringBuffer b;
  std::string const s(200, 'a');
  b.append(s.data(), s.size());
  b.append(b.buffer(), b.psize());  // source is the inline store being left
  EXPECT_EQ(s + s, text(b));
  // 405 bytes fit in the grown storage, so here the source overlaps the buffer without a move.
  b.append(b.buffer() + 10, 5);
  EXPECT_EQ(s + s + "aaaaa", text(b));
  b.append(b.c_str(), 1000);  // more than is written: only the written bytes
  // 405 bytes were written, so the request for 1000 is cut to 405 and the total becomes 810.
  EXPECT_EQ(810u, b.psize());
}

TEST(StringBuffer, ReadsFollowTheGetPosition) {
  StringBuffer b(istr("hello"));
  unsigned char out[8] = {0};
  // The count goes both ways: the wanted number in, the number really read out. It has to be set
  // again before each read.
  unsigned long n = 3;
  b.read(out, n);
  EXPECT_EQ(3u, n);
  EXPECT_EQ(3u, b.gsize());
  EXPECT_EQ(0, std::memcmp(out, "hel", 3));
  n = 8;
  b.read(out, n);
  EXPECT_EQ(2u, n);
  EXPECT_EQ(b.psize(), b.gsize());
  n = 8;
  b.read(out, n);
  EXPECT_EQ(0u, n);
  unsigned char c = '?';
  b -= c;
  EXPECT_EQ('?', c);  // nothing left: unchanged

  StringBuffer r(istr("wxyz"));
  r -= c;
  EXPECT_EQ('w', c);
  char dest[8];
  // The cursor starts at 1, so the three bytes left in r land at dest + 1.
  StringRef ref(dest, 8, 1);
  r -= ref;
  EXPECT_EQ(0, std::memcmp(dest + 1, "xyz", 3));
  EXPECT_EQ(1u, ref.size());  // a copy was passed: the caller's cursor stays
  EXPECT_EQ(4u, r.gsize());
}

TEST(StringBuffer, CopiesTakeTheWrittenBytesOnly) {
  StringBuffer a(istr("abc"));
  unsigned char c;
  a -= c;
  StringBuffer b(a);
  EXPECT_EQ("abc", text(b));
  // The copy starts reading from the beginning although one byte of a was already read.
  EXPECT_EQ(0u, b.gsize());
  EXPECT_EQ(1u, a.gsize());

  StringBuffer big(2000);
  big.append("12", 2);
  StringBuffer copy(big);
  EXPECT_EQ(2000u, copy.max_size());  // the capacity is requested again
  copy = a;
  EXPECT_EQ("abc", text(copy));
  StringBuffer& alias = copy;
  // Assigning a buffer to itself through a reference must not clear the bytes before they are
  // copied.
  copy = alias;
  EXPECT_EQ("abc", text(copy));
  copy = istr("zz");
  EXPECT_EQ("zz", text(copy));

  StringBuffer plus = a + static_cast<unsigned char>('d');
  EXPECT_EQ("abcd", text(plus));
  EXPECT_EQ("abcxyz", text(a + istr("xyz")));
  EXPECT_EQ("abc", text(a));

  unsigned char first = 0;
  // The read happens on a copy whose get position is 0, so it yields 'a' although a itself already
  // stands at 1.
  StringBuffer minus = a - first;
  EXPECT_EQ('a', first);
  EXPECT_EQ("abc", text(minus));
  char dest[2];
  // The target has room for two bytes and limits the read; the returned buffer still holds all
  // three.
  StringBuffer minus2 = a - StringRef(dest, 2);
  EXPECT_EQ(0, std::memcmp(dest, "ab", 2));
  EXPECT_EQ("abc", text(minus2));

  StringBuffer moved(std::move(big));
  EXPECT_EQ("12", text(moved));
  // The moved-from buffer goes back to an empty inline state.
  EXPECT_TRUE(big.isInternal());
  EXPECT_TRUE(big.empty());
}

TEST(StringBuffer, SwapExchangesInlineAndHeapStates) {
  StringBuffer small(istr("tiny"));
  std::string const s(400, 'h');
  StringBuffer large(istr(s.data(), s.size()));
  // Inline bytes live inside the object, so exchanging pointers alone would leave one buffer
  // pointing into the other.
  small.swap(large);
  EXPECT_EQ(s, text(small));
  EXPECT_FALSE(small.isInternal());
  EXPECT_EQ("tiny", text(large));
  EXPECT_TRUE(large.isInternal());
}

TEST(StringBuffer, PositionsAccessAndViews) {
  StringBuffer b(istr("abcdef"));
  b.gsize(2);
  EXPECT_EQ('c', *b.gbuf());
  EXPECT_EQ(b.buffer() + 6, b.pbuf());
  b.psize(4);
  EXPECT_EQ("abcd", b.str());
  // Moving the put position back writes a new terminator over the old 'e'.
  EXPECT_EQ(0, b.c_str()[4]);
  b.psize(1);  // the get position is cut with it
  EXPECT_EQ(1u, b.gsize());
  b.psize(100000);  // cut to the capacity
  EXPECT_EQ(255u, b.psize());
  b.size(3);
  EXPECT_EQ(3u, b.size());

  StringBuffer const& cb = b;
  EXPECT_EQ('a', cb.at(0));
  EXPECT_EQ(0, cb.at(3));
  EXPECT_EQ(0, cb.at(200));  // beyond the written bytes: the shared NUL
  b.at(255) = 0;             // the terminator byte is inside the storage
  EXPECT_THROW(b.at(256), OutOfRangeException);

  istr v = b;
  EXPECT_EQ(3u, v.size());
  ostr o = b;
  // A view for writing gets the whole capacity, where the reading view above gets the three
  // written bytes.
  EXPECT_EQ(255u, o.max_size());
  StringRef r = b;
  EXPECT_EQ(3u, r.size());
  EXPECT_EQ(255u, r.max_size());
}

TEST(StringBuffer, Dump) {
  StringBuffer b(istr("hi"));
  unsigned char c;
  b -= c;
  std::ostringstream os;
  b.dump(os);
  // The fields are text, capacity, put position, get position and the inline flag.
  EXPECT_EQ("{\"hi\", 255, 2, 1, true}", os.str());
  dumper d;
  b.dump(d);
  EXPECT_EQ(
      "@zek::StringBuffer {\n    data() = \"hi\"\n    max_size() = 255\n    psize() = 2\n"
      "    gsize() = 1\n    internal_ = true\n}",
      d.str());
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

TEST(StringBuffer, FailedGrowthKeepsTheStorageAndCutsTheAppend) {
  StringBuffer b(istr("0123456789"));
  std::string const src(300, 's');
  // Growth fails, so 255 - 10 = 245 bytes are copied. That stays within the 300 bytes src really
  // has, although the count claims far more.
  b.append(src.data(), 1UL << 50);  // no such allocation: only what fits is copied
  EXPECT_TRUE(b.isInternal());
  EXPECT_EQ(255u, b.max_size());
  EXPECT_EQ(255u, b.psize());
  EXPECT_EQ("0123456789" + std::string(245, 's'), std::string(b.c_str(), b.psize()));
  EXPECT_EQ(0, b.c_str()[255]);
  b.needMore(npos);  // cannot be met: nothing changes
  EXPECT_EQ(255u, b.max_size());
  StringBuffer huge(1UL << 50);  // an impossible request starts inline
  EXPECT_TRUE(huge.isInternal());
  EXPECT_EQ(255u, huge.max_size());
}

}  // namespace
}  // namespace zek
