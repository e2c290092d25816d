// The pull reader: the walk of a record, the statuses of its typed reads,
// and its agreement with the tree decoder on every input (the same values
// in the same places, the same refusals).
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "common/byte_text.h"
#include "zek/base/exception.h"
#include "zek/nbr/nbr.h"

namespace {

using zek::istr;
using zek::nbr::ComplexValue;
using zek::nbr::OutputStream;
using zek::nbr::Reader;
using zek::nbr::SimpleValue;
using zek::nbr::ValueBase;
using zek::testing::bytes;
using zek::testing::hex;

TEST(NbrReader, WalksTheWorkedExample) {
  std::string const input =
      bytes({0xFF, 1, 0x28, 1, 0xF1, 2, 'a', 'b', 2, 1, 2, 0x2C, 1, 0xFF, 1, 1, 0, 0xFF, 1, 0x29});
  Reader r(input);
  EXPECT_TRUE(r.isComplex());
  ASSERT_TRUE(r.enter());
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.tag(), 1);
  EXPECT_TRUE(r.text());
  zek::String s;
  EXPECT_EQ(r.read(s), Reader::Ok);
  EXPECT_EQ(s, "ab");
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.tag(), 2);
  unsigned short port = 0;
  EXPECT_EQ(r.read(port), Reader::Ok);
  EXPECT_EQ(port, 300);
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.tag(), 255);  // tag 255 is an item like any other
  EXPECT_EQ(hex(r.data()), "00");
  EXPECT_FALSE(r.next());
  EXPECT_TRUE(r.leave());
  EXPECT_EQ(r.position(), input.size());
  EXPECT_EQ(r.status(), Reader::Ok);
}

TEST(NbrReader, NestedRecordsAreEnteredOrSkipped) {
  OutputStream os;
  os.beginComplex();
  os.tag(1) << static_cast<short>(-7);
  os.tag(2).beginComplex();
  os.tag(1) << static_cast<long long>(LLONG_MIN);
  os.tag(2).beginComplex();
  os.tag(9) << zek::String("deep");
  os.endComplex();
  os.tag(3) << 2.5;
  os.endComplex();
  os.tag(3) << zek::String("after");
  os.endComplex();

  // Entered, and left before its end.
  Reader a(os.str());
  ASSERT_TRUE(a.enter());
  ASSERT_TRUE(a.next());
  ASSERT_TRUE(a.next());
  ASSERT_TRUE(a.isComplex());
  ASSERT_TRUE(a.enter());
  EXPECT_EQ(a.depth(), 2u);
  ASSERT_TRUE(a.next());
  long long ll = 0;
  EXPECT_EQ(a.read(ll), Reader::Ok);
  EXPECT_EQ(ll, LLONG_MIN);
  EXPECT_TRUE(a.leave());  // skips the rest, the inner record included
  ASSERT_TRUE(a.next());
  EXPECT_EQ(a.tag(), 3);
  zek::String s;
  EXPECT_EQ(a.read(s), Reader::Ok);
  EXPECT_EQ(s, "after");
  EXPECT_FALSE(a.next());

  // Not entered: next() skips the whole nested record.
  Reader b(os.str());
  ASSERT_TRUE(b.enter());
  ASSERT_TRUE(b.next());
  ASSERT_TRUE(b.next());
  // The second next() stopped on the record with tag 2. This one has to get past all of it, the
  // record inside it included, to land on tag 3.
  ASSERT_TRUE(b.next());
  EXPECT_EQ(b.tag(), 3);
  EXPECT_FALSE(b.next());
  EXPECT_TRUE(b.leave());
  EXPECT_FALSE(b.leave());  // nothing entered any more
  EXPECT_EQ(b.status(), Reader::Ok);
}

TEST(NbrReader, TypedReadsAnswerWhyTheyDidNotRead) {
  struct Case {
    char const* what;
    std::string input;  // the value of item 1 of a record
    // The expected answers of the three reads below. Bytes accept text and data of any length and
    // refuse only a record. A kind that does not fit is reported before a length that does not:
    // cut data gives a string Mismatch, not Truncated.
    Reader::Status asShort, asString, asBytes;
  } const cases[] = {
      {"short", bytes({1, 2, 0x2C, 1}), Reader::Ok, Reader::Mismatch, Reader::Ok},
      {"four bytes", bytes({1, 4, 1, 2, 3, 4}), Reader::Mismatch, Reader::Mismatch, Reader::Ok},
      {"text", bytes({0xF1, 1, 'x'}), Reader::Mismatch, Reader::Ok, Reader::Ok},
      {"record", bytes({0xFF, 1, 0x28, 0xFF, 1, 0x29}), Reader::Mismatch, Reader::Mismatch,
       Reader::Mismatch},
      {"null item", bytes({0}), Reader::NoValue, Reader::NoValue, Reader::NoValue},
      {"empty item", bytes({1, 0}), Reader::NoValue, Reader::NoValue, Reader::NoValue},
      {"empty text", bytes({0xF1, 0}), Reader::NoValue, Reader::NoValue, Reader::NoValue},
      {"cut data", bytes({1, 2, 5}), Reader::Truncated, Reader::Mismatch, Reader::Truncated},
      {"cut text", bytes({0xF1, 3, 'a'}), Reader::Mismatch, Reader::Truncated, Reader::Truncated},
      {"stray marker", bytes({0xFF, 2}), Reader::Truncated, Reader::Truncated, Reader::Truncated},
  };
  for (Case const& c : cases) {
    // The input stops right after the item, without an end marker. next() still succeeds on a cut
    // item; the damage shows only when the value is read.
    std::string const input = bytes({0xFF, 1, 0x28, 1}) + c.input;
    Reader r(input);
    ASSERT_TRUE(r.enter()) << c.what;
    ASSERT_TRUE(r.next()) << c.what;
    short v = 99;
    zek::String s("old");
    istr b("old");
    // The three reads ask about the same item, so a read must neither move the reader on nor let
    // its failure change the next answer.
    EXPECT_EQ(r.read(v), c.asShort) << c.what;
    if (c.asShort != Reader::Ok) {
      // A failed read of a number does not keep the old value: 99 becomes 0.
      EXPECT_EQ(v, 0) << c.what;
    }
    EXPECT_EQ(r.read(s), c.asString) << c.what;
    EXPECT_EQ(r.read(b), c.asBytes) << c.what;
    if (c.asBytes == Reader::Mismatch || c.asBytes == Reader::NoValue) {
      EXPECT_TRUE(b.empty()) << c.what;
    }
  }
  // Widths are those the stream writes: a char -1 travels in two bytes.
  OutputStream os;
  os << static_cast<char>(-1);
  // A value outside a record is read directly, without enter() or next().
  Reader r(os.str());
  char c = 0;
  EXPECT_EQ(r.read(c), Reader::Ok);
  EXPECT_EQ(c, -1);
  unsigned char uc = 0;
  EXPECT_EQ(r.read(uc), Reader::Mismatch);  // two bytes do not fit one
}

TEST(NbrReader, RefusesWhatTheTreeRefuses) {
  std::string deep;
  // The loop runs kMaxDepth + 1 times, so the input nests exactly one record more than allowed.
  // Each opening is followed by tag 1, whose value is the next record.
  for (unsigned i = 0; i <= zek::nbr::parser::kMaxDepth; ++i) deep += bytes({0xFF, 1, 0x28, 1});
  deep += bytes({1, 1, 9});
  // Item 1 is good and item 2 starts with 6, 0, which both decoders refuse. The reader therefore
  // delivers one item before it reports the error.
  std::string const badLos = bytes({0xFF, 1, 0x28, 1, 1, 1, 5, 2, 6, 0, 0xFF, 1, 0x29});
  // Entering level by level, and skipping without entering.
  {
    Reader r(deep);
    unsigned levels = 0;
    while (r.enter() && r.next()) ++levels;
    EXPECT_EQ(levels, zek::nbr::parser::kMaxDepth);
    EXPECT_EQ(r.status(), Reader::TooDeep);
    // The error is final: the reader does not go on after it.
    EXPECT_FALSE(r.next());
  }
  {
    Reader r(deep);
    ASSERT_TRUE(r.enter());
    // Only the outer record was entered. leave() has to skip the nested ones and must count their
    // depth too, otherwise the limit would hold only for callers who enter each level.
    EXPECT_FALSE(r.leave());
    EXPECT_EQ(r.status(), Reader::TooDeep);
  }
  {
    Reader r(badLos);
    ASSERT_TRUE(r.enter());
    EXPECT_TRUE(r.next());
    EXPECT_FALSE(r.next());
    EXPECT_EQ(r.status(), Reader::Malformed);
  }
  EXPECT_THROW(zek::nbr::ValuePtr(zek::nbr::parser::from(deep)), zek::nbr::DecodeException);
  EXPECT_THROW(zek::nbr::ValuePtr(zek::nbr::parser::from(badLos)), zek::nbr::DecodeException);
}

// The values of a walk, as text: "tag:data" per simple value the tree keeps,
// "tag:{...}" per record.
std::string walk(Reader& r) {
  // An item that is neither record nor simple value, such as a null item, leaves no trace in the
  // text, because the tree has no entry for it either.
  std::string out;
  while (r.next()) {
    if (r.kind() == Reader::Complex) {
      out += std::to_string(r.tag()) + ":{";
      // The "!" marks a record that could not be entered or left. The walk of the tree never
      // writes it, so such a failure shows as a difference even if the status stayed Ok.
      if (!r.enter()) return out + "!";
      out += walk(r);
      if (!r.leave()) return out + "!";
      out += "} ";
    } else if (r.kind() == Reader::Simple) {
      out += std::to_string(r.tag()) + ":" + (r.text() ? "t" : "") + hex(r.data()) + " ";
    }
  }
  return out;
}

// The value must be a record, since the cast is not checked. The test below and the recursion both
// look at simple() first.
std::string walk(ValueBase const* v) {
  std::string out;
  for (auto const& item : *static_cast<ComplexValue const*>(v)) {
    if (item.value->simple()) {
      auto const* s = static_cast<SimpleValue const*>(item.value);
      out += std::to_string(item.tag) + ":" + (s->text() ? "t" : "") + hex(s->data()) + " ";
    } else {
      out += std::to_string(item.tag) + ":{" + walk(item.value) + "} ";
    }
  }
  return out;
}

// Random byte strings made mostly of well-formed pieces (markers, items,
// tags) with some noise: both decoders must see the same values.
std::string randomInput(std::mt19937& g) {
  std::string s = bytes({0xFF, 1, 0x28});
  int const pieces = static_cast<int>(g() % 40);
  for (int i = 0; i < pieces; ++i) {
    switch (g() % 9) {
      case 0:
        s += bytes({0xFF, 1, 0x28});
        break;
      case 1:
        s += bytes({0xFF, 1, 0x29});
        break;
      case 2:
        s += bytes({0});
        break;
      case 3:
        s += bytes({1, 0});
        break;
      case 4:
        s.push_back(static_cast<char>(g()));
        break;
      case 5:
        s += bytes({0xFF});
        break;
      default: {
        unsigned const n = g() % 6;
        s.push_back(static_cast<char>(g() % 2 ? 0xF1 : 0x01));
        s.push_back(static_cast<char>(n + (g() % 5 == 0)));
        for (unsigned k = 0; k < n; ++k) s.push_back(static_cast<char>(g()));
      }
    }
    if (g() % 2) s.push_back(static_cast<char>(g() % 4));  // a tag
  }
  if (g() % 3) s.resize(g() % (s.size() + 1));
  return s;
}

TEST(NbrReader, AgreesWithTheTreeOnEveryInput) {
  std::mt19937 g(20261218);
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string const input = randomInput(g);
    std::string tree;
    bool treeRefused = false;
    try {
      zek::nbr::ValuePtr v(zek::nbr::parser::from(input));
      if (v && !v->simple())
        tree = walk(v.get());
      else
        continue;
    } catch (zek::nbr::DecodeException const&) {
      treeRefused = true;
    }
    Reader r(input);
    ASSERT_TRUE(r.enter()) << hex(input);
    std::string const pulled = walk(r);
    if (treeRefused) {
      EXPECT_NE(r.status(), Reader::Ok) << hex(input);
    } else {
      EXPECT_EQ(r.status(), Reader::Ok) << hex(input);
      EXPECT_EQ(pulled, tree) << hex(input);
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
