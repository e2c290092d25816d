// The nbr record encoding: the worked example both ways, the decoding edge
// cases, the nesting limit, ownership and the dumps.
#include "zek/nbr/nbr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <string>

#include "common/byte_text.h"
#include "common/log_capture.h"
#include "zek/base/exception.h"
#include "zek/log/dumper.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/util/binary_stream.h"

namespace {

using zek::istr;
using zek::nbr::ComplexValue;
using zek::nbr::InputStream;
using zek::nbr::OutputStream;
using zek::nbr::parser;
using zek::nbr::SimpleValue;
using zek::nbr::ValueBase;

using zek::testing::bytes;
using zek::testing::hex;

// from(), owned by the caller; the tree points into the bytes of s.
zek::nbr::ValuePtr decode(istr s) { return zek::nbr::ValuePtr(parser::from(s)); }

// Answers null for a null v as well as for a value of the other kind, so a decode result can be
// passed in unchecked.
ComplexValue const* complexOf(ValueBase const* v) { return dynamic_cast<ComplexValue const*>(v); }
SimpleValue const* simpleOf(ValueBase const* v) { return dynamic_cast<SimpleValue const*>(v); }

char const kExample[] = "FF 01 28 01 F1 02 61 62 02 01 02 2C 01 FF 01 01 00 FF 01 29";

TEST(NbrOutputStream, WritesTheWorkedExample) {
  OutputStream os;
  os.beginComplex();
  os.tag(1) << zek::String("ab");
  os.tag(2) << static_cast<unsigned short>(300);
  // The length is given because a zero byte would otherwise count as the end of the literal.
  os.tag(255) << istr("\0", 1);
  os.endComplex();
  EXPECT_EQ(hex(os.str()), kExample);
}

TEST(NbrParser, DecodesTheWorkedExample) {
  std::string const input =
      bytes({0xFF, 1, 0x28, 1, 0xF1, 2, 'a', 'b', 2, 1, 2, 0x2C, 1, 0xFF, 1, 1, 0, 0xFF, 1, 0x29});
  auto const v = decode(input);
  ComplexValue const* c = complexOf(v.get());
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->simple());
  ASSERT_EQ(c->data().size(), 3u);
  auto it = c->begin();
  EXPECT_EQ(it->tag, 1);
  EXPECT_EQ((++it)->tag, 2);
  EXPECT_EQ((++it)->tag, 255);
  SimpleValue const* third = simpleOf(it->value);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(std::string(third->data()), std::string(1, '\0'));
  EXPECT_FALSE(third->text());

  SimpleValue const* text = simpleOf(c->get(1));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text());
  zek::String s;
  text->read(s);
  EXPECT_EQ(s, "ab");
  unsigned short port = 0;
  simpleOf(c->get(2))->read(port);
  EXPECT_EQ(port, 300);
  EXPECT_EQ(c->get(255), nullptr);  // tag 255 is never indexed
  EXPECT_EQ(c->get(3), nullptr);
}

TEST(NbrParser, LastItemOfATagWinsAndBothStayListed) {
  OutputStream os;
  os.beginComplex();
  os.tag(7) << static_cast<short>(1);
  os.tag(7) << static_cast<short>(2);
  os.endComplex();
  auto const v = decode(os.str());
  ComplexValue const* c = complexOf(v.get());
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->data().size(), 2u);
  short first = 0, found = 0;
  // The earlier item can be reached only by walking the list, since get() answers the later one.
  simpleOf(c->begin()->value)->read(first);
  simpleOf(c->get(7))->read(found);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(found, 2);
}

TEST(NbrParser, DecodingEdgeCases) {
  enum Kind { Null, Simple, Complex };
  struct Case {
    char const* what;
    std::string input;
    Kind kind;
    std::size_t items;  // Complex: number of items
    char const* data;   // Simple: the data bytes
  } const cases[] = {
      {"null item", bytes({0}), Null, 0, ""},
      {"empty item", bytes({1, 0}), Null, 0, ""},
      {"empty text", bytes({0xF1, 0}), Null, 0, ""},
      {"text head alone", bytes({0xF0}), Null, 0, ""},
      {"text head, los 0", bytes({0xF0, 5}), Null, 0, ""},
      {"cut begin marker", bytes({0xFF, 1}), Null, 0, ""},
      {"stray end marker", bytes({0xFF, 1, 0x29}), Null, 0, ""},
      {"size bytes missing", bytes({3, 1}), Null, 0, ""},
      {"nothing after size", bytes({1, 5}), Null, 0, ""},
      {"empty input", std::string(), Null, 0, ""},
      {"null value dropped", bytes({0xFF, 1, 0x28, 1, 0, 0xFF, 1, 0x29}), Complex, 0, ""},
      {"ends after a tag", bytes({0xFF, 1, 0x28, 1}), Complex, 0, ""},
      {"no end marker", bytes({0xFF, 1, 0x28, 1, 1, 1, 5, 2, 1, 1, 6}), Complex, 2, ""},
      {"bad item skipped", bytes({0xFF, 1, 0x28, 1, 0xFF, 2, 1, 1, 6, 0xFF, 1, 0x29}), Complex, 1,
       ""},
      {"data cut short", bytes({1, 5, 'a', 'b'}), Simple, 0, "ab"},
      {"later bytes ignored", bytes({1, 1, 5, 1, 1, 6}), Simple, 0, "\x05"},
      {"four size bytes", bytes({4, 2, 0, 0, 0, 'x', 'y'}), Simple, 0, "xy"},
      {"begin marker only", bytes({0xFF, 1, 0x28}), Complex, 0, ""},
  };
  for (Case const& c : cases) {
    auto const v = decode(c.input);
    switch (c.kind) {
      case Null:
        EXPECT_EQ(v, nullptr) << c.what;
        break;
      case Simple: {
        SimpleValue const* s = simpleOf(v.get());
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(std::string(s->data()), c.data) << c.what;
        break;
      }
      case Complex: {
        ComplexValue const* x = complexOf(v.get());
        ASSERT_NE(x, nullptr) << c.what;
        EXPECT_EQ(x->data().size(), c.items) << c.what;
        break;
      }
    }
  }
}

// Switches the "ZEK" logger's trace records on for the scope (through a
// configuration file, as an application would) and collects them.
class TraceOn {
 public:
  TraceOn() : log_(zek::logger_factory::instance("ZEK")) {
    // Read before load() changes them, so that the destructor can put these three back.
    useLog_ = log_.useLogfile();
    useDebugLog_ = log_.useDebugLogfile();
    debug_ = log_.debugOn();
    load("cfg(enable(1) log(debugOn(1) traceLogOn(1) useLogfile(0) useDebugLogfile(0)))\n");
    traces_.clear();  // what loading the settings wrote
  }
  ~TraceOn() {
    // The setters run after the reload, so whatever it does to these three settings is overwritten
    // by the saved values.
    load("cfg(enable(1) log(traceLogOn(0)))\n");
    log_.debugOn(debug_);
    log_.useLogfile(useLog_);
    log_.useDebugLogfile(useDebugLog_);
  }
  // Empties the capture as well, so each call answers just the records written since the one
  // before.
  std::string take() { return traces_.take(); }

 private:
  void load(char const* text) {
    // The process id keeps test programs that run side by side from overwriting each other's file.
    std::string const name = "/tmp/zek_nbr_trace_" + std::to_string(::getpid()) + ".pml";
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // reload() opens it.
    std::ofstream(name) << text;
    log_.reload(istr(name));
    std::remove(name.c_str());
  }
  zek::logger& log_;
  // Declared after log_, because its initialiser uses that member and members are set up in the
  // order of declaration. It is still attached while the destructor body above runs.
  zek_test::LogCapture traces_{log_, zek_test::LogCapture::kBoth};
  bool useLog_, useDebugLog_, debug_;
};

TEST(NbrParser, UndecodableInputLeavesItsTraceEntry) {
  // The two cut-off messages are written in the library's code page, GBK.
  std::string const complexCut =
      "\xB4\xF2\xD3\xA1\xC8\xD5\xD6\xBE\xCA\xB1\xB8\xB4\xD4\xD3\xCA\xFD\xBE\xDD\xB1\xBB\xBD\xD8\xB6"
      "\xCF";
  std::string const sizeCut =
      "\xB4\xF2\xD3\xA1\xC8\xD5\xD6\xBE\xCA\xB1\xCA\xFD\xBE\xDD\xB1\xBB\xBD\xD8\xB6\xCF:"
      "\xB3\xA4\xB6\xC8\xCA\xFD\xBE\xDD\xB2\xBB\xB9\xBB";
  struct {
    std::string input;
    char const* func;
    std::string message;
  } const cases[] = {
      {std::string(), "parseValue", "eof: empty iptr_"},
      {bytes({0}), "readSimple", "zero length of size"},
      {bytes({0xF0}), "readSimple", "no data after length of size"},
      {bytes({0xFF, 1}), "readSimple", complexCut},
      {bytes({0xFF, 1, 0x29}), "readSimple", complexCut},
      {bytes({3, 1}), "readSimple", sizeCut},
      {bytes({0xF0, 5}), "readSimple", "empty size"},
      {bytes({1, 5}), "readSimple", "no data after size"},
      {bytes({0xFF, 1, 0x28, 1}), "parseValue", "eof: empty value"},
  };
  TraceOn on;
  for (auto const& c : cases) {
    decode(c.input);  // the results: DecodingEdgeCases
    std::string const t = on.take();
    std::string const want = std::string("[zek::nbr::parser::") + c.func + "] " + c.message;
    EXPECT_NE(t.find(want), std::string::npos) << hex(c.input) << ": " << t;
    EXPECT_NE(t.find("[TRACE]"), std::string::npos) << t;
  }
  parser p{istr()};
  EXPECT_EQ(zek::nbr::ValuePtr(p.readSimple()), nullptr);
  EXPECT_NE(on.take().find("[zek::nbr::parser::readSimple] empty iptr_"), std::string::npos);
  // The empty item decodes to nothing without an entry.
  decode(bytes({1, 0}));
  EXPECT_EQ(on.take(), "");
}

TEST(NbrParser, LosAboveFourIsRefused) {
  for (std::string const& input : {bytes({5, 0}), bytes({0xF9, 1, 1}),
                                   bytes({0xFF, 1, 0x28, 1, 1, 1, 5, 2, 6, 0, 0xFF, 1, 0x29})}) {
    try {
      decode(input);
      ADD_FAILURE() << hex(input);
    } catch (zek::nbr::DecodeException const& e) {
      EXPECT_STREQ(e.what(), "zek::nbr::DecodeException: lengthOfSize > 4");
      EXPECT_STREQ(e.func(), "zek::nbr::parser::readSimple");
    }
  }
}

// Each level is a record whose one item has tag 1, and the innermost value is 01 01 09. So
// nested(1) is FF 01 28 01 01 01 09 FF 01 29.
std::string nested(unsigned levels) {
  std::string s;
  for (unsigned i = 0; i < levels; ++i) s += bytes({0xFF, 1, 0x28, 1});
  s += bytes({1, 1, 9});
  for (unsigned i = 0; i < levels; ++i) s += bytes({0xFF, 1, 0x29});
  return s;
}

TEST(NbrParser, NestingIsBoundedAndDeeperInputIsRefused) {
  // The input string is a temporary and gone after this statement. From here on only the shape of
  // the tree may be looked at, not the data bytes of its values.
  auto const deepest = decode(nested(parser::kMaxDepth));
  ValueBase const* v = deepest.get();
  unsigned depth = 0;
  // Follows tag 1 downwards until the value is no longer a record, which leaves v at the innermost
  // simple value.
  while (ComplexValue const* c = complexOf(v)) {
    ++depth;
    v = c->get(1);
  }
  EXPECT_EQ(depth, parser::kMaxDepth);
  ASSERT_NE(simpleOf(v), nullptr);

  // One level more, or a long run of begin markers, is refused; the partly
  // built tree is freed (the sanitizer builds check that).
  std::string markers;
  for (int i = 0; i < 100000; ++i) markers += bytes({0xFF, 1, 0x28, 1});
  // markers has neither an innermost value nor an end marker, so the limit has to act on the way
  // down and not when records are closed.
  for (std::string const& input : {nested(parser::kMaxDepth + 1), markers}) {
    try {
      decode(input);
      ADD_FAILURE();
    } catch (zek::nbr::DecodeException const& e) {
      // The limit is spelled out in this text, so a change of kMaxDepth has to be followed here.
      EXPECT_NE(std::string(e.what()).find("nested deeper than 512 levels"), std::string::npos)
          << e.what();
    }
  }
  // Long flat inputs are fine.
  std::string flat = bytes({0xFF, 1, 0x28});
  // Tag 3 with the null item 00, which is dropped: 100000 of them leave an empty record. They
  // follow one another on a single level, so the nesting limit does not apply.
  for (int i = 0; i < 100000; ++i) flat += bytes({3, 0});
  EXPECT_EQ(complexOf(decode(flat).get())->data().size(), 0u);
}

TEST(NbrOutputStream, TextAndRawHeadsDiffer) {
  zek::wstring const wide = {'a', 'b'};
  // Strings of characters get F in the high half of the head, istr and Bytes get 0. The GBK pair
  // D6 D0 becomes the three UTF-8 bytes E4 B8 AD, so its size is 3. Empty text F1 00, an empty
  // value 01 00 and null 00 differ as bytes, though the parser decodes each of them to null.
  struct {
    char const* what;
    std::function<void(OutputStream&)> write;
    char const* bytes;
  } const cases[] = {
      {"String", [](OutputStream& o) { o << zek::String("ab"); }, "F1 02 61 62"},
      {"C string", [](OutputStream& o) { o << "ab"; }, "F1 02 61 62"},
      {"GBK String", [](OutputStream& o) { o << zek::String("\xD6\xD0"); }, "F1 03 E4 B8 AD"},
      {"wstring", [&](OutputStream& o) { o << wide; }, "F1 02 61 62"},
      {"istr", [](OutputStream& o) { o << istr("ab"); }, "01 02 61 62"},
      {"Bytes", [](OutputStream& o) { o << zek::Bytes(istr("ab")); }, "01 02 61 62"},
      {"empty String", [](OutputStream& o) { o << zek::String(); }, "F1 00"},
      {"empty istr", [](OutputStream& o) { o << istr(); }, "01 00"},
      {"null", [](OutputStream& o) { o << zek::null_type(); }, "00"},
      {"empty", [](OutputStream& o) { o << zek::empty_type(); }, "01 00"},
  };
  for (auto const& c : cases) {
    OutputStream o;
    c.write(o);
    EXPECT_EQ(hex(o.str()), c.bytes) << c.what;
  }
  // A text of 200 bytes: F2 C8 00.
  OutputStream o;
  o << zek::String(std::string(200, 'x'));
  // 200 is C8 and would fit into one unsigned byte, yet the size takes two, low byte first.
  EXPECT_EQ(hex(o.str().leftstr(3)), "F2 C8 00");
}

// Numbers are written exactly as the binary stream writes them.
TEST(NbrOutputStream, NumbersMatchTheBinaryStream) {
  // Answers an empty string when both streams wrote the same bytes and otherwise both hex texts,
  // so that a failed check shows the difference. The casts in the calls matter: value keeps the
  // exact type of the argument, and that type selects the writer.
  auto same = [](auto value) {
    OutputStream n;
    n << value;
    zek::BinaryOutStream b;
    b.write(value);
    return hex(n.str()) == hex(b.str()) ? std::string() : hex(n.str()) + " vs " + hex(b.str());
  };
  EXPECT_EQ(same(static_cast<unsigned char>(200)), "");
  EXPECT_EQ(same(true), "");
  EXPECT_EQ(same(static_cast<char>(-1)), "");
  EXPECT_EQ(same(static_cast<short>(-2)), "");
  EXPECT_EQ(same(static_cast<unsigned short>(300)), "");
  EXPECT_EQ(same(-5L), "");
  EXPECT_EQ(same(128UL), "");
  EXPECT_EQ(same(LLONG_MIN), "");
  EXPECT_EQ(same(ULLONG_MAX), "");
  EXPECT_EQ(same(1.0f), "");
  EXPECT_EQ(same(-2.5), "");
  EXPECT_EQ(same(zek::Time::microSeconds(123456789)), "");
  EXPECT_EQ(same(zek::Byte(3)), "");
  EXPECT_EQ(same(zek::Bit(true)), "");
  EXPECT_EQ(same(zek::Char('c')), "");
  EXPECT_EQ(same(zek::Short(-300)), "");
  EXPECT_EQ(same(zek::Ushort(65535)), "");
  EXPECT_EQ(same(zek::Long(-70000)), "");
  EXPECT_EQ(same(zek::Ulong(70000)), "");
  EXPECT_EQ(same(zek::Longlong(-1)), "");
  EXPECT_EQ(same(zek::Ulonglong(1)), "");
  EXPECT_EQ(same(zek::Float(0.5f)), "");
  EXPECT_EQ(same(zek::Double(0.0)), "");
  OutputStream o;
  // A long is held to 32 bits in this format, even where the platform's long has 64: 1UL << 32 is
  // one above the largest unsigned 32-bit value. Both calls must throw before they write a byte,
  // which the check for an empty stream confirms.
  EXPECT_THROW(o << (1L << 40), zek::OutOfRangeException);
  EXPECT_THROW(o << (1UL << 32), zek::OutOfRangeException);
  EXPECT_TRUE(o.str().empty());
}

TEST(NbrRecord, NestedRecordRoundTrip) {
  zek::wstring const wide = {0x4E2D, 0x6587};
  OutputStream os;
  os.beginComplex();
  os.tag(1) << static_cast<char>(-3);
  // The record becomes the value of tag 2. Tags up to the matching endComplex() belong to it, so
  // 1, 2 and 3 can be used again without touching the outer ones.
  os.tag(2).beginComplex();
  os.tag(1) << zek::Time::microSeconds(-42);
  os.tag(2) << wide;
  os.tag(3) << 3.25;
  // Closes the innermost open record, the one under tag 2; the outer record stays open for tags 3
  // to 5.
  os.endComplex();
  os.tag(3) << zek::Bit(true);
  os.tag(4) << static_cast<long>(INT32_MIN);
  os.tag(5) << zek::Bytes(istr("\x00\x01\x02", 3));
  os.endComplex();
  os << static_cast<short>(99);  // a second value: ignored by from()

  InputStream in(os.str());
  ComplexValue const* root = complexOf(in.get());
  ASSERT_NE(root, nullptr);
  // Counts the items of the outer record alone: the inner record is one of the five whatever it
  // holds, and the trailing 99 lies outside.
  EXPECT_EQ(root->data().size(), 5u);
  char c = 0;
  simpleOf(root->get(1))->read(c);
  EXPECT_EQ(c, -3);
  ComplexValue const* inner = complexOf(root->get(2));
  ASSERT_NE(inner, nullptr);
  zek::Time t;
  zek::wstring w;
  double d = 0;
  simpleOf(inner->get(1))->read(t);
  simpleOf(inner->get(2))->read(w);
  simpleOf(inner->get(3))->read(d);
  EXPECT_EQ(t.toMicroSeconds(), -42);
  EXPECT_EQ(w, wide);
  EXPECT_EQ(d, 3.25);
  zek::Bit bit;
  long l = 0;
  zek::Bytes b;
  simpleOf(root->get(3))->read(bit);
  simpleOf(root->get(4))->read(l);
  simpleOf(root->get(5))->read(b);
  EXPECT_TRUE(bit.value());
  EXPECT_EQ(l, INT32_MIN);
  EXPECT_EQ(std::string(istr(b)), std::string("\x00\x01\x02", 3));
  // The readers ignore the text flag: a number read as text bytes and back.
  zek::Bytes raw;
  simpleOf(root->get(1))->read(raw);
  // The char -3 was written as a two-byte number: 0xFFFD is -3 in 16 bits, and the low byte FD
  // comes first.
  EXPECT_EQ(hex(istr(raw)), "FD FF");
}

TEST(NbrOutputStream, Tag255BeforeA41ByteValueNeverLooksLikeTheEndMarker) {
  // 41 is 0x29. With a one-byte size, tag 255 and the head of this value would read FF 01 29,
  // which is the end marker, and the record would close too early. A two-byte size makes it FF 02
  // 29 00.
  std::string const value(41, 'v');
  OutputStream os;
  os.beginComplex();
  os.tag(255) << istr(value);
  os.tag(1) << istr(value);  // other tags keep the short size
  os.endComplex();
  std::string const out = os.str();
  EXPECT_EQ(hex(istr(out).substr(3, 4)), "FF 02 29 00");
  // Offset 48 is the begin marker (3), the tag (1), the head with its two size bytes (3) and the
  // data (41).
  EXPECT_EQ(hex(istr(out).substr(48, 3)), "01 01 29");
  auto const v = decode(out);
  ComplexValue const* c = complexOf(v.get());
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->data().size(), 2u);
  // Taken from the list, because get() does not find items with tag 255.
  EXPECT_EQ(std::string(simpleOf(c->begin()->value)->data()), value);
  EXPECT_EQ(std::string(simpleOf(c->get(1))->data()), value);
}

TEST(NbrInputStream, OwnershipAndSwap) {
  std::string const a = bytes({1, 1, 5});
  std::string const b = bytes({0xFF, 1, 0x28, 1, 1, 1, 7, 0xFF, 1, 0x29});
  // Lives on the stack, so a stream that deleted it would corrupt the program. It is declared
  // outside the block to be read again after both streams have ended.
  SimpleValue outside(istr("x"), true);
  {
    InputStream ref(&outside);  // refers, never deletes
    EXPECT_EQ(ref.get(), &outside);
    InputStream owned(a);
    ASSERT_NE(owned.get(), nullptr);
    EXPECT_TRUE(owned.get()->simple());
    // Ownership has to move together with the pointer: ref now owns the tree of a and frees it,
    // while owned merely refers to outside.
    owned.swap(ref);
    EXPECT_EQ(owned.get(), &outside);
    owned.init(b);  // drops the reference, owns the new tree
    EXPECT_FALSE(owned.get()->simple());
    // The null item decodes to nothing, so the stream gives up its old tree and ends with none.
    owned.str(bytes({0}));
    EXPECT_EQ(owned.get(), nullptr);
  }
  EXPECT_EQ(std::string(outside.data()), "x");
}

TEST(NbrDump, TreeStreamsAndValuesDumpInTheLibraryLayout) {
  std::string const input =
      bytes({0xFF, 1, 0x28, 1, 0xF1, 2, 'a', 'b', 2, 1, 2, 0x2C, 1, 0xFF, 1, 0x29});
  InputStream in(input);
  zek::dumper d;
  in.dump(d);
  // The hex block of a raw value is written as the dumper writes it, from
  // the start of its own lines.
  std::string const row = "000000: 2C 01 " + std::string(42, ' ') + " ,.";
  EXPECT_EQ(std::string(d.str()),
            "@zek::nbr::InputStream {\n"
            "    {\n"
            "        [1] \"ab\"\n"
            "        [2] \n"
            "        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  0123456789ABCDEF\n" +
                std::string(73, '-') + "\n" + row +
                "\n"
                "    }\n"
                "}");
  zek::dumper compact(true);
  in.dump(compact);
  EXPECT_EQ(std::string(compact.str()), "{{[1] \"ab\", [2] 2C 01}}");

  OutputStream os;
  os << static_cast<short>(5);
  zek::dumper o(true);
  os.dump(o);
  EXPECT_EQ(std::string(o.str()), "{01 01 05}");
  InputStream none;
  zek::dumper e;
  none.dump(e);
  EXPECT_EQ(std::string(e.str()), "@zek::nbr::InputStream {\n}");
}

TEST(NbrOutputStream, ResetSwapAndCopy) {
  OutputStream a, b;
  a << static_cast<short>(1);
  b << static_cast<short>(2) << static_cast<short>(3);
  a.swap(b);
  EXPECT_EQ(hex(a.str()), "01 01 02 01 01 03");
  EXPECT_EQ(hex(b.str()), "01 01 01");
  // The copy needs bytes of its own: a is reset next, and c must still show both values.
  OutputStream c(a);
  a.reset();
  EXPECT_TRUE(a.str().empty());
  EXPECT_EQ(hex(c.str()), "01 01 02 01 01 03");
  c = b;
  EXPECT_EQ(hex(c.str()), "01 01 01");
}

// A decoded tree lives in one arena; callers may still change it through
// the (non-const) value pointers they are given, and everything added is
// freed with the tree (the sanitizer builds check that nothing leaks).
TEST(NbrTree, DecodedTreesCanBeChangedAndFreeEverything) {
  OutputStream os;
  os.beginComplex();
  os.tag(1) << static_cast<short>(1);
  os.tag(2).beginComplex();
  os.tag(5) << zek::String("inner");
  os.endComplex();
  os.endComplex();
  std::string const bytes = os.str();
  InputStream in(bytes);
  ValueBase* root = in.get();  // a plain value pointer, as callers keep it
  ComplexValue* rec = dynamic_cast<ComplexValue*>(root);
  ASSERT_NE(rec, nullptr);
  ComplexValue* inner = dynamic_cast<ComplexValue*>(rec->get(2));
  ASSERT_NE(inner, nullptr);
  for (int i = 0; i < 40; ++i)
    inner->add(static_cast<unsigned char>(i % 7), new SimpleValue(istr("v"), true));
  inner->add(9, new ComplexValue);
  rec->add(1, new SimpleValue(istr("\x02", 1), false));
  EXPECT_EQ(inner->data().size(), 42u);
  EXPECT_EQ(std::string(simpleOf(inner->get(5))->data()), "v");  // the last item of tag 5 wins
  EXPECT_EQ(inner->data().front().tag, 5);
  short one = 0;
  simpleOf(rec->get(1))->read(one);
  EXPECT_EQ(one, 2);
  EXPECT_EQ(rec->data().size(), 3u);
}

TEST(NbrTree, ItemListReadsLikeTheStandardList) {
  OutputStream os;
  os.beginComplex();
  // Tags out of order, so that a list sorted by tag would be noticed: 3, 1, 2 must read backwards
  // as 213.
  for (int t : {3, 1, 2}) os.tag(static_cast<unsigned char>(t)) << static_cast<short>(t);
  os.endComplex();
  auto const v = decode(os.str());
  ComplexValue const* c = complexOf(v.get());
  ASSERT_NE(c, nullptr);
  ComplexValue::Items const& items = c->data();
  // Copies the items but not the values they point to; those still belong to v.
  std::list<ComplexValue::Item> const copy = items;  // callers that keep a std::list
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy.back().tag, 2);
  std::string order;
  for (auto it = items.rbegin(); it != items.rend(); ++it) order += std::to_string(it->tag);
  EXPECT_EQ(order, "213");
  EXPECT_EQ(std::distance(c->begin(), c->end()), 3);
  EXPECT_EQ(items[1].tag, 1);
  EXPECT_FALSE(items.empty());
}

TEST(NbrTree, IndexOfLargeAndCallerBuiltRecords) {
  // More than 255 items: the index widens; the last item of a tag wins.
  OutputStream os;
  os.beginComplex();
  for (int i = 0; i < 1000; ++i)
    os.tag(static_cast<unsigned char>(i % 256)) << static_cast<short>(i);
  os.endComplex();
  auto const v = decode(os.str());
  ComplexValue const* c = complexOf(v.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->data().size(), 1000u);
  for (int t : {0, 7, 231, 232, 254}) {
    short got = -1;
    simpleOf(c->get(static_cast<unsigned char>(t)))->read(got);
    EXPECT_EQ(got, t < 232 ? 768 + t : 512 + t) << t;
  }
  EXPECT_EQ(c->get(255), nullptr);
  // Built by a caller: owned heap values, growing arrays.
  ComplexValue built;
  EXPECT_EQ(built.get(1), nullptr);
  for (int i = 0; i < 300; ++i)
    built.add(static_cast<unsigned char>(i % 3), new SimpleValue(istr("x"), false));
  built.add(200, nullptr);  // not added
  EXPECT_EQ(built.data().size(), 300u);
  EXPECT_EQ(built.get(2), built.data()[299].value);
  EXPECT_EQ(built.get(200), nullptr);
}

TEST(NbrTree, TreeRefusedHalfwayFreesWhatWasBuilt) {
  // Records and values decoded before a los above 4 deep inside: freed.
  std::string s = bytes({0xFF, 1, 0x28});
  for (int i = 0; i < 300; ++i)
    s += bytes({1, 0xFF, 1, 0x28, 2, 1, 1, 7, 3, 0xF1, 1, 'z', 0xFF, 1, 0x29});
  s += bytes({4, 0xFF, 1, 0x28, 1, 6, 0});
  EXPECT_THROW(decode(s), zek::nbr::DecodeException);
  InputStream in(bytes({1, 1, 5}));
  EXPECT_THROW(in.init(s), zek::nbr::DecodeException);
  EXPECT_EQ(in.get(), nullptr);
}

// Text: ASCII goes unchanged, other narrow text through the code page,
// UTF-8 text unchanged with Utf8; the same bytes the binary stream writes.
TEST(NbrOutputStream, TextPathsGiveTheConvertedBytes) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  for (std::string const& text :
       {std::string("plain ascii"), std::string("a\0b", 3), all.substr(1, 127),
        std::string("\xD6\xD0\xCE\xC4"), all, std::string(300, 'q')}) {
    OutputStream n;
    n << zek::String(text);
    zek::BinaryOutStream b;
    b.write(zek::String(text));
    std::string got = n.str();
    std::string want = b.str();
    ASSERT_FALSE(got.empty());
    got[0] = static_cast<char>(got[0] & 0x0F);  // the text flag is the only difference
    EXPECT_EQ(hex(got), hex(want)) << hex(text);
  }
  OutputStream u;
  u << zek::nbr::Utf8(istr("caf\xC3\xA9"));
  EXPECT_EQ(hex(u.str()), "F1 05 63 61 66 C3 A9");
  OutputStream c;
  c << static_cast<char const*>(nullptr) << "\xD6\xD0";
  EXPECT_EQ(hex(c.str()), "F1 00 F1 03 E4 B8 AD");
}

// Writing goes straight into the buffer: the bytes are right across growth,
// and whatever looks at the stream in between (str, copies, swap) sees them.
TEST(NbrOutputStream, BytesStayRightAcrossGrowthAndCopies) {
  OutputStream os;
  zek::BinaryOutStream ref;
  std::string expect;
  for (int i = 0; i < 2000; ++i) {
    // The values run from -5000000 to 10830081 and turn positive at i = 632, so both signs and
    // different lengths occur. The tag wraps after 255. No value is near 41 bytes long, so the
    // longer size used with tag 255 does not come into play.
    os.tag(static_cast<unsigned char>(i)) << static_cast<long long>(i * 7919LL - 5000000);
    expect += std::string(1, static_cast<char>(i & 0xFF));
    zek::BinaryOutStream one;
    one.write(static_cast<long long>(i * 7919LL - 5000000));
    expect += std::string(one.str());
    if (i % 500 == 0) {
      EXPECT_EQ(std::string(os.str()), expect);
      OutputStream copy(os);
      // Writes to the copy while os goes on being filled; if they shared a buffer, the later
      // comparisons of os with expect would fail.
      copy << static_cast<short>(1);
      OutputStream other;
      other.swap(copy);
      EXPECT_EQ(std::string(other.str()), expect + bytes({1, 1, 1}));
      EXPECT_EQ(other.buffer().size(), expect.size() + 3);
    }
  }
  EXPECT_EQ(std::string(os.str()), expect);
  // A zero must stand right behind the last byte, not counted in size(), for code that uses
  // c_str().
  EXPECT_EQ(os.buffer().c_str()[os.buffer().size()], '\0');
  os.reset();
  os << zek::null_type();
  EXPECT_EQ(hex(os.str()), "00");
}

}  // namespace
