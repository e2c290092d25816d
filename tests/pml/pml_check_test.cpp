// The strict check: every fault with its place and path, texts it accepts
// read completely by the parser, and the thrown form.
#include "zek/pml/pml_check.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "zek/pml/ntv.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_parser.h"

using zek::pml::check;
using zek::pml::CheckResult;

namespace {

TEST(PmlCheck, RefusesEachFaultAtItsPlace) {
  struct Case {
    std::string text;
    CheckResult::Fault fault;
    char const* where;    // line:col
    char const* message;  // its start
    char const* path;
    bool lossy;  // the lenient parser reads it and loses part of it
  };
  Case const cases[] = {
      {")a(1)", CheckResult::StrayClose, "1:1", "')' closes no unit", "", true},
      {"a(1)) b(2)", CheckResult::StrayClose, "1:5", "')' closes no unit", "", true},
      {"abc)", CheckResult::StrayClose, "1:1", "'abc' is followed by ')'", "", true},
      {"a(1) b(", CheckResult::UnclosedList, "1:7", "'(' at the end", "", true},
      {"a(1) b", CheckResult::TrailingText, "1:6", "text after the last unit: 'b'", "", true},
      {"a(b(1)\n  c(2)", CheckResult::UnclosedList, "1:2", "'(' is never closed", "/", true},
      {"a(b(1)\n  c(2", CheckResult::UnclosedList, "2:4", "'(' is never closed", "/c", true},
      {std::string("a(1)\0b(2)", 9), CheckResult::NulByte, "1:5", "NUL byte", "", false},
      {"a(1)\n(* note", CheckResult::UnclosedComment, "2:1", "unclosed comment", "", true},
      {"a((* x (* y *) 1)", CheckResult::UnclosedComment, "1:3", "unclosed comment", "/", true},
      {"a('x)", CheckResult::UnclosedQuote, "1:3", "unclosed quote", "/", true},
      {"a('x\\", CheckResult::UnclosedQuote, "1:3", "unclosed quote", "/", true},
      {"a('x' \"y)", CheckResult::UnclosedQuote, "1:7", "unclosed quote", "/", true},
      {"a:t", CheckResult::TypeCutShort, "1:2", "the text ends after the type tag", "/", false},
      {"a:t:u(1)", CheckResult::TypeWithoutValue, "1:4", "the type 't' is not followed by '('", "/",
       false},
      {"r(\n  a(1)\n  b(x(1) a(2))\n  a(2))", CheckResult::Duplicated, "4:3", "duplicated unit 'a'",
       "/a", false},
      {"r(s(() (1) k:t(2) k(3)))", CheckResult::Duplicated, "1:19", "duplicated unit 'k'", "/s/k",
       false},
      // A fault after a complete first unit: the parser never reads it.
      {"a(1)\nb(x(1) x(2))", CheckResult::Duplicated, "2:8", "duplicated unit 'x'", "/x", true},
      // The example that reads as cfg(enable(1)app(glob)) without a word.
      {"cfg( enable(1) app(glob(*.log)) log(filename(x.log)) )", CheckResult::UnclosedComment,
       "1:24", "unclosed comment", "/app", true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    CheckResult const r = check(c.text);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(std::to_string(r.line) + ":" + std::to_string(r.column), c.where);
    EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
    EXPECT_EQ(std::string(r.path), c.path);
    EXPECT_EQ(r.lossyForParser(), c.lossy);
    EXPECT_EQ(r.describe("f.pml"), std::string("f.pml:") + c.where + ": " + r.message);
  }
}

// Long lists are searched another way than short ones: a duplicate is found
// at every place, and quoted names compare by their text.
TEST(PmlCheck, DuplicatesInLongListsAndQuotedNames) {
  for (int n : {3, 17, 40}) {
    std::string list = "r(";
    for (int i = 0; i < n; ++i) list += "k" + std::to_string(i) + "(1) ";
    EXPECT_TRUE(check(list + ")")) << n;
    for (int dup : {0, n / 2, n - 1}) {
      CheckResult const r = check(list + "k" + std::to_string(dup) + "(2))");
      EXPECT_EQ(r.fault, CheckResult::Duplicated) << n << " " << dup;
      EXPECT_EQ(std::string(r.path), "/k" + std::to_string(dup));
    }
  }
  EXPECT_EQ(check("r('a b'(1) 'a b'(2))").fault, CheckResult::Duplicated);
  EXPECT_TRUE(check("r('a b'(1) \"a b\"(2) a(3))"));  // the parser's names keep their quotes
  zek::pml::ntv::Unit u;
  EXPECT_TRUE(zek::pml::ntvFromPml(u, zek::istr("r('a b'(1) \"a b\"(2) a(3))")));
  EXPECT_THROW(zek::pml::ntvFromPml(u, zek::istr("r('a b'(1) 'a b'(2))")), zek::pml::pmlParseError);
}

// An unnamed unit is entered under the key "[i]" of its place: a named
// sibling after it that takes that key is refused by the parser, so by the
// check too; the other way round the first one wins and both accept.
TEST(PmlCheck, NamesThatTakeTheKeyOfAnUnnamedUnit) {
  struct Case {
    char const* text;
    bool refused;
  } const cases[] = {
      {"a((x)[0](y))", true},   {"a((x)(y)[1](z))", true},      {"a([1](x)(y))", false},
      {"a([0](x)(y))", false},  {"a((x)[00](y))", false},       {"a((x)[1](y))", false},
      {"a(b(x)[0](y))", false}, {"a((x)b(c(1)[0](2)))", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    CheckResult const r = check(c.text);
    EXPECT_EQ(r.fault, c.refused ? CheckResult::Duplicated : CheckResult::None);
    zek::pml::ntv::Unit u;
    if (c.refused)
      EXPECT_THROW(zek::pml::ntvFromPml(u, zek::istr(c.text)), zek::pml::pmlParseError);
    else
      EXPECT_TRUE(zek::pml::ntvFromPml(u, zek::istr(c.text)));
  }
  // The same in a long list, whose names are searched through a hash.
  std::string list = "r(";
  for (int i = 0; i < 40; ++i) list += (i == 30 ? "(x) " : "k" + std::to_string(i) + "(1) ");
  EXPECT_TRUE(check(list + ")"));
  EXPECT_EQ(check(list + "[30](2))").fault, CheckResult::Duplicated);
}

TEST(PmlCheck, NestingLimitIsTheParsers) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "a(";
  CheckResult const r = check(deep);
  EXPECT_EQ(r.fault, CheckResult::TooDeep);
  EXPECT_EQ(r.column, 2003u);
  EXPECT_EQ(r.message, "pml nesting deeper than 1000 levels");

  // The check needs no deep call stack: the deepest text it accepts, and
  // one past it, on a thread with a small stack.
  struct Deep {
    std::string text;
    CheckResult result;
    static void* run(void* self) {
      Deep& d = *static_cast<Deep*>(self);
      d.result = check(d.text);
      return nullptr;
    }
  };
  for (int levels : {1000, 1001}) {
    Deep d;
    for (int i = 0; i < levels; ++i) d.text += "a(";
    d.text += "x(1)";
    for (int i = 0; i < levels; ++i) d.text += ")";
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, &Deep::run, &d), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(d.result.fault, levels == 1000 ? CheckResult::None : CheckResult::TooDeep);
  }

  // Exactly at the limit: accepted, and the parser reads it too.
  std::string ok;
  for (int i = 0; i < 1000; ++i) ok += "a(";
  ok += "x(1)";
  for (int i = 0; i < 1000; ++i) ok += ")";
  EXPECT_TRUE(check(ok)) << check(ok).message;
  zek::pml::ntv::Unit u;
  EXPECT_TRUE(zek::pml::ntvFromPml(u, zek::istr(ok)));
}

TEST(PmlCheck, AcceptedTextsAreReadCompletely) {
  struct Case {
    char const* text;
    std::size_t units;
    bool comment;
  };
  Case const cases[] = {
      {"", 0, false},
      {"  (* only a comment *) ", 0, true},
      {"a(1)", 1, false},
      {"a(1) b(2)\n", 2, false},
      {"a:t( x('q)' \"r\") y() (1) (2) z)", 1, false},
      {"r(a(1) (* a(2) *) b:int(3))", 1, true},
      {"r(a(b(1)) c(b(2)))", 1, false},  // the same name in different lists
      {"r((**) a(1))", 1, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    CheckResult const r = check(c.text);
    ASSERT_TRUE(r) << r.describe();
    EXPECT_EQ(r.units, c.units);
    EXPECT_EQ(r.hasComment, c.comment);
    EXPECT_EQ(r.lossyForParser(), c.units > 1);
    // One parse per unit consumes the whole text.
    char const* p = c.text;
    for (std::size_t i = 0; i < c.units; ++i) {
      zek::pml::ntv::Unit u;
      ASSERT_TRUE(zek::pml::ntvFromPml(u, p));
    }
    while (*p == ' ' || *p == '\n') ++p;
    if (!c.comment) {
      EXPECT_EQ(*p, '\0');
    }
  }
  EXPECT_EQ(check("x (* c *) a(1)").commentOffset, 2u);
  EXPECT_EQ(check("a(1)\n  b(2)").lossForParser("f.pml"), "f.pml:2:3: text after the first unit");
  EXPECT_EQ(check("a(1)").lossForParser("f.pml"), "");
  EXPECT_EQ(check("a(1").lossForParser("f.pml"), "f.pml:1:2: '(' is never closed");
}

TEST(PmlCheck, OrThrowGivesAParseErrorWithFileAndPlace) {
  EXPECT_NO_THROW(zek::pml::checkOrThrow("cfg(enable(1))", "app.pml"));
  try {
    zek::pml::checkOrThrow("cfg(\n  a(1)\n  a(2))", "app.pml");
    FAIL() << "no error";
  } catch (zek::pml::pmlParseError const& e) {
    EXPECT_EQ(std::string(e.where()), "app.pml:3:3");
    EXPECT_STREQ(e.what(), "duplicated unit 'a'");
    EXPECT_EQ(std::string(e.path()), "/a");
  }
}

}  // namespace
