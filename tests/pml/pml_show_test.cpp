// The pml writers: the four modes, patterns, quoting, targets, round trips.
#include "zek/pml/pml_show.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pml/pml_fixture.h"
#include "zek/pml/pml_parser.h"

using zek::istr;
using zek::String;
using zek::pml::ShowMode;
using zek::pml::ShowPattern;
using zek::pml::ntv::Unit;
using zek_test::describe;

namespace {

Unit parse(char const* text) {
  Unit u;
  EXPECT_TRUE(zek::pml::ntvFromPml(u, istr(text))) << text;
  return u;
}

// The tree of the worked example, built through the interface.
Unit example() {
  // With two arguments addChild takes name and text, with three name, type and text. The two
  // children of list have the empty name, which may repeat among siblings.
  Unit r(istr("r"));
  r.type(istr("app"));
  r.addChild("a", "1");
  r.addChild("b", "int", "2");
  // Units made with new are filled, passed to addChild and not deleted here.
  Unit* list = new Unit(istr("list"));
  list->addChild("", "s", "x");
  list->addChild("", "s", "y");
  r.addChild(list);
  Unit* c = new Unit(istr("c"));
  Unit* d = new Unit(istr("d"));
  d->addChild("e", "5");
  c->addChild(d);
  r.addChild(c);
  return r;
}

// mode and pattern are plain ints so that the tests can loop over 1 to 4 and combine pattern bits
// with |.
std::string write(Unit const& u, int mode, int pattern = ShowPattern::DEFAULT) {
  String s;
  EXPECT_TRUE(zek::pml::ntvToPml(u, s, ShowMode(mode), ShowPattern(pattern)));
  return s;
}

// The lines are joined without a line feed at the end, since the writers do not put one after the
// last line.
std::string lines(std::vector<std::string> const& ls) {
  std::string s;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (i) s += "\n";
    s += ls[i];
  }
  return s;
}

}  // namespace

TEST(PmlShow, WorkedExampleInEveryMode) {
  Unit const r = example();
  EXPECT_EQ(write(r, ShowMode::COMPACT), "r:app(a(1)b:int(2)list(:s(x):s(y))c(d(e(5))))");
  std::string const simple =
      lines({"r:app(", "    a(1)", "    b:int(2)", "    list(", "        :s(x)", "        :s(y)",
             "    )", "    c(d(e(5)))", ")"});
  EXPECT_EQ(write(r, ShowMode::SIMPLE), simple);
  EXPECT_EQ(write(r, ShowMode::FORMATTED), simple);
  EXPECT_EQ(write(r, ShowMode::SIMPLE, 15), simple);  // PATH only in FORMATTED
  EXPECT_EQ(write(r, ShowMode::FORMATTED, 15),
            lines({"(* / *) r:app(", "    (* /a *) a(1)", "    (* /b *) b:int(2)",
                   "    (* /list *) list(", "        (* /list/[0] *) :s(x)",
                   "        (* /list/[1] *) :s(y)", "    )", "    (* /c *) c(d(e(5)))", ")"}));
  EXPECT_EQ(write(r, ShowMode::MIXED),
            lines({"r:app(a(1)b:int(2)list(", "        :s(x)", "        :s(y)", ")c(d(e(5))))"}));
}

TEST(PmlShow, Patterns) {
  Unit const r = example();
  // With no bit set just the parentheses remain, so the result shows the bare shape of the tree:
  // two leaves, a list of two, and a chain of three.
  EXPECT_EQ(write(r, ShowMode::COMPACT, 0), "(()()(()())((())))");
  EXPECT_EQ(write(r, ShowMode::COMPACT, ShowPattern::NAME | ShowPattern::TYPE),
            "r:app(a()b:int()list(:s():s())c(d(e())))");
  EXPECT_EQ(write(r, ShowMode::COMPACT, ShowPattern::NAME | ShowPattern::VALUE),
            "r(a(1)b(2)list((x)(y))c(d(e(5))))");
  ShowPattern p;
  EXPECT_EQ(p.data(), 7);
  // The setters change one bit and can be chained: 7 with the path bit 8 is 15, and taking away
  // the type bit 2 leaves 13.
  p.show_path(true).show_type(false);
  EXPECT_EQ(p.data(), 13);
  EXPECT_TRUE(p.show_path());
  EXPECT_FALSE(p.show_type());
  // reset replaces the whole set of bits instead of adding to it.
  p.reset(2);
  EXPECT_EQ(p.data(), 2);
}

TEST(PmlShow, Leaves) {
  struct Case {
    char const* text;
    char const* written;
  } const cases[] = {
      {"a(b)", "n('a(b)')"}, {"it's", "n('it\\'s')"}, {"c:\\x", "n('c:\\\\x')"},   {"", "n()"},
      {"x y", "n(x y)"},     {" lead", "n(' lead')"}, {"trail\t", "n('trail\t')"}, {"*", "n('*')"},
  };
  for (auto const& c : cases) {
    Unit u(istr("n"), istr(""), istr(c.text));
    EXPECT_EQ(write(u, ShowMode::COMPACT), c.written) << c.text;
    for (int mode = 1; mode <= 4; ++mode)
      EXPECT_EQ(write(u, mode), c.written) << mode;  // a leaf: one line
  }
  EXPECT_EQ(write(Unit(istr("n")), ShowMode::COMPACT), "n()");  // no value
}

TEST(PmlShow, NamesAndTypesThatNeedCare) {
  // Names read with quotes keep them; written back they read the same.
  char const* const texts[] = {
      "r('a b'(1))",
      "r('it\\'s'(1))",
      "r(\"x'y\":'t\\\\u'(1))",
      "r('a'b\"c\"(1))",
      "r( *a(1) *b(2))",
      "r(( *x(1)))",
      "r('*)'(1)'(*'(2))",
      // Quoted runs kept apart by a comment stay apart when written back.
      "r('a'(**)\"b\"(x))",
      "r(:'t'(*c*)'u'(1))",
      "''(**)\"\"(\xff",
      "\"\"(**)'')",
  };
  for (char const* t : texts) {
    Unit const u = parse(t);
    for (int mode = 1; mode <= 4; ++mode) {
      for (int pattern : {7, 15}) {
        String s = write(u, mode, pattern);
        Unit back;
        ASSERT_NO_THROW(zek::pml::ntvFromPml(back, istr(s))) << t << " -> " << s;
        EXPECT_TRUE(zek_test::sameTree(u, back)) << t << " -> " << s << " -> " << describe(back);
      }
    }
  }
}

TEST(PmlShow, SeparatedQuotedRunsAreWrittenApart) {
  // The name holds two quoted runs side by side. The lexer joins runs that have only blanks
  // between them, so the writer puts an empty comment there to keep them apart.
  EXPECT_EQ(write(parse("'a'(**)\"b\"(x)"), ShowMode::COMPACT), "'a'(**)\"b\"(x)");
  EXPECT_EQ(write(parse("'a' \"b\"(x)"), ShowMode::COMPACT), "'ab'(x)");  // joined when read
}

TEST(PmlShow, RoundTripInEveryMode) {
  char const* const texts[] = {
      "r(a(1)b:t(x)c(d(2)e)f)",
      "(:s(x):s(y)(z))",
      "top:t( (a) :u(b) n:v( :w(1) :w(2) ) )",
      "q(a('x(y)')b('it\\'s')c('  pad  ')d()e(''))",
      "deep(a(b(c(d(e(f(g(1)h(2))))))))",
      "wide(a(1)b(2)c(3)d(e(4)f(5))g(h(i(6))j(7)))",
      "m(x(:a(1):b(2))y(:c(3)(4)))",
      "z",
  };
  for (char const* t : texts) {
    Unit const u = parse(t);
    for (int mode = 1; mode <= 4; ++mode) {
      String s = write(u, mode, 15);
      Unit back;
      ASSERT_TRUE(zek::pml::ntvFromPml(back, istr(s)));
      // sameTree is used instead of comparing descriptions because it lets a missing value equal
      // an empty text, which is all a round trip can keep.
      EXPECT_TRUE(zek_test::sameTree(u, back)) << t << " mode " << mode << ":\n" << s;
    }
  }
  // A unit without value comes back holding an empty text.
  Unit back = parse(write(parse("r(a(1)b)"), ShowMode::COMPACT).c_str());
  EXPECT_EQ(describe(back), "r{a=\"1\",b=\"\"}");
}

// Large texts reach a String target through a chain of growing blocks and
// a stream through a fixed buffer: both must get the same bytes (also with
// pieces larger than any block and text already in the String), and the
// text must read back as the same tree.
TEST(PmlShow, LargeTextsAreTheSameOnEveryTarget) {
  std::string t = "r(big('" + std::string(70000, 'b') + "') l(";
  for (int i = 0; i < 4000; ++i) {
    std::string const n = std::to_string(i);
    t += "u" + n + ":t(x" + n + ") ' *s" + n + "'(y) (:s('a(b)') n('" + std::string(i % 40, ' ') +
         "z'))";
    if (i == 2000) t += "huge(" + std::string(5 * 1024 * 1024, 'h') + ")";
  }
  t += "))";
  Unit const u = parse(t.c_str());
  for (int mode = 1; mode <= 4; ++mode) {
    for (int pattern : {7, 15}) {
      String s("before:");
      ASSERT_TRUE(zek::pml::ntvToPml(u, s, ShowMode(mode), ShowPattern(pattern)));
      std::ostringstream os;
      ASSERT_TRUE(zek::pml::ntvToPml(u, os, ShowMode(mode), ShowPattern(pattern)));
      ASSERT_EQ(s.substr(0, 7), "before:");
      EXPECT_TRUE(s.compare(7, std::string::npos, os.str()) == 0) << mode << " " << pattern;
      Unit back;
      ASSERT_TRUE(zek::pml::ntvFromPml(back, istr(s.c_str() + 7)));
      EXPECT_TRUE(zek_test::sameTree(u, back)) << mode << " " << pattern;
    }
  }
}

TEST(PmlShow, TargetsAndUnknownMode) {
  Unit const r = parse("r(a(1)b(2))");
  String s("keep:");
  EXPECT_TRUE(zek::pml::ntvToCompactPml(r, s));
  EXPECT_EQ(s, String("keep:r(a(1)b(2))"));  // appended
  std::ostringstream os;
  EXPECT_TRUE(zek::pml::ntvToSimplePml(r, os));
  EXPECT_EQ(os.str(), "r(\n    a(1)\n    b(2)\n)");
  zek_test::TempFile f("show");
  zek::pml::File const file(istr(f.name()));
  EXPECT_TRUE(zek::pml::ntvToMixedPml(r, file));
  // The second write goes to the same file, so the exact match below shows that nothing of the
  // MIXED text is left.
  EXPECT_TRUE(zek::pml::ntvToFormattedPml(r, file));  // truncates
  std::ifstream in(f.name());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "r(\n    a(1)\n    b(2)\n)");
  EXPECT_FALSE(zek::pml::ntvToCompactPml(r, zek::pml::File(istr("/nonexistent/dir/x.pml"))));

  String none;
  // The modes are 1 to 4. The values on either side of that range, 0 and 5, return false, and the
  // String target stays empty.
  EXPECT_FALSE(zek::pml::ntvToPml(r, none, ShowMode(5)));
  EXPECT_FALSE(zek::pml::ntvToPml(r, os, ShowMode(0)));
  EXPECT_TRUE(none.empty());

  String out;
  EXPECT_TRUE(zek::pml::format(istr("r( a(1) )"), out, ShowMode(ShowMode::COMPACT)));
  EXPECT_EQ(out, String("r(a(1))"));
  EXPECT_FALSE(zek::pml::format(istr("r(a(1))"), out, ShowMode(9)));
  // A malformed source raises the parser's exception, while an unknown mode is reported by false,
  // so callers of format have to handle both.
  EXPECT_THROW(zek::pml::format(istr("a:t"), out, ShowMode(1)), std::invalid_argument);
  std::istringstream src("x(y(1)z(2))");
  std::ostringstream dst;
  EXPECT_TRUE(zek::pml::format(src, dst, ShowMode(ShowMode::MIXED)));
  EXPECT_EQ(dst.str(), "x(y(1)z(2))");
}

TEST(PmlShow, Names) {
  // A generic lambda serves both ShowMode and ShowPattern, which print through their own stream
  // operators.
  auto text = [](auto const& v) {
    std::ostringstream os;
    os << v;
    return os.str();
  };
  EXPECT_EQ(text(ShowMode(1)), "COMPACT");
  EXPECT_EQ(text(ShowMode(2)), "SIMPLE");
  EXPECT_EQ(text(ShowMode(3)), "MIXED");
  EXPECT_EQ(text(ShowMode(4)), "FORMATTED");
  EXPECT_EQ(text(ShowMode(5)), "<UnknownShowMode>");
  EXPECT_EQ(text(ShowPattern(0)), "NONE");
  EXPECT_EQ(text(ShowPattern(7)), "NAME TYPE VALUE");
  // Set bits are listed from the highest down: 9 is 8 for PATH plus 1 for VALUE. NAME is 4 and
  // TYPE is 2, as 6 shows below.
  EXPECT_EQ(text(ShowPattern(9)), "PATH VALUE");
  EXPECT_EQ(text(ShowPattern(15)), "PATH NAME TYPE VALUE");
  Unit u;
  // Streaming a mode into a unit stores its printed name as the unit's text, replacing the earlier
  // value, as the second write shows.
  u << ShowMode(4);
  EXPECT_EQ(u.getStringValue(), istr("FORMATTED"));
  u << ShowPattern(6);
  EXPECT_EQ(u.getStringValue(), istr("NAME TYPE"));
}

TEST(PmlShow, TextFormsAndConverters) {
  Unit const r = parse("r(a(1)b(2))");
  EXPECT_EQ(r.str(ShowMode(1)), String("r(a(1)b(2))"));
  String out("x");
  // toString appends to the String, so the "x" already there stays in front.
  r.toString(out, ShowMode(1));
  EXPECT_EQ(out, String("xr(a(1)b(2))"));
  std::ostringstream os;
  // Without a mode given, the unit is written over indented lines, and the String operator must
  // give the same text as the stream one.
  os << r;
  EXPECT_EQ(os.str(), "r(\n    a(1)\n    b(2)\n)");
  String s;
  s << r;
  EXPECT_EQ(s, String(os.str()));
  std::ostringstream dump;
  // dump works on the value, not the unit: the children are written without the name r around
  // them, and each one is followed by a line feed.
  r.value()->dump(dump);
  EXPECT_EQ(dump.str(), "a(1)\nb(2)\n");

  zek::pml::pmlString ps;
  EXPECT_TRUE(ps.fromNTV(r, ShowMode(1), ShowPattern()));
  EXPECT_EQ(ps.data(), String("r(a(1)b(2))"));
  Unit back(istr("junk"));
  // toNTV replaces what the target held, so the name "junk" is gone.
  EXPECT_TRUE(ps.toNTV(back));
  EXPECT_EQ(describe(back), "r{a=\"1\",b=\"2\"}");

  zek_test::TempFile f("conv");
  zek::pml::pmlFile whole(istr(f.name()));
  EXPECT_TRUE(whole.fromNTV(r, ShowMode(2), ShowPattern()));
  EXPECT_TRUE(whole.toNTV(back));
  EXPECT_EQ(describe(back), "r{a=\"1\",b=\"2\"}");
  // The second argument makes the file read as a bare value, so r becomes a child of a nameless
  // list instead of the unit itself.
  zek::pml::pmlFile bare(istr(f.name()), true);
  EXPECT_TRUE(bare.toNTV(back));
  EXPECT_EQ(describe(back), "{r{a=\"1\",b=\"2\"}}");
}

TEST(PmlShow, DeepTreesAreWrittenWithoutRecursion) {
  Unit root(istr("r"));
  Unit* cur = &root;
  // 100000 levels are far beyond the parser's limit of 1000, so the tree is built by hand and the
  // written text is only measured, not read back.
  for (int i = 0; i < 100000; ++i) {
    Unit* c = new Unit(istr("n"));
    cur->addChild(c);
    cur = c;
  }
  cur->addChild("x", "1");
  cur->addChild("y", "2");  // the chain branches at the bottom
  // The indented modes write 4 blanks per level on every line, so only the
  // one-line modes are tried at this depth.
  for (int mode : {int(ShowMode::COMPACT), int(ShowMode::MIXED)}) {
    String s = write(root, mode);
    // Each n adds three characters, "n(" and ")", which makes 300000; r with its parentheses adds
    // 3 and "x(1)y(2)" adds 8, for 300011 in all. A single line feed or blank would change the
    // size.
    EXPECT_EQ(s.size(), 100000u * 3 + 3 + 8) << mode;  // r( n(..) x(1)y(2) )
  }
}
