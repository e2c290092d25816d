// StringRef: cut appends, throwing moves, column formatting, checked access.
#include "zek/string/string_ref.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "zek/base/bytes.h"
#include "zek/base/exception.h"
#include "zek/base/scalar.h"
#include "zek/log/dumper.h"
#include "zek/string/string.h"

namespace zek {
namespace {

// Drives a bounded write cursor laid over arrays the test owns. The tests preset the array, write
// through the cursor, then compare the raw bytes, so a write beyond the capacity or a moved cursor
// shows up. Cases that share a check sit in tables of captureless lambdas, each run from a known
// cursor position. Content is copied out by explicit length because a full buffer has no NUL to
// stop at.
std::string all(unsigned char const* p, unsigned long n) {
  return std::string(reinterpret_cast<char const*>(p), n);
}

TEST(StringRef, AppendIsCutToTheCapacityAndTerminatedWhileRoomIsLeft) {
  unsigned char buf[9];
  std::memset(buf, '#', sizeof buf);
  // The capacity is one less than the array, which leaves buf[8] as a guard byte.
  StringRef r(buf, 8);
  r.append("abc");
  EXPECT_EQ(3u, r.size());
  EXPECT_EQ(0, buf[3]);
  // Three of 8 bytes are used, so 5 of the 7 offered fit: "defgh" goes in and "ij" is dropped
  // without an exception.
  r.append("defghij", npos);
  EXPECT_EQ(8u, r.size());
  EXPECT_EQ("abcdefgh", all(buf, 8));
  EXPECT_EQ('#', buf[8]);  // full: no terminator, nothing past the capacity
  EXPECT_EQ(0u, r.left());
  EXPECT_THROW(++r, OutOfRangeException);
  EXPECT_EQ(8u, r.size());

  r.assign("xy", 1);
  EXPECT_EQ(1u, r.size());
  EXPECT_EQ("x", std::string(istr(r)));
  r.append(static_cast<char const*>(nullptr), 5);  // null source appends nothing
  EXPECT_EQ(1u, r.size());
  r << istr("12") << 'c';
  r += static_cast<unsigned char>('d');
  EXPECT_EQ("x12cd", std::string(istr(r)));
  StringRef copy = r + istr("!");  // the copy moves, the original does not
  EXPECT_EQ(6u, copy.size());
  EXPECT_EQ(5u, r.size());
  // r still stands at 5, so this byte goes to index 5, right behind "x12cd".
  r << Byte('E');
  EXPECT_EQ('E', buf[5]);
}

TEST(StringRef, ThrowingMovesNameTheirFunctionAndKeepTheCursor) {
  char buf[4];
  // The third argument is the starting position: 3 of 4 bytes are used, so exactly one more step
  // fits.
  StringRef r(buf, 4, 3);
  struct Case {
    char const* func;
    void (*move)(StringRef&);
    unsigned long after;
  } const cases[] = {
      {"zek::StringRef::advance", [](StringRef& x) { x.advance(2); }, 3},
      {"zek::StringRef::advance", [](StringRef& x) { x.advance(npos); }, 3},
      {"zek::StringRef::operator`++'",
       [](StringRef& x) {
         // The first step, from 3 to 4, holds. The second would pass the capacity and throws,
         // which leaves the cursor at 4 and not back at 3.
         x++;
         ++x;
       },
       4},
      {"zek::StringRef::operator`++'", [](StringRef& x) { x << 'a' << 'b'; }, 4},
  };
  for (Case const& c : cases) {
    r.rewind(3);
    try {
      c.move(r);
      // Reached only when the move did not throw.
      ADD_FAILURE() << c.func;
    } catch (OutOfRangeException const& e) {
      EXPECT_STREQ("OutOfRangeException: OutOfRangeException", e.what());
      EXPECT_STREQ(c.func, e.func());
    }
    EXPECT_EQ(c.after, r.size()) << c.func;  // the step that fits was made, the failing one not
  }
  r.rewind(0);
  // Landing exactly on the capacity is allowed; only a move beyond it throws.
  r.advance(4);
  EXPECT_EQ(4u, r.size());
}

TEST(StringRef, ColumnFormatting) {
  struct Case {
    char const* what;
    unsigned long cap;
    void (*format)(StringRef&);
    char const* expect;
  } const cases[] = {
      {"right", 6, [](StringRef& r) { r.right(istr("abc")); }, "xx abc"},
      {"right cut", 4, [](StringRef& r) { r.right(istr("abcdef")); }, " def"},
      {"center", 9, [](StringRef& r) { r.center(istr("abc")); }, "xx abc xx"},
      {"center cut", 5, [](StringRef& r) { r.center(istr("abcdefg")); }, " cde "},
      {"left", 6, [](StringRef& r) { r.left(istr("abc")); }, "abc xx"},
      {"left cut", 4, [](StringRef& r) { r.left(istr("abcdef")); }, "abc "},
      {"right fill", 6, [](StringRef& r) { r.right('.', 3); }, "xx ..."},
      {"right fill cut", 3, [](StringRef& r) { r.right('.', 9); }, " .."},
      {"empty text", 4, [](StringRef& r) { r.left(istr("")).right(istr()).center(istr("")); },
       "xxxx"},
      {"zero count", 4, [](StringRef& r) { r.right('.', 0); }, "xxxx"},
      {"center needs 2", 1, [](StringRef& r) { r.center(istr("a")); }, "x"},
  };
  for (Case const& c : cases) {
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    // Formatting uses the whole capacity, not the room behind the cursor, and the cursor stays at
    // 1. "right" in 6 cells puts "abc" last and one space before it, and the first two cells keep
    // their 'x'. "center cut" has 5 cells, less two spaces leaves 3, so "abcdefg" loses two
    // characters on each side and gives " cde ".
    StringRef r(buf, c.cap, 1);
    c.format(r);
    EXPECT_EQ(std::string(c.expect), std::string(buf, c.cap)) << c.what;
    EXPECT_EQ(1u, r.size()) << c.what;
    EXPECT_EQ('x', buf[c.cap]) << c.what;
  }
  StringRef none;
  none.left(istr("abc")).right('x', 3).center(istr("abc"));  // capacity 0: nothing
  EXPECT_TRUE(none.null());
}

TEST(StringRef, FillShiftRewindAndAccess) {
  unsigned char buf[8] = {0};
  StringRef r(buf, 8);
  r.fill('-', 3).fill('=', 100);
  EXPECT_EQ(8u, r.size());
  EXPECT_EQ("---=====", all(buf, 8));
  // rewind takes a position, not a distance: the cursor goes from 8 to 2, where the last dash is.
  r.rewind(2);
  EXPECT_EQ('-', *r);
  r.rewind(50);  // cut to the capacity
  EXPECT_EQ(8u, r.size());
  EXPECT_EQ(0, *r);  // full: no byte at the write position

  EXPECT_EQ('-', r.at(0));
  // Reading through a const reference yields NUL when out of range, while at() on the non-const
  // object throws.
  StringRef const& cr = r;
  EXPECT_EQ(0, cr.at(8));  // one past a full buffer: the shared NUL
  EXPECT_EQ(0, cr.at(1000));
  EXPECT_THROW(r.at(8), OutOfRangeException);
  try {
    r.at(9) = 'x';
  } catch (OutOfRangeException const& e) {
    EXPECT_STREQ("zek::CharAt", e.func());
    EXPECT_STREQ("zek::OutOfRangeException: zek::OutOfRangeException", e.what());
  }

  // The start moves up 3 bytes, the capacity falls from 8 to 5 and the cursor returns to 0.
  r.shift(3);
  EXPECT_EQ(buf + 3, r.buffer());
  EXPECT_EQ(5u, r.max_size());
  EXPECT_EQ(0u, r.size());
  r.shift(99);  // cut to the capacity
  EXPECT_EQ(0u, r.max_size());
  EXPECT_EQ(buf + 8, r.buffer());

  Bytes b(10);
  // The cursor takes its capacity from b and writes into the same memory, so b must outlive it.
  StringRef over(b);
  EXPECT_EQ(10u, over.max_size());
  EXPECT_EQ(b.buffer(), over.buffer());
  StringRef bad(static_cast<char*>(nullptr), 10, 5);  // a null buffer has no room
  EXPECT_EQ(0u, bad.max_size());
  bad.append("abc");
  EXPECT_EQ(0u, bad.size());
}

TEST(StringRef, Dump) {
  char buf[8];
  StringRef r(buf, 8);
  r.append("ab");
  std::ostringstream os;
  r.dump(os);
  EXPECT_EQ("{\"ab\", 2, 8}", os.str());
  dumper d;
  r.dump(d);
  EXPECT_EQ("@zek::StringRef {\n    buffer_ = \"ab\"\n    curSize_ = 2\n    maxSize_ = 8\n}",
            d.str());
}

TEST(NormalizeName, RunsOfDotsAndColonsBecomeOneDot) {
  EXPECT_EQ("a.b.c", normalizeName(istr("a.::b..c")));
  // Runs at either end also become one dot; they are not trimmed away.
  EXPECT_EQ(".a.", normalizeName(istr("::a:")));
  EXPECT_EQ("", normalizeName(istr()));
  EXPECT_EQ("abc", normalizeName(istr("abc")));
}

}  // namespace
}  // namespace zek
