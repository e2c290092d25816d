// iwstr: the read-only 16-bit view.
#include "zek/string/iwstr.h"

#include <gtest/gtest.h>

#include <sstream>

#include "zek/base/types.h"

namespace zek {
namespace {

// Checks the 16-bit view: construction, windows, ordering, trimming and output. Input is either an
// array of 16-bit units or a narrow literal widened by w(), which goes through unsigned char so
// that a byte of 0x80 or more is not sign-extended. Windows are copied into a wstring so that
// their contents can be compared by value.
wstring w(char const* a) {
  wstring r;
  for (; *a; ++a) r.push_back(static_cast<unsigned char>(*a));
  return r;
}

TEST(Iwstr, ConstructionAndWindows) {
  unsigned short const text[] = {'a', 'b', 'c', 'd', 0};
  iwstr v(text);
  EXPECT_EQ(4u, v.size());
  EXPECT_TRUE(iwstr(static_cast<unsigned short const*>(nullptr)).is_null());
  EXPECT_EQ(0u, iwstr(static_cast<unsigned short const*>(nullptr)).size());
  EXPECT_TRUE(iwstr(text, 0).empty());
  EXPECT_FALSE(iwstr(text, 0).is_null());
  EXPECT_EQ(w("bc"), wstring(v.substr(1, 2)));
  EXPECT_EQ(w("cd"), wstring(v.rightstr(2)));
  EXPECT_EQ(w("abcd"), wstring(v.rightstr(npos)));
  EXPECT_EQ(w("ab"), wstring(v.leftstr(2)));
  EXPECT_EQ(w("cd"), wstring(v.removeLeft(2)));
  EXPECT_EQ(w("a"), wstring(v.removeRight(3)));
  EXPECT_EQ(w("abc"), wstring(iwstr(v, 3)));
  EXPECT_TRUE(v.beginWith(iwstr(text, 2)));
  EXPECT_FALSE(iwstr(text, 1).beginWith(v));
  wstring ws = w("xy");
  EXPECT_EQ(2u, iwstr(ws).size());
  EXPECT_EQ('y', iwstr(ws)[1]);
}

TEST(Iwstr, OrdersByLittleEndianBytes) {
  // By value 0x0100 (256) is above 0x00FF (255), so comparing whole units would give the opposite
  // order.
  unsigned short const a[] = {0x0100};
  unsigned short const b[] = {0x00FF};
  EXPECT_LT(iwstr(a, 1), iwstr(b, 1));  // low byte 0x00 before 0xFF
  EXPECT_EQ(-1, iwstr(a, 1).compare(iwstr(b, 1)));
  unsigned short const ab[] = {'a', 'b'};
  EXPECT_EQ(-1, iwstr(ab, 1).compare(iwstr(ab, 2)));  // proper prefix first
  EXPECT_EQ(1, iwstr(ab, 2).compare(iwstr(ab, 1)));
  // The temporary from w() lives until the end of the full expression, so the view over it is
  // still valid during the comparison.
  EXPECT_TRUE(iwstr(ab, 2) == iwstr(w("ab")));
  EXPECT_TRUE(iwstr() == iwstr(ab, 0));
}

TEST(Iwstr, TrimLeftUsesWideSpaces) {
  // The four leading units go, including the ideographic space 0x3000 and the em space 0x2003. The
  // space after 'x' stays, which leaves two units.
  unsigned short const t[] = {' ', 0x3000, '\t', 0x2003, 'x', ' '};
  iwstr v = iwstr(t, 6).trimLeft();
  EXPECT_EQ(2u, v.size());
  EXPECT_EQ('x', v[0]);
  unsigned short const nb[] = {0x00A0, 'x'};  // no-break space is not white space
  EXPECT_EQ(2u, iwstr(nb, 2).trimLeft().size());
  // The 'z' lies outside the two-unit view, so trimming has to stop at the length.
  unsigned short const only[] = {' ', ' ', 'z'};
  EXPECT_TRUE(iwstr(only, 2).trimLeft().empty());
  EXPECT_TRUE(iwstr().trimLeft().is_null());
}

TEST(Iwstr, OutputConvertsToTheNarrowCodePage) {
  unsigned short const zh[] = {'a', 0x4E2D};
  std::ostringstream os;
  iwstr(zh, 2).dump(os);
  // The size counts 16-bit units, not output bytes: 2 is printed although three bytes follow, as
  // 0x4E2D becomes the pair D6 D0.
  EXPECT_EQ("2, a\xD6\xD0", os.str());
  std::ostringstream o;
  o << iwstr(zh, 2) << iwstr();
  EXPECT_EQ("a\xD6\xD0", o.str());
}

}  // namespace
}  // namespace zek
