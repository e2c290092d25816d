// String, the owned 8-bit string, and AutoPtr.
#include "zek/string/string.h"

#include <gtest/gtest.h>

#include "zek/string/auto_ptr.h"

namespace zek {
namespace {

// Exercises the owned 8-bit string and the array owner AutoPtr. Strings are built from narrow,
// wide and view sources, changed by assignment, append or conversion, and compared with a freshly
// made String. The AutoPtr test follows one raw pointer from owner to owner.
TEST(String, NullTolerantConstructionAndAssignment) {
  EXPECT_TRUE(String(static_cast<char const*>(nullptr)).empty());
  EXPECT_TRUE(String(static_cast<unsigned char const*>(nullptr)).empty());
  EXPECT_TRUE(String(static_cast<unsigned short const*>(nullptr)).empty());
  EXPECT_EQ(String("ab"), String("abc", 2u));
  EXPECT_EQ(3u, String(istr("a\0b", 3)).size());
  EXPECT_TRUE(String(istr()).empty());

  String s("keep");
  s = static_cast<char const*>(nullptr);
  EXPECT_TRUE(s.empty());
  s = "x";
  // Appending null leaves the text as it is, whereas assigning null empties it.
  s += static_cast<char const*>(nullptr);
  s += static_cast<unsigned short const*>(nullptr);
  s += istr();
  EXPECT_EQ(String("x"), s);
  s += 'y';
  s += static_cast<unsigned char>('z');
  // The length 1 takes only the '1' of "12", hence "xyz13" below.
  s += istr("12", 1);
  s += std::string("3");
  EXPECT_EQ(String("xyz13"), s);
  s = istr();
  EXPECT_TRUE(s.empty());
  s = istr("", 0);
  EXPECT_TRUE(s.empty());
  s = String("self");
  String& alias = s;
  s = alias;
  EXPECT_EQ(String("self"), s);
  // The source points into the string being assigned, so its bytes must survive until they are
  // copied: two bytes from index 1 of "self" give "el".
  s = istr(s).substr(1, 2);  // a view of itself
  EXPECT_EQ(String("el"), s);
}

TEST(String, ComparisonsUseTheViewOrdering) {
  String abc("abc"), abcd("abcd"), high("\xC8");
  EXPECT_TRUE(abc < abcd);
  // Holds only if bytes compare as unsigned; as a signed char 0xC8 would be negative and sort
  // below 'a'.
  EXPECT_TRUE(high > abcd);
  EXPECT_TRUE(abc == "abc");
  EXPECT_TRUE("abd" > abcd);
  EXPECT_TRUE(abc == istr("abcz", 3));
  EXPECT_TRUE(istr("ab") < abc);
  EXPECT_TRUE(abc != std::string("abd"));
  EXPECT_TRUE(std::string("abc") == abc);
  EXPECT_TRUE(abc <= abc && abc >= abc);
  String withNul(istr("a\0b", 3));
  EXPECT_TRUE(withNul > String("a"));  // all bytes count
}

TEST(String, TrimLeftRightAndNull) {
  struct Case {
    char const* in;
    char const* out;
  } const cases[] = {{"\"x\"", "x"},         {"\"", "\""},   {"\"\"", ""},
                     {"\"\"x\"\"", "\"x\""}, {"x\"", "x\""}, {"", ""}};
  for (auto const& c : cases) {
    String s(c.in);
    // One quote goes from each end, and only if both ends have their own: a lone quote and x" stay
    // whole, and a doubly quoted x loses just the outer pair.
    EXPECT_EQ(String(c.out), s.trimLeftRight('"')) << c.in;
  }
  EXPECT_TRUE(String::null().empty());
  EXPECT_EQ(&String::null(), &String::null());
}

TEST(String, WideConversions) {
  wstring zh;
  zh.push_back(0x4E2D);
  zh.push_back('a');
  String s(zh);
  EXPECT_EQ(String("\xD6\xD0"
                   "a"),
            s);
  EXPECT_EQ(zh, wstring(s));
  // No length is passed with this pointer, so the trailing 0 marks the end.
  unsigned short const cw[] = {0x6587, 0};
  String t(cw);
  EXPECT_EQ(String("\xCE\xC4"), t);
  t += cw;
  t += zh;
  EXPECT_EQ(String("\xCE\xC4\xCE\xC4\xD6\xD0"
                   "a"),
            t);
  t = cw;
  EXPECT_EQ(String("\xCE\xC4"), t);
  t = zh;
  EXPECT_EQ(String("\xD6\xD0"
                   "a"),
            t);
  t = static_cast<unsigned short const*>(nullptr);
  EXPECT_TRUE(t.empty());

  String u;
  u.fromUtf8(istr("\xE4\xB8\xAD!"));
  EXPECT_EQ(String("\xD6\xD0!"), u);
  u.utf8ToAnsi(istr());
  EXPECT_TRUE(u.empty());
  u = "x\xE4\xB8\xAD";
  // The view skips the 'x' but still points into u, so the input must be read before the result
  // replaces it.
  u.fromUtf8(istr(u).substr(1));  // input viewing the output
  EXPECT_EQ(String("\xD6\xD0"), u);
}

TEST(AutoPtr, SingleOwnerOfAnArray) {
  AutoPtr<char> a(new char[4]);
  char* raw = a.get();
  AutoPtr<char> b(a);  // copying hands the pointer on
  EXPECT_EQ(nullptr, a.get());
  EXPECT_EQ(raw, b.get());
  AutoPtr<char> c;
  c = b;
  EXPECT_FALSE(b);
  EXPECT_TRUE(c);
  c[0] = 'q';
  EXPECT_EQ('q', *c);
  AutoPtr<char>& same = c;
  // Self-assignment must neither drop nor free the array.
  c = same;
  EXPECT_EQ(raw, c.get());
  char* released = c.release();
  EXPECT_EQ(raw, released);
  // After release() the caller owns the array and frees it with delete[].
  delete[] released;
  AutoPtr<int> d(new int[2]);
  d.reset(new int[3]);
  d.reset();
  EXPECT_EQ(nullptr, d.get());
}

}  // namespace
}  // namespace zek
