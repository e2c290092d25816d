// Bytes: growth sizes, copies, self-referencing appends, ordering.
#include "zek/base/bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "zek/string/string.h"

namespace zek {
namespace {

// The tests pin down how the buffer grows, who owns it and what happens when the source of an
// append or assign lies in the buffer itself. max_size() serves as the view on allocation, since
// it changes only when the array does. text() compares exactly size() bytes, so leftovers beyond
// the size do not matter.
std::string text(Bytes const& b) { return std::string(b.c_str(), b.size()); }

TEST(Bytes, GrowsTwicePlusTwoFromExactFirstNeed) {
  Bytes b;
  EXPECT_EQ(nullptr, b.buffer());
  EXPECT_EQ(0u, b.max_size());
  b.append(istr("abcde"));
  EXPECT_EQ(5u, b.max_size());
  // One byte over the capacity of 5 grows it to 2 * 5 + 2 = 12.
  b.append(istr("f"));
  EXPECT_EQ(12u, b.max_size());
  EXPECT_EQ("abcdef", text(b));

  Bytes one;
  one.append(istr("x"));  // first need 1 gives max(2, 1)
  EXPECT_EQ(2u, one.max_size());
  one.resize(1);  // never shrinks
  EXPECT_EQ(2u, one.max_size());

  Bytes sized(7);  // exactly n bytes, size 0
  EXPECT_EQ(7u, sized.max_size());
  EXPECT_TRUE(sized.empty());
  sized.init(3);
  EXPECT_EQ(7u, sized.max_size());
}

TEST(Bytes, CopyAssignSwapAndClear) {
  Bytes a(istr("hello"));
  Bytes b(a);
  EXPECT_EQ("hello", text(b));
  // Different arrays show that the copy is deep.
  EXPECT_NE(a.buffer(), b.buffer());
  b = istr("xy");
  EXPECT_EQ("xy", text(b));
  Bytes& alias = b;
  b = alias;  // self-assignment
  EXPECT_EQ("xy", text(b));
  a.swap(b);
  EXPECT_EQ("xy", text(a));
  EXPECT_EQ("hello", text(b));
  b.clear();
  EXPECT_EQ(nullptr, b.buffer());
  EXPECT_EQ(0u, b.max_size());
  EXPECT_EQ(0u, b.size());
  b.assign(istr());  // null view: nothing copied, size 0
  EXPECT_EQ(0u, b.size());
  Bytes moved(std::move(a));
  EXPECT_EQ("xy", text(moved));
  EXPECT_EQ(nullptr, a.buffer());
}

TEST(Bytes, AppendOfItsOwnBytesSurvivesTheGrowth) {
  Bytes b(istr("abc"));
  ASSERT_EQ(3u, b.max_size());
  b.append(istr(b));  // the source array is released by the growth
  EXPECT_EQ("abcabc", text(b));
  // Growing from 3 gave 2 * 3 + 2 = 8, so these two bytes fit without a new array, and source and
  // target share one.
  b.append(istr(b.c_str() + 1, 2));
  EXPECT_EQ("abcabcbc", text(b));
  // The source starts at offset 3 of the array being overwritten, so it must still be readable
  // while it is copied to the front.
  b.assign(istr(b.c_str() + 3, 3));
  EXPECT_EQ("abc", text(b));
}

TEST(Bytes, SizeSetterStaysInsideTheCapacity) {
  Bytes b(4);
  b.size(3);
  EXPECT_EQ(3u, b.size());
  // A size above the capacity of 4 is cut down to 4.
  b.size(100);
  EXPECT_EQ(4u, b.size());
}

TEST(Bytes, OrdersLikeViews) {
  Bytes b(istr("abc"));
  EXPECT_TRUE(b == istr("abc"));
  EXPECT_TRUE(b < istr("abcd"));
  EXPECT_TRUE(b > istr("abb"));
  EXPECT_TRUE(b != istr("ab"));
  EXPECT_TRUE(b <= istr("abc"));
  EXPECT_TRUE(b >= istr("\x01"));
  ostr o = b;
  EXPECT_EQ(b.max_size(), o.max_size());
}

TEST(Bytes, ConversionsIntoBytes) {
  Bytes out(istr("stale"));
  // Empty input must still clear the earlier content.
  ansiToUtf8(istr(""), out);
  EXPECT_TRUE(out.empty());
  // U+4E2D in code page 936 is D6 D0, in UTF-8 E4 B8 AD.
  ansiToUtf8(istr("\xD6\xD0"), out);
  EXPECT_EQ("\xE4\xB8\xAD", text(out));
  unsigned short const w[] = {0x4E2D, 0x41, 0};
  wstringToUtf8(iwstr(w), out);
  // The literal is split because A is a hex digit: joined, the last escape would be read as \xADA.
  EXPECT_EQ(
      "\xE4\xB8\xAD"
      "A",
      text(out));
  String s("\xD6\xD0");
  s.toUtf8(out);
  EXPECT_EQ("\xE4\xB8\xAD", text(out));
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

TEST(Bytes, FailedAllocationThrowsAndKeepsTheContent) {
  Bytes b(istr("keep"));
  // 2 to the power 50 bytes is one pebibyte, more than can be allocated. The new array must be
  // obtained before the old one is released, or the content would be lost here.
  EXPECT_THROW(b.resize(1UL << 50), std::bad_alloc);
  EXPECT_EQ("keep", text(b));
  EXPECT_EQ(4u, b.max_size());
}

}  // namespace
}  // namespace zek
