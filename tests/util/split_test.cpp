// Util::split: first word and rest; separated pieces.
#include "zek/util/split.h"

#include <gtest/gtest.h>

namespace zek {
namespace {

// Checks both forms of Util::split: one cuts a line into first word and rest, the other cuts text
// at a separator and appends the pieces to a vector. v() builds the expected pieces from literals.
std::vector<String> v(std::initializer_list<char const*> l) {
  return std::vector<String>(l.begin(), l.end());
}

TEST(UtilSplit, FirstWordAndRest) {
  struct Case {
    char const* line;
    char const* first;
    char const* rest;
  } const cases[] = {
      {"open file.txt now", "open", "file.txt now"},
      {"open", "open", ""},
      {"open   \t x\nsecond line", "open", "x"},
      {"two\nlines here", "two\nlines", "here"},  // a newline does not end the first word
      {"end ", "end", ""},
      {"", "", ""},
  };
  for (auto const& c : cases) {
    // Stale values show that both outputs are overwritten, even when the rest is empty.
    String first("stale"), rest("stale");
    Util::split(String(c.line), first, rest);
    EXPECT_EQ(String(c.first), first) << c.line;
    EXPECT_EQ(String(c.rest), rest) << c.line;
  }
}

TEST(UtilSplit, Pieces) {
  struct Case {
    char const* text;
    bool keep;
    std::vector<String> want;
  } const cases[] = {
      {"", false, v({})},
      {"a,b", false, v({"a", "b"})},
      {"a,b,", false, v({"a", "b"})},
      {"a,,b", false, v({"a", "", "b"})},
      {",", false, v({""})},
      {"a, ,b", false, v({"a", "", "b"})},
      {"a, ,b", true, v({"a", " ", "b"})},
      {"  x , y", false, v({"x ", "y"})},
  };
  for (auto const& c : cases) {
    std::vector<String> out{String("kept")};
    // Without keep, leading blanks go but trailing ones stay: "  x , y" gives "x " and "y". A
    // separator at the end adds no piece, so "," gives one empty piece.
    Util::split(String(c.text), out, ',', c.keep);
    std::vector<String> want{String("kept")};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(want, out) << c.text << " keep=" << c.keep;
  }
}

}  // namespace
}  // namespace zek
