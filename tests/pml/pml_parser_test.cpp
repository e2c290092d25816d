// The pml parser: the state machine, the four sources and the errors.
#include "zek/pml/pml_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "pml/pml_fixture.h"
#include "zek/mlc/tracked.h"

using zek::istr;
using zek::String;
using zek::pml::File;
using zek::pml::ntvFromPml;
using zek::pml::ntvFromValueString;
using zek::pml::ntv::Unit;
using zek_test::describe;

namespace {

// A fresh unit per call keeps cases apart. The check is an EXPECT because the ASSERT macros return
// without a value and so cannot be used in a function that returns a string.
std::string parsed(char const* text) {
  Unit u;
  EXPECT_TRUE(ntvFromPml(u, istr(text))) << text;
  return describe(u);
}

std::string parsedValue(char const* text) {
  Unit u;
  EXPECT_TRUE(ntvFromValueString(u, istr(text))) << text;
  return describe(u);
}

// The message of the invalid-argument error the text raises, or "".
std::string parseError(char const* text) {
  // Only std::invalid_argument is turned into text; another exception type would leave this
  // function and fail the test that called it.
  Unit u;
  try {
    ntvFromPml(u, istr(text));
  } catch (std::invalid_argument const& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(PmlParser, Trees) {
  // The end of the text closes whatever is open, so "a(1" reads like "a(1)". A name with no
  // delimiter after it is dropped, yet the parse still returns true, as it does for empty text. In
  // "a(())" the inner pair is a nameless child holding an empty text.
  struct Case {
    char const* text;
    char const* tree;
  } const cases[] = {
      {"r(a(1)b:t(x)c(d(2)e)f)", "r{a=\"1\",b:t=\"x\",c{d=\"2\",e},f}"},
      {"r(a(b(1)c)d(2))", "r{a{b=\"1\",c},d=\"2\"}"},
      {"a(1", "a=\"1\""},
      {"a(  1  ", "a=\"1\""},
      {"a()", "a=\"\""},
      {"a(())", "a{=\"\"}"},
      {"a('x)y')", "a=\"x)y\""},
      {"a(  'it\\'s' )", "a=\"it's\""},
      {"'q'(1)", "'q'=\"1\""},  // quotes in a name stay
      {"app:config( (* files *) dir('c:\\\\logs') level:int(3) marks( (info) (warn) ) )",
       "app:config{dir=\"c:\\logs\",level:int=\"3\",marks{=\"info\",=\"warn\"}}"},
      {"", ""},
      {"  (* only a comment *)  ", ""},
      {"abc", ""},  // no delimiter: nothing read
      {"abc)", "abc"},
  };
  for (auto const& c : cases) EXPECT_EQ(parsed(c.text), c.tree) << c.text;
}

TEST(PmlParser, BareValues) {
  // A delimiter decides the kind of value: text that contains units becomes a list, even for a
  // single unit, and text without one becomes a plain string. Empty input yields an empty string
  // value, not a missing one.
  EXPECT_EQ(parsedValue("a(x)"), "{a=\"x\"}");
  EXPECT_EQ(parsedValue("hello"), "=\"hello\"");
  EXPECT_EQ(parsedValue("a(1) b:t(2)"), "{a=\"1\",b:t=\"2\"}");
  EXPECT_EQ(parsedValue(""), "=\"\"");
}

TEST(PmlParser, Errors) {
  // Once a ':' has been read, a type token must follow and it must end at "(". "a:t" runs out
  // before a delimiter, while "a:t:u(1)" and "a:t)" end the type with the wrong one.
  struct Case {
    char const* text;
    char const* what;
  } const cases[] = {
      {"a:t", "get type token"},
      {"a:", "get type token"},
      {"a:t:u(1)", "not found value begin tag, token"},
      {"a:t)", "not found value begin tag, token"},
      {"a(b(1)b(2))", "duplicated unit"},
  };
  for (auto const& c : cases) EXPECT_EQ(parseError(c.text), c.what) << c.text;
}

// Every refusal says where: the same place from the text and from a
// stream, the path of the unit being read, the file for a File source.
TEST(PmlParser, ErrorsSayWhere) {
  struct Case {
    char const* text;
    char const* what;
    unsigned long line, column;
    char const* path;
  } const cases[] = {
      {"a:t", "get type token", 1, 4, "/"},
      {"r(\n  x(1)\n  y:t:u(1))", "not found value begin tag, token", 3, 7, "/y"},
      {"r(a(b(1)\n b(2)))", "duplicated unit", 2, 6, "/a/b"},
      {"r((1) :t(2) (x:", "get type token", 1, 16, "/[2]/x"},
  };
  for (auto const& c : cases) {
    for (bool stream : {false, true}) {
      Unit u;
      std::istringstream in(c.text);
      try {
        if (stream) {
          ntvFromPml(u, in);
        } else {
          ntvFromPml(u, istr(c.text));
        }
        ADD_FAILURE() << "accepted: " << c.text;
      } catch (zek::pml::pmlParseError const& e) {
        EXPECT_STREQ(e.what(), c.what) << c.text;
        EXPECT_EQ(e.line(), c.line) << c.text << (stream ? " (stream)" : "");
        EXPECT_EQ(e.column(), c.column) << c.text << (stream ? " (stream)" : "");
        EXPECT_EQ(e.path(), String(c.path)) << c.text;
        EXPECT_TRUE(e.file().empty());
        EXPECT_EQ(e.where(), String(std::to_string(c.line) + ":" + std::to_string(c.column)));
      }
    }
  }
  zek_test::TempFile f("where");
  {
    // The inner scope closes the stream, which flushes the text to disk before the parser opens
    // the same file.
    std::ofstream out(f.name());
    out << "cfg(\n  level:int(3)\n  level(4)\n)\n";
  }
  Unit u;
  try {
    ntvFromPml(u, File(istr(f.name())));
    ADD_FAILURE() << "duplicate accepted";
  } catch (zek::pml::pmlParseError const& e) {
    EXPECT_STREQ(e.what(), "duplicated unit");
    EXPECT_EQ(e.file(), String(f.name()));
    EXPECT_EQ(e.where(), String(f.name() + ":3:11"));
    EXPECT_EQ(e.path(), String("/level"));
  }
  EXPECT_EQ(describe(u), "cfg{level:int=\"3\"}");  // what was added stays
}

TEST(PmlParser, DuplicateKeepsTheFirstChild) {
  Unit u;
  // The parse stops at the second b, so c is not added, and the target is left with what was
  // complete up to then instead of being rolled back.
  EXPECT_THROW(ntvFromPml(u, istr("a(b(1)b(2)c(3))")), std::invalid_argument);
  EXPECT_EQ(describe(u), "a{b=\"1\"}");
}

TEST(PmlParser, FailedStreamAndBadState) {
  std::istringstream in("a(1)");
  // With failbit set the first read fails although the stream still holds text. That must raise an
  // error, unlike a normal end of input, which returns true with nothing read.
  in.setstate(std::ios::failbit);
  Unit u;
  try {
    ntvFromPml(u, in);
    ADD_FAILURE() << "no error";
  } catch (std::invalid_argument const& e) {
    EXPECT_STREQ(e.what(), "get pml name token");
  }

  // A parser made with a state outside the three.
  struct OddParser : zek::pml::pmlParserBase {
    // The cast puts a value into the state that matches none of the enumerators, so doParser has
    // to refuse it by its own check.
    explicit OddParser(Unit* u) : pmlParserBase(u, static_cast<PasingState>(7)) {}
  };
  OddParser p(&u);
  char const* text = "x";
  try {
    p.doParser(text);
    ADD_FAILURE() << "no error";
  } catch (std::invalid_argument const& e) {
    EXPECT_STREQ(e.what(), "passing state should be PasingValue");
  }
}

TEST(PmlParser, UnitsOneAfterAnother) {
  char const* const text = "a(1) b(2)";
  char const* p = text;
  Unit u;
  zek::pml::pmlParser first(&u);
  ASSERT_TRUE(first.doParser(p));
  EXPECT_EQ(describe(u), "a=\"1\"");
  // The parser stops right behind the ")" that closes the top unit and reads nothing ahead, which
  // is what lets a caller read several units from one text.
  EXPECT_EQ(p, text + 4);  // at the blank before b
  EXPECT_EQ(first.state(), zek::pml::pmlParserBase::PasingName);
  // ntvFromPml starts at the moved pointer and replaces the content of u, so nothing of the first
  // unit is left in the result.
  ASSERT_TRUE(ntvFromPml(u, p));
  EXPECT_EQ(describe(u), "b=\"2\"");
  EXPECT_EQ(*p, '\0');
}

TEST(PmlParser, StreamAndFileSources) {
  std::istringstream in("r(a(1) b(x y))");
  Unit u;
  ASSERT_TRUE(ntvFromPml(u, in));
  EXPECT_EQ(describe(u), "r{a=\"1\",b=\"x y\"}");

  zek_test::TempFile f("parse");
  {
    std::ofstream out(f.name());
    out << "cfg(\n  level(3)\n  name('x y')\n)\n";
  }
  ASSERT_TRUE(ntvFromPml(u, File(istr(f.name()))));
  EXPECT_EQ(describe(u), "cfg{level=\"3\",name=\"x y\"}");
  // Read as a bare value, the same file gives a nameless unit whose list holds cfg as a child,
  // hence the extra outer braces.
  ASSERT_TRUE(ntvFromValueString(u, File(istr(f.name()))));
  EXPECT_EQ(describe(u), "{cfg{level=\"3\",name=\"x y\"}}");
}

TEST(PmlParser, MissingFile) {
  // The unit starts with a name, type and value so that "left alone" and "cleared" can be told
  // apart below.
  Unit u(istr("keep"), istr("t"), istr("v"));
  zek::pml::pmlParser p(&u);
  File const missing(istr("/nonexistent/dir/none.pml"));
  // A file that cannot be opened is reported by false, not by an exception. doParser leaves its
  // target as it was, whereas ntvFromPml has already emptied it.
  EXPECT_FALSE(p.doParser(missing));
  EXPECT_EQ(describe(u), "keep:t=\"v\"");  // unchanged
  EXPECT_FALSE(ntvFromPml(u, missing));
  EXPECT_TRUE(u.empty());  // cleared
  EXPECT_EQ(zek::pml::newNTV(missing), nullptr);
  EXPECT_EQ(zek::pml::newNtvValue(missing), nullptr);
}

TEST(PmlParser, NewNtvAndNewNtvValue) {
  std::unique_ptr<Unit, zek_test::TrackedDelete> u(zek::pml::newNTV(istr("r(a(1))")));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(describe(*u), "r{a=\"1\"}");
  std::unique_ptr<Unit, zek_test::TrackedDelete> e(zek::pml::newNTV(istr("  ")));
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->empty());
  EXPECT_THROW(zek::pml::newNTV(istr("a:t")), std::invalid_argument);

  std::unique_ptr<zek::pml::ntv::ValueBase, zek_test::TrackedDelete> v(
      zek::pml::newNtvValue(istr("hello")));
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->single());
  EXPECT_EQ(v->owner(), nullptr);
  std::unique_ptr<zek::pml::ntv::ValueBase, zek_test::TrackedDelete> l(
      zek::pml::newNtvValue(istr("a(1)b(2)")));
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->single());
  EXPECT_EQ(static_cast<zek::pml::ntv::ListValue&>(*l).size(), 2u);
}

TEST(PmlParser, IstrEndsAtNul) {
  char const text[] = "a(1)\0b(2)";
  Unit u;
  // The length passed is 9 and covers both units, but reading ends at the NUL at offset 4, so b is
  // not seen.
  ASSERT_TRUE(ntvFromValueString(u, istr(text, sizeof text - 1)));
  EXPECT_EQ(describe(u), "{a=\"1\"}");
}

TEST(PmlParser, NestingDepthIsBounded) {
  auto const nested = zek_test::nestedDocument;
  unsigned long const max = zek::pml::pmlParserBase::maxDepth;
  Unit u;
  // max lists below the top unit's name: a(a(...a(x)...)) with max + 1 units.
  EXPECT_TRUE(ntvFromPml(u, istr(nested(max + 1))));
  unsigned long depth = 0;
  // Each step goes down to the first child and counts one list; the innermost unit holds the text
  // x, has no list and ends the loop.
  for (Unit const* p = &u; p->listValue() != nullptr; p = p->at(0UL)) ++depth;
  EXPECT_EQ(depth, max);
  try {
    ntvFromPml(u, istr(nested(max + 2)));
    ADD_FAILURE() << "no error";
  } catch (std::invalid_argument const& e) {
    EXPECT_STREQ(e.what(), "pml nesting deeper than 1000 levels");
  }
  // Unclosed deep input is refused the same way, and nothing leaks.
  std::string open;
  // These are 100000 nameless open lists with no closing parenthesis, so the limit has to act
  // while reading down, not when a list is closed.
  for (int i = 0; i < 100000; ++i) open += "(";
  EXPECT_THROW(ntvFromPml(u, istr(open)), std::invalid_argument);
}

// A parser on a target that already holds a unit, and the parse that starts
// at a type: the same from a text and from a stream, which go through the
// same reader and builder.
TEST(PmlParser, ReusedTargetsAndStartStatesAreTheSameFromEverySource) {
  using zek::pml::pmlParserBase;
  struct Case {
    char const* before;  // the target, as pml ("" for an empty one)
    pmlParserBase::PasingState state;
    char const* text;
    char const* after;
  } const cases[] = {
      {"keep:t(v)", pmlParserBase::PasingName, "a(1)", "a:t=\"1\""},  // no type tag: kept
      {"keep:t(r(x(1)))", pmlParserBase::PasingName, "b:(y(2))", "b{y=\"2\"}"},
      {"keep:t(v)", pmlParserBase::PasingName, "", "keep:t=\"v\""},
      {"keep:t(v)", pmlParserBase::PasingName, ")", ":t=\"v\""},
      {"keep:t(v)", pmlParserBase::PasingName, "z)", "z:t=\"v\""},
      {"keep(r(x(1)))", pmlParserBase::PasingValue, " 'q' ", "keep=\"q\""},
      {"n(1)", pmlParserBase::PasingType, "int(a(1) b(2))", "n:int{a=\"1\",b=\"2\"}"},
  };
  for (Case const& c : cases) {
    for (bool stream : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (stream ? " (stream)" : ""));
      Unit u;
      if (*c.before != '\0') {
        ASSERT_TRUE(ntvFromPml(u, istr(c.before)));
      }
      pmlParserBase p(&u, c.state);
      std::istringstream in(c.text);
      char const* text = c.text;
      ASSERT_TRUE(stream ? p.doParser(static_cast<std::istream&>(in)) : p.doParser(text));
      EXPECT_EQ(describe(u), c.after);
      EXPECT_EQ(p.state(), pmlParserBase::PasingName);
    }
  }
  // A stream holding several units is read one unit at a time.
  std::istringstream in("a(1) b(x(2))  c");
  Unit u;
  ASSERT_TRUE(ntvFromPml(u, in));
  EXPECT_EQ(describe(u), "a=\"1\"");
  ASSERT_TRUE(ntvFromPml(u, in));
  EXPECT_EQ(describe(u), "b{x=\"2\"}");
  // The stepping interface says when the source holds no unit.
  zek::pml::pmlParser p(&u);
  bool ended = false;
  zek::pml::pmlLexerIstream lexer(in);
  ASSERT_TRUE(p.__doParser(ended, lexer));
  EXPECT_TRUE(ended);
}

// Bounds on input size and unit count: off by default, exact at the bound,
// the same from every source, and a refusal keeps what was complete.
TEST(PmlParser, LimitsOnBytesAndUnits) {
  using zek::pml::ParseLimits;
  std::string const text = "r(a(1) b(x(2) y(3)) c(4))";  // 25 bytes, 6 units
  zek_test::TempFile f("limits");
  {
    std::ofstream out(f.name());
    out << text;
  }
  enum Source { Text, Cursor, Stream, FromFile };
  auto parse = [&](Source s, ParseLimits const& l, Unit& u) {
    std::istringstream in(text);
    char const* p = text.c_str();
    switch (s) {
      case Text:
        return ntvFromPml(u, istr(text), l);
      case Cursor:
        return ntvFromPml(u, p, l);
      case Stream:
        return ntvFromPml(u, in, l);
      case FromFile:
        return ntvFromPml(u, File(istr(f.name())), l);
    }
    return false;
  };
  struct Case {
    unsigned long long bytes, units;
    char const* error;  // "" when accepted
  } const cases[] = {
      {0, 0, ""},
      {25, 6, ""},
      {24, 0, "pml input longer than 24 bytes"},
      {0, 5, "pml document of more than 5 units"},
      {1, 1, "pml input longer than 1 bytes"},
  };
  for (Source s : {Text, Cursor, Stream, FromFile}) {
    for (Case const& c : cases) {
      SCOPED_TRACE(std::to_string(s) + " " + std::to_string(c.bytes) + "/" +
                   std::to_string(c.units));
      ParseLimits l;
      l.maxBytes = c.bytes;
      l.maxUnits = c.units;
      Unit u;
      try {
        EXPECT_TRUE(parse(s, l, u));
        EXPECT_EQ(*c.error, '\0');
        EXPECT_EQ(describe(u), "r{a=\"1\",b{x=\"2\",y=\"3\"},c=\"4\"}");
      } catch (zek::pml::pmlParseError const& e) {
        EXPECT_STREQ(e.what(), c.error);
        EXPECT_EQ(e.file(), s == FromFile ? String(f.name()) : String());
      }
    }
  }
  // A unit bound refuses at the unit past it; the complete units stay.
  ParseLimits l;
  l.maxUnits = 4;
  Unit u;
  EXPECT_THROW(ntvFromPml(u, istr(text), l), zek::pml::pmlParseError);
  EXPECT_EQ(describe(u), "r{a=\"1\"}");
  // A limited stream stands just after the unit read, as an unlimited one.
  l = ParseLimits();
  l.maxBytes = 100;
  std::istringstream in("a(1) b(2)");
  ASSERT_TRUE(ntvFromPml(u, in, l));
  ASSERT_TRUE(ntvFromPml(u, in, l));
  EXPECT_EQ(describe(u), "b=\"2\"");
  // A failed stream is refused as without limits.
  std::istringstream failed("a(1)");
  failed.setstate(std::ios::failbit);
  try {
    ntvFromPml(u, failed, l);
    ADD_FAILURE() << "no error";
  } catch (zek::pml::pmlParseError const& e) {
    EXPECT_STREQ(e.what(), "get pml name token");
  }
}
