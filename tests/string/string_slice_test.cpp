// StringSlice: cursor moves and their exceptions, bulk reads, delimiter
// scans, ordering and dumps.
#include "zek/string/string_slice.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "zek/base/byte_ref.h"
#include "zek/base/exception.h"
#include "zek/base/scalar.h"
#include "zek/log/dumper.h"
#include "zek/string/string.h"

namespace zek {
namespace {

std::string s(istr v) { return std::string(v.data() ? v.data() : "", v.size()); }

TEST(StringSlice, Construction) {
  StringSlice a("abc");
  EXPECT_EQ(3u, a.size());
  EXPECT_EQ(0u, a.cursor());
  StringSlice n(static_cast<char const*>(nullptr));
  EXPECT_EQ(nullptr, n.data());
  EXPECT_TRUE(n.empty());
  EXPECT_TRUE(n.eof());
  std::string const str("hello");
  EXPECT_EQ(5u, StringSlice(str).size());
  EXPECT_EQ(5u, StringSlice(String("hello")).size());
  EXPECT_EQ(2u, StringSlice(istr("ab")).size());
  StringSlice c("abcdef", 6, 9);  // a cursor beyond the end is cut
  EXPECT_EQ(6u, c.cursor());
  StringSlice z(static_cast<char const*>(nullptr), 10, 0);  // no bytes, no size
  EXPECT_EQ(0u, z.size());
}

TEST(StringSlice, ThrowingMovesNameTheirFunctionAndKeepTheCursor) {
  StringSlice sl("abc");
  struct Case {
    char const* func;
    void (*move)(StringSlice&);
  } const cases[] = {
      {"zek::StringSlice::operator`++'", [](StringSlice& x) { ++x; }},
      {"zek::StringSlice::operator`++'", [](StringSlice& x) { x++; }},
      {"zek::StringSlice::operator`++'",
       [](StringSlice& x) {
         char c;
         x >> c;
       }},
      {"zek::StringSlice::operator`++'",
       [](StringSlice& x) {
         unsigned char c;
         x >> c;
       }},
      {"zek::StringSlice::operator`++'",
       [](StringSlice& x) {
         Byte b;
         x >> b;
       }},
      {"zek::StringSlice::advance", [](StringSlice& x) { x.advance(1); }},
      {"zek::StringSlice::advance", [](StringSlice& x) { x.advance(npos); }},
      {"zek::StringSlice::rewind", [](StringSlice& x) { x.rewind(4); }},
  };
  for (Case const& c : cases) {
    sl.rewind(3);
    try {
      c.move(sl);
      ADD_FAILURE() << c.func;
    } catch (OutOfRangeException const& e) {
      EXPECT_STREQ("OutOfRangeException: OutOfRangeException", e.what());
      EXPECT_STREQ(c.func, e.func());
    }
    EXPECT_EQ(3u, sl.cursor()) << c.func;
  }
  sl.rewind(3);
  EXPECT_TRUE(sl.eof());
  sl.rewind(0);
  sl.advance(3);
  EXPECT_TRUE(sl.eof());
}

TEST(StringSlice, ReadsBytesAndViews) {
  StringSlice sl("abcdefgh");
  char c = 0;
  unsigned char u = 0;
  Byte b;
  sl >> c >> u >> b;
  EXPECT_EQ('a', c);
  EXPECT_EQ('b', u);
  EXPECT_EQ('c', b.value());
  EXPECT_EQ('d', *sl);
  EXPECT_EQ(5u, sl.left());
  EXPECT_EQ("de", s(sl.next(2)));
  unsigned char out[8];
  unsigned long n = 2;
  sl.read(out, n);
  EXPECT_EQ(2u, n);
  EXPECT_EQ('f', out[0]);
  EXPECT_EQ("h", s(sl.next(10)));  // cut to what is left
  EXPECT_TRUE(sl.eof());
  EXPECT_EQ(0, *sl);  // at the end: NUL
  n = 4;
  sl.read(out, n);
  EXPECT_EQ(0u, n);
  sl.rewind(6);
  EXPECT_EQ("gh", s(sl.readAllLeft()));
  EXPECT_TRUE(sl.eof());
  EXPECT_EQ("abcdefgh", s(istr(sl)));  // the whole slice
  EXPECT_EQ('h', sl.at(7));
  EXPECT_EQ(0, sl.at(8));  // one past the end is never read
  EXPECT_EQ(0, sl.at(npos));

  unsigned char target = 0;
  StringSlice bits("\xF3");
  ByteRef(target, 0x0F)(bits);
  EXPECT_EQ(0x03, target);
  EXPECT_TRUE(bits.eof());
  EXPECT_THROW(ByteRef(target, 0xFF)(bits), OutOfRangeException);
}

TEST(StringSlice, MatchAndDelimiterScans) {
  StringSlice sl("abc,def");
  EXPECT_TRUE(sl.match(istr("abc")));
  EXPECT_TRUE(sl.match(istr("")));
  EXPECT_FALSE(sl.match(istr("abd")));
  EXPECT_FALSE(sl.match(istr("abc,defg")));  // more than is left
  EXPECT_EQ("abc", s(sl.readUntil(istr(","))));
  EXPECT_EQ('d', *sl);
  EXPECT_EQ("def", s(sl.readUntil(istr(","))));
  EXPECT_TRUE(sl.eof());  // no skip at the end

  StringSlice e("xyz");
  e.advance(1);
  istr r = e.readUntil(istr(""));
  EXPECT_EQ(0u, r.size());
  EXPECT_EQ(1u, e.cursor());

  // The delimiter is never looked for past the end of the slice.
  StringSlice t("abcdx", 4, 0);  // ends in c, d; the x is outside
  EXPECT_EQ("abcd", s(t.readUntil(istr("dx"))));
  StringSlice cx("abcx");
  EXPECT_EQ("abcx", s(cx.readUntil(istr("cd"))));

  // Multi-byte delimiters, false starts and a match at the very end.
  StringSlice m("a--b-c--");
  EXPECT_EQ("a", s(m.readUntil(istr("--"))));
  EXPECT_EQ("b-c", s(m.readUntil(istr("--"))));
  EXPECT_TRUE(m.eof());

  StringSlice k("key=value;next");
  EXPECT_TRUE(k.skipTo(istr("=")));
  EXPECT_EQ(4u, k.cursor());
  EXPECT_TRUE(k.skipTo(istr(";")));
  EXPECT_EQ("next", s(k.readAllLeft()));
  k.rewind(0);
  EXPECT_FALSE(k.skipTo(istr("#")));
  EXPECT_TRUE(k.eof());
  EXPECT_TRUE(k.skipTo(istr()));

  // The comparison is that of C strings: it ends at a NUL in both.
  std::string const withNul("ab\0cd", 5);
  StringSlice z(withNul);
  EXPECT_TRUE(z.match(istr("ab\0x", 4)));
  EXPECT_FALSE(z.match(istr("ax")));
}

TEST(StringSlice, SubstrAndOrdering) {
  char const* text = "abcdef";
  StringSlice a(text, 3, 1), b(text, 6, 5);
  EXPECT_EQ(0, a.compare(b));  // same address: sizes and cursors ignored
  EXPECT_TRUE(a == b);
  StringSlice sub = StringSlice(text).substr(2, 3);
  EXPECT_EQ("cde", s(istr(sub)));
  EXPECT_EQ(0u, sub.cursor());
  EXPECT_EQ(0u, StringSlice(text).substr(10).size());

  StringSlice x("abc"), y("abd"), pre("ab"), none;
  EXPECT_LT(x.compare(y), 0);
  EXPECT_GT(x.compare(pre), 0);
  EXPECT_TRUE(pre < x);
  EXPECT_TRUE(none < x);  // null orders first
  EXPECT_TRUE(x > none);
  EXPECT_TRUE(x != y);
  EXPECT_TRUE(x <= y);
  EXPECT_TRUE(y >= x);
}

TEST(StringSlice, Dump) {
  StringSlice sl("ab\x01");
  sl.advance(1);
  std::ostringstream os;
  sl.dump(os);
  EXPECT_EQ("{\"ab\\x{01}\", 3, 1}", os.str());
  dumper d;
  sl.dump(d);
  EXPECT_EQ("@zek::StringSlice {\n    addr_ = \"ab\\x{01}\"\n    size_ = 3\n    cursor_ = 1\n}",
            d.str());
}

}  // namespace
}  // namespace zek
