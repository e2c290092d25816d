/*
 * Checks, by comparing whole output texts, how a dumper turns values into a multi-line form or a
 * compact one-line form. A value goes in through operator<<, which for a class runs its dump(): a
 * DumpBlock opens the braces and raises the level, field() adds the members, and the end of the
 * block closes the braces again. The sample structs feed the layout, nesting and exception tests,
 * and show() gives a value a fresh dumper so that cases share no state. Other tests cover
 * containers, escapes, hex output, separators and dumpers on a borrowed stream.
 */
#include "zek/log/dumper.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zek/base/bytes.h"
#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/log/call_stack.h"
#include "zek/log/hex.h"
#include "zek/string/iwstr.h"

namespace {

using zek::DumpBlock;
using zek::dumper;

// A small dumpable class with a nested object.
struct Inner {
  int a = 2;
  int b = 3;
  dumper& dump(dumper& d) const {
    // The block has to be a named local: its end writes the closing brace, so it must live until
    // the fields are out.
    DumpBlock blk(d, "Inner");
    d.field("a", a).field("b", b);
    return d;
  }
};

struct Outer {
  int x = 1;
  Inner in;
  dumper& dump(dumper& d) const {
    DumpBlock blk(d, "Outer");
    // field() hands the nested object on to Inner::dump(), which opens its own block one level
    // deeper.
    d.field("x", x).field("in", in);
    return d;
  }
};

// Leaves dump() by an exception while its block is open and a value is still due after "bad = ".
struct Throwing {
  dumper& dump(dumper& d) const {
    DumpBlock blk(d, "Throwing");
    d.field("ok", 1);
    // The name is written by hand with raw(), so unlike a field() name it also shows in compact
    // form: "{1, bad = }".
    d.indent().raw("bad = ");
    throw std::runtime_error("mid-block");
  }
};

template <class T>
std::string show(T const& v, bool compact = false) {
  dumper d(compact);
  d << v;
  return std::string(d.str());
}

// Characters are shown in single quotes. The line feed has a name, 0x01 a caret form, and 0x7F and
// 0xFF three octal digits, 177 and 377.
TEST(Dumper, ScalarsDisplayAndPlainForms) {
  EXPECT_EQ("42", show(42));
  EXPECT_EQ("true", show(true));
  EXPECT_EQ("false", show(false));
  EXPECT_EQ("'a'", show('a'));
  EXPECT_EQ("'<LF>'", show('\n'));
  EXPECT_EQ("'^A'", show('\x01'));
  EXPECT_EQ("'\\177'", show('\x7f'));
  EXPECT_EQ("'\\377'", show(static_cast<unsigned char>(0xFF)));
  EXPECT_EQ("2.5", show(2.5));
  EXPECT_EQ("-7", show(-7L));
  EXPECT_EQ("18446744073709551615", show(~0ULL));

  dumper d;
  // write() gives the bare value: booleans as 1 and 0, no quotes, control bytes unescaped.
  d.write(true).write(false).write('x').write(zek::istr("raw\x01"));
  EXPECT_EQ("10xraw\x01", std::string(d.str()));
}

TEST(Dumper, QuotedStrings) {
  // Neighbouring unprintable bytes share one escape, so 01 02 becomes \x{0102}. Exactly 256
  // characters are shown whole; of 300 the first 256 are shown and the mark names the full length.
  // The first input is split into two literals because the compiler would read the c after \x02 as
  // one more hex digit.
  struct Case {
    std::string in;
    std::string out;
  } const cases[] = {
      {std::string("ab\x01\x02"
                   "c"),
       "\"ab\\x{0102}c\""},
      {"", ""},
      {std::string("\x7f\x80", 2), "\"\\x{7F80}\""},
      {std::string("a\tb\x1b"), "\"a\\x{09}b\\x{1B}\""},
      {std::string(300, 'x'), "\"" + std::string(256, 'x') + "<omit data up to 300>\""},
      {std::string(256, 'y'), "\"" + std::string(256, 'y') + "\""},
  };
  for (auto const& c : cases) EXPECT_EQ(c.out, show(c.in)) << c.in;
  // The same writer serves every text type.
  EXPECT_EQ("\"hi\"", show("hi"));
  EXPECT_EQ("\"hi\"", show(zek::String("hi")));
  EXPECT_EQ("\"hi\"", show(zek::istr("hi")));
  // A null text shows like an empty one: nothing, not even quotes.
  EXPECT_EQ("", show(static_cast<char const*>(nullptr)));
}

TEST(Dumper, BytesTimeAndWideText) {
  zek::Bytes b(zek::istr("ab\x01", 3));
  EXPECT_EQ("\"ab\\x{01}\"", show(b));
  zek::Time const t(1234567890123456LL);
  // The expected text is taken from toDateTime() itself, so the test fixes the quotes around it
  // and not the date's format.
  std::string const dt(t.toDateTime());
  EXPECT_EQ("\"" + dt + "\"", show(t));
  zek::wstring const w{'h', 'i'};
  EXPECT_EQ("\"hi\"", show(w));
  EXPECT_EQ("\"hi\"", show(zek::iwstr(w)));
  EXPECT_EQ("", show(zek::wstring()));
  EXPECT_EQ("", show(static_cast<unsigned short const*>(nullptr)));
  dumper d;
  d.write(b).write(t).write(w);
  EXPECT_EQ("ab\x01" + dt + "hi", std::string(d.str()));
}

TEST(Dumper, LineFeedInStringFollowsIndentationInBothModes) {
  for (bool compact : {false, true}) {
    // Level 1 with an indent of four blanks: the line feed stays a real one and four blanks follow
    // it, where a tab would become \x{09}.
    dumper d(compact, "\n", "    ", 1, "");
    d << "a\nb";
    EXPECT_EQ("\"a\n    b\"", std::string(d.str())) << compact;
  }
}

TEST(Dumper, ClassLayoutAndNesting) {
  EXPECT_EQ(
      "@Outer {\n"
      "    x = 1\n"
      "    in = @Inner {\n"
      "        a = 2\n"
      "        b = 3\n"
      "    }\n"
      "}",
      show(Outer()));
  // Compact form drops type and field names, so the order of the field() calls is what tells the
  // values apart.
  EXPECT_EQ("{1, {2, 3}}", show(Outer(), true));

  // The end-of-line separator after "{", after every field line and once
  // more before the closing brace.
  dumper d(false, "\n", "  ", 0, ";");
  d << Inner();
  EXPECT_EQ("@Inner {;\n  a = 2;\n  b = 3;;\n}", std::string(d.str()));
  // Level 0 shows that the block took back the indentation it added; otherwise the next value
  // would start too deep.
  EXPECT_EQ(0u, d.level());
}

TEST(Dumper, ContainerBlocks) {
  std::vector<std::string> v{"a", "b"};
  // The vector numbers its elements; the list, set, array_ref and stack below do not.
  EXPECT_EQ("@zek::vector {\n    [0] \"a\"\n    [1] \"b\"\n}", show(v));
  EXPECT_EQ("{\"a\", \"b\"}", show(v, true));
  std::list<std::string> l{"a", "b"};
  EXPECT_EQ("@zek::list {\n    \"a\"\n    \"b\"\n}", show(l));
  EXPECT_EQ("@zek::list {\n}", show(std::list<int>()));
  EXPECT_EQ("@zek::set {\n    1\n    2\n}", show(std::set<int>{2, 1}));
  std::map<std::string, bool> m{{"k", true}};
  // The key is written bare, without the quotes a text gets as a value, as in 1 : "x" below.
  EXPECT_EQ("@zek::map {\n    k : true\n}", show(m));
  std::multimap<int, std::string> mm{{1, "x"}, {1, "y"}};
  EXPECT_EQ("@zek::multimap {\n    1 : \"x\"\n    1 : \"y\"\n}", show(mm));
  int const arr[] = {4, 5};
  EXPECT_EQ("{4, 5}", show(zek::make_array_ref(arr, 2), true));
  EXPECT_EQ("@zek::array_ref {\n    4\n    5\n}", show(zek::make_array_ref(arr, 2)));
  zek::stack<int> st;
  st.push(1);
  st.push(2);
  // Elements run from the bottom of the stack to the top.
  EXPECT_EQ("@zek::stack {\n    1\n    2\n}", show(st));
  // Nested containers indent like nested objects.
  std::vector<std::vector<int>> vv{{7}};
  EXPECT_EQ("@zek::vector {\n    [0] @zek::vector {\n        [0] 7\n    }\n}", show(vv));
}

TEST(Dumper, PointersToDumpableValues) {
  Inner const* none = nullptr;
  Inner in;
  // A null pointer gives the word null; a pointer to an object gives the object's own dump, with
  // no address.
  EXPECT_EQ("null", show(none));
  EXPECT_EQ("{2, 3}", show(&in, true));
  std::vector<Inner*> ptrs{nullptr, &in};
  EXPECT_EQ("{null, {2, 3}}", show(ptrs, true));
}

TEST(Dumper, HexBlockAndHexLine) {
  // The lengths are passed because the second part begins with a zero byte, which would end a
  // plain literal. 15 + 5 = 20 bytes make one full row and a row of four, padded so that the text
  // column stays in place.
  std::string data("Hello, world!\x0D\x0A", 15);
  data += std::string("\x00\x01\x02\xFF\x7F", 5);
  ASSERT_EQ(20u, data.size());
  std::string const expected =
      "\n        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  0123456789ABCDEF"
      "\n-------------------------------------------------------------------------"
      "\n000000: 48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21 0D 0A 00  Hello, world!..."
      "\n000010: 01 02 FF 7F                                      ....";
  EXPECT_EQ(expected, show(zek::hexdata(zek::istr(data))));
  std::string const line = "48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21 0D 0A 00 01 02 FF 7F";
  // In compact form hexdata gives one line without offsets or text column; write_hex gives that
  // line in a non-compact dumper too.
  EXPECT_EQ(line, show(zek::hexdata(zek::istr(data)), true));
  EXPECT_EQ(line, show(zek::write_hex(zek::istr(data))));
  // Plain stream forms.
  std::ostringstream os;
  os << zek::hexdata(data.data(), 2) << '|' << zek::dump_hex<zek::show_printable>(data.data(), 1)
     << '|' << zek::show_printable('\x01') << zek::show_printable('A');
  // 148 is the two header lines, each a line feed and 73 characters. After "48" come 45 blanks for
  // the 15 absent bytes and 2 before the text column.
  EXPECT_EQ("48 65|" + expected.substr(0, 148) + "\n000000: 48" + std::string(47, ' ') + "H|.A",
            os.str());
  // hexdata(istr, n) takes the first min(n, size) bytes.
  EXPECT_EQ("48 65", show(zek::hexdata(zek::istr(data), 2), true));
  EXPECT_EQ(line, show(zek::hexdata(zek::istr(data), 1000), true));
}

TEST(Dumper, HexCutsAt256Bytes) {
  std::string data(512, '\xFF');
  std::string block = show(zek::hexdata(zek::istr(data)));
  EXPECT_NE(std::string::npos, block.find("\n0000F0: FF"));
  EXPECT_EQ(std::string::npos, block.find("\n000100: FF"));
  // The block writes the total in hexadecimal like its offsets, 0x200 = 512; the single line below
  // writes it in decimal.
  std::string const tail = "\n000100: <omit data up to 200>";
  ASSERT_GE(block.size(), tail.size());
  EXPECT_EQ(tail, block.substr(block.size() - tail.size()));
  // 2 header lines and 16 rows of 73 characters, then the mark.
  EXPECT_EQ(2u * 74 + 16u * 74 + tail.size(), block.size());

  std::string hexLine = show(zek::write_hex(zek::istr(data)));
  // 256 bytes take 3 characters each less the last blank, 767, and the mark adds 21. The 23 in the
  // next check is the mark plus the last "FF".
  EXPECT_EQ(256u * 3 - 1 + std::string("<omit data up to 512>").size(), hexLine.size());
  EXPECT_EQ("FF<omit data up to 512>", hexLine.substr(hexLine.size() - 23));
}

TEST(Dumper, RawStringIsVerbatim) {
  std::string big(300, 'z');
  // rawstring() goes around quotes, escapes and the 256-character cut: the 300 letters come out
  // whole.
  EXPECT_EQ("a\x01\n" + big, show(zek::rawstring(zek::istr("a\x01\n" + big))));
}

TEST(Dumper, ManipulatorsAndSettings) {
  dumper d(false, "|", "..", 2, "$");
  // indent writes the line separator and two indents for level 2, "|....", endline writes the
  // end-of-line separator "$", and nl a real line feed although the line separator is "|".
  d << zek::indent << 5 << zek::endline << zek::nl;
  EXPECT_EQ("|....5$\n", std::string(d.str()));
  d.compact(true).level(0).lineSeparator("L").indentSeparator("I").eolSeparator("E");
  EXPECT_TRUE(d.compact());
  EXPECT_EQ("L", std::string(d.cfg().lineSeparator));
  EXPECT_EQ("I", std::string(d.indentSeparator()));
  EXPECT_EQ("E", std::string(d.eolSeparator()));

  dumper::Config cfg;
  EXPECT_FALSE(cfg.compact);
  EXPECT_EQ("\n", std::string(cfg.lineSeparator));
  EXPECT_EQ("    ", std::string(cfg.indentSeparator));
  EXPECT_EQ(0u, cfg.level);
  EXPECT_EQ("", std::string(cfg.eolSeparator));
  cfg.compact = true;
  dumper c(cfg);
  c << Inner();
  EXPECT_EQ("{2, 3}", std::string(c.str()));
}

TEST(Dumper, BorrowedStreamHasNoStr) {
  std::ostringstream os;
  dumper d(os, false);
  d << Inner();
  EXPECT_EQ("@Inner {\n    a = 2\n    b = 3\n}", os.str());
  // str() needs a stream the dumper made itself; with a borrowed one the caller reads the text
  // from the stream it passed.
  EXPECT_THROW(d.str(), zek::UnsupportedFunctionException);
  try {
    d.str();
  } catch (zek::UnsupportedFunctionException const& e) {
    EXPECT_STREQ("zek::dumper::str", e.func());
    EXPECT_STREQ("zek::UnsupportedFunctionException: zek::UnsupportedFunctionException", e.what());
  }
  dumper other;
  // A dumper's own dump includes str(), so dumping one that has a borrowed stream throws as well.
  EXPECT_THROW(other << d, zek::UnsupportedFunctionException);
  // Dumping to a plain stream helper.
  std::ostringstream os2;
  zek::dumpTo(os2, Outer(), true);
  EXPECT_EQ("{1, {2, 3}}", os2.str());
}

TEST(Dumper, DumpOfADumper) {
  dumper inner(true);
  inner << 7;
  // The line feed in lineSeparator() is followed by one indent as in other quoted text, hence the
  // closing quote on its own line. first_ is still true because a lone value outside a block does
  // not use up the first place.
  EXPECT_EQ(
      "@zek::dumper {\n"
      "    str() = \"7\"\n"
      "    lineSeparator() = \"\n"
      "    \"\n"
      "    indentSeparator() = \"    \"\n"
      "    eolSeparator() = \n"
      "    level() = 0\n"
      "    compact() = true\n"
      "    first_ = true\n"
      "    owned_ = true\n"
      "}",
      show(inner));
}

TEST(Dumper, ThrowingDumpStillClosesTheBlock) {
  for (bool compact : {false, true}) {
    dumper d(compact);
    // Stack unwinding ends the open DumpBlock, which closes the brace and restores the level
    // before the exception gets here.
    EXPECT_THROW(d << Throwing(), std::runtime_error);
    EXPECT_EQ(0u, d.level());
    std::string const expected = compact ? "{1, bad = }" : "@Throwing {\n    ok = 1\n    bad = \n}";
    EXPECT_EQ(expected, std::string(d.str()));
    // The dumper is usable afterwards: the next compact item is first again.
    d << Inner();
    // Had the state of the broken block been left behind, ", " would stand before "{2, 3}".
    EXPECT_EQ(expected + (compact ? "{2, 3}" : "@Inner {\n    a = 2\n    b = 3\n}"),
              std::string(d.str()));
  }
}

}  // namespace
