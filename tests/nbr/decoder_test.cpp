// The tree decoder's newer paths: a kept Decoder reusing its memory across
// records of every size and after refusals, getSimple() against get(), the
// number readers at every data length, and the optional limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/byte_text.h"
#include "zek/base/exception.h"
#include "zek/nbr/nbr.h"

namespace {

using zek::istr;
using zek::nbr::ComplexValue;
using zek::nbr::Decoder;
using zek::nbr::OutputStream;
using zek::nbr::parser;
using zek::nbr::SimpleValue;
using zek::nbr::ValueBase;
using zek::testing::bytes;
using zek::testing::hex;

// The whole tree as text: tags, kinds and data, in wire order.  Checks on
// the way that getSimple() agrees with get() for every tag of every record.
std::string shape(ValueBase const* v) {
  if (!v) return "-";
  if (SimpleValue const* s = dynamic_cast<SimpleValue const*>(v))
    return std::string(s->text() ? "t:" : "b:") + hex(s->data());
  ComplexValue const* c = dynamic_cast<ComplexValue const*>(v);
  if (!c) return "?";
  for (int t = 0; t < 256; ++t) {
    ValueBase* const g = c->get(static_cast<unsigned char>(t));
    SimpleValue* const want = g && g->simple() ? static_cast<SimpleValue*>(g) : nullptr;
    EXPECT_EQ(c->getSimple(static_cast<unsigned char>(t)), want) << "tag " << t;
  }
  std::string r = "{";
  for (auto const& item : *c) r += std::to_string(item.tag) + "=" + shape(item.value) + " ";
  return r + "}";
}

std::string record(int items, int nestEvery = 0) {
  OutputStream os;
  os.beginComplex();
  for (int i = 0; i < items; ++i) {
    unsigned char const tag = static_cast<unsigned char>(i % 256);
    if (nestEvery && i % nestEvery == 0) {
      os.tag(tag).beginComplex();
      os.tag(1) << static_cast<short>(i);
      os.tag(2) << zek::String("in");
      os.endComplex();
    } else if (i % 3 == 0) {
      os.tag(tag) << zek::String(std::string(static_cast<std::size_t>(i % 300), 'x'));
    } else {
      os.tag(tag) << static_cast<long long>(i) * 1000003;
    }
  }
  os.endComplex();
  return os.str();
}

TEST(NbrDecoder, GivesTheTreeOfParserFromWhateverCameBefore) {
  // Shorter after longer and longer after shorter, records after simple
  // values and nothing, wide indexes after byte indexes.
  std::vector<std::string> const inputs = {
      record(20),    record(3000, 7), record(1),   bytes({1, 2, 0x2C, 1}),
      std::string(), record(300),     record(2),   record(40000),
      record(0),     bytes({0}),      record(255), record(256, 5),
      record(20),
  };
  Decoder dec;
  for (int round = 0; round < 2; ++round) {
    for (std::string const& in : inputs) {
      zek::nbr::ValuePtr const fresh(parser::from(in));
      std::string const want = shape(fresh.get());
      ValueBase* const got = dec.decode(in);
      EXPECT_EQ(dec.get(), got);
      EXPECT_EQ(shape(got), want) << in.size() << " bytes";
    }
  }
  dec.clear();
  EXPECT_EQ(dec.get(), nullptr);
  std::string const five = record(5);
  EXPECT_EQ(shape(dec.decode(five)), shape(zek::nbr::ValuePtr(parser::from(five)).get()));
}

TEST(NbrDecoder, RefusedInputLeavesItReadyForTheNext) {
  std::string deep;
  for (unsigned i = 0; i <= parser::kMaxDepth; ++i) deep += bytes({0xFF, 1, 0x28, 1});
  std::string badLos = record(500, 9);
  badLos.insert(badLos.size() - 3, bytes({9, 5, 0}));  // a los above 4 at the end of the record
  std::string const good = record(50, 4);
  std::string const want = shape(zek::nbr::ValuePtr(parser::from(good)).get());
  Decoder dec;
  for (std::string const& bad : {deep, badLos}) {
    ASSERT_NE(dec.decode(good), nullptr);
    EXPECT_THROW(dec.decode(bad), zek::nbr::DecodeException);
    EXPECT_EQ(dec.get(), nullptr);
    EXPECT_EQ(shape(dec.decode(good)), want);
  }
}

TEST(NbrDecoder, ChangedTreesAreCleanedUpOnTheNextDecode) {
  // add() moves a record's arrays to the heap and owns heap values; the next
  // decode, clear() and the decoder's end free them (the sanitizer builds
  // check that nothing leaks).
  Decoder dec;
  std::string const in = record(30, 10);  // the tree points into these bytes
  for (int round = 0; round < 3; ++round) {
    ComplexValue* const root = dynamic_cast<ComplexValue*>(dec.decode(in));
    ASSERT_NE(root, nullptr);
    ComplexValue* const inner = dynamic_cast<ComplexValue*>(root->get(10));
    ASSERT_NE(inner, nullptr);
    inner->add(3, new SimpleValue(istr("v"), true));
    inner->add(4, new ComplexValue);
    root->add(10, new SimpleValue(istr("\x07", 1), false));
    EXPECT_NE(root->getSimple(10), nullptr);  // the last item of tag 10 is simple now
    EXPECT_EQ(inner->getSimple(4), nullptr);  // a record
    EXPECT_EQ(std::string(inner->getSimple(3)->data()), "v");
    shape(root);
    if (round == 1) dec.clear();
  }
}

TEST(NbrTree, GetSimpleFollowsTheLastItemOfEachTag) {
  // Kinds that alternate on one tag, tag 255, absent tags, more than 255
  // items (the wide index), and records built by a caller.
  std::string const mixed =
      bytes({0xFF, 1, 0x28, 4, 1, 1, 9, 4, 0xFF, 1, 0x28, 0xFF, 1, 0x29, 6, 0xFF, 1, 0x28,
             0xFF, 1, 0x29, 6, 1, 1, 8, 7, 1,    1, 1,    0xFF, 1, 1,    2, 0xFF, 1, 0x29});
  zek::nbr::ValuePtr const v(parser::from(mixed));
  ComplexValue const* c = dynamic_cast<ComplexValue const*>(v.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getSimple(4), nullptr);  // simple, then a record
  ASSERT_NE(c->getSimple(6), nullptr);  // a record, then simple
  EXPECT_EQ(hex(c->getSimple(6)->data()), "08");
  EXPECT_NE(c->getSimple(7), nullptr);
  EXPECT_EQ(c->getSimple(255), nullptr);
  EXPECT_EQ(c->getSimple(5), nullptr);
  shape(c);
  std::string const wide = record(1000, 11);
  shape(zek::nbr::ValuePtr(parser::from(wide)).get());
  ComplexValue built;
  EXPECT_EQ(built.getSimple(1), nullptr);
  built.add(1, new ComplexValue);
  EXPECT_EQ(built.getSimple(1), nullptr);
  built.add(1, new SimpleValue(istr("a"), true));
  built.add(2, new SimpleValue(istr("b"), true));
  EXPECT_EQ(built.getSimple(1), built.data()[1].value);
  shape(&built);
}

TEST(NbrSimpleValue, NumbersReadTheFirstBytesUpToTheirWidth) {
  // Every data length from 0 to 9 against every width: the value is the
  // first min(size, width) bytes, little-endian; no byte past the view is
  // read (the view ends right before bytes that would change the value).
  unsigned char buf[16];
  for (int i = 0; i < 16; ++i) buf[i] = static_cast<unsigned char>(0xA1 + 0x11 * i);
  for (unsigned long size = 0; size <= 9; ++size) {
    SimpleValue const v(istr(reinterpret_cast<char const*>(buf), size), false);
    auto first = [&](unsigned long width) {
      unsigned long long r = 0;
      for (unsigned long i = size < width ? size : width; i > 0; --i) r = (r << 8) | buf[i - 1];
      return r;
    };
    unsigned char u8 = 1;
    unsigned short u16 = 1;
    unsigned long u32 = 1;
    unsigned long long u64 = 1;
    long long s64 = 1;
    short s16 = 1;
    char c = 1;
    bool b = false;
    double dbl = 1;
    v.read(u8).read(u16).read(u32).read(u64).read(s64).read(s16).read(c).read(b).read(dbl);
    EXPECT_EQ(u8, first(1)) << size;
    EXPECT_EQ(u16, first(2)) << size;
    EXPECT_EQ(u32, first(4)) << size;
    EXPECT_EQ(u64, first(8)) << size;
    EXPECT_EQ(static_cast<unsigned long long>(s64), first(8)) << size;
    EXPECT_EQ(static_cast<unsigned short>(s16), first(2)) << size;
    EXPECT_EQ(static_cast<unsigned char>(c), first(1)) << size;
    EXPECT_EQ(b, size != 0) << size;
    unsigned long long bits;
    std::memcpy(&bits, &dbl, 8);
    EXPECT_EQ(bits, first(8)) << size;
  }
}

TEST(NbrParser, LimitsRefuseLongInputAndManyValues) {
  std::string const rec = record(100, 10);  // 100 items, 10 of them records of 2
  zek::nbr::ValuePtr const all(parser::from(rec));
  unsigned long const values = 1 + 100 + 10 * 2;
  struct Case {
    parser::Limits limits;
    bool refused;
  } const cases[] = {
      {{0, 0}, false},
      {{rec.size(), 0}, false},
      {{rec.size() - 1, 0}, true},
      {{0, values}, false},
      {{0, values - 1}, true},
      {{0, 1}, true},
      {{rec.size(), values}, false},
  };
  Decoder dec;
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.limits.maxBytes) + " bytes, " +
                 std::to_string(c.limits.maxValues) + " values");
    dec.setLimits(c.limits);
    if (c.refused) {
      EXPECT_THROW(parser::from(rec, c.limits), zek::nbr::DecodeException);
      EXPECT_THROW(dec.decode(rec), zek::nbr::DecodeException);
      EXPECT_EQ(dec.get(), nullptr);
    } else {
      EXPECT_EQ(shape(zek::nbr::ValuePtr(parser::from(rec, c.limits)).get()), shape(all.get()));
      EXPECT_EQ(shape(dec.decode(rec)), shape(all.get()));
    }
  }
  // One simple value is one value; a flat record far over the limit is
  // refused before its items pile up.
  EXPECT_NE(zek::nbr::ValuePtr(parser::from(bytes({1, 1, 5}), parser::Limits{0, 1})), nullptr);
  std::string flat = bytes({0xFF, 1, 0x28});
  for (int i = 0; i < 200000; ++i) flat += bytes({1, 1, 1, 7});
  try {
    parser::from(flat, parser::Limits{0, 1000});
    ADD_FAILURE();
  } catch (zek::nbr::DecodeException const& e) {
    EXPECT_NE(std::string(e.what()).find("more than 1000 values"), std::string::npos) << e.what();
  }
  try {
    parser::from(flat, parser::Limits{4096, 0});
    ADD_FAILURE();
  } catch (zek::nbr::DecodeException const& e) {
    EXPECT_NE(std::string(e.what()).find("over the limit of 4096 bytes"), std::string::npos)
        << e.what();
  }
}

}  // namespace
