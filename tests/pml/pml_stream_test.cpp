// Binding program variables to pml: stream, Field__, codec.
#include "zek/pml/pml_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "pml/pml_fixture.h"

using zek::Bit;
using zek::istr;
using zek::String;
using zek::pml::codec;
using zek::pml::Field__;
using zek::pml::ShowMode;
using zek::pml::stream;
using zek::pml::ntv::Unit;
using zek_test::describe;

namespace {

// One codec method serves both directions: the stream's own mode decides whether each field is
// written out or filled in, so the two can't drift apart. The names given to Field__ are the unit
// names in the text.
struct Settings {
  bool volatile a = true;
  String b = "x y";
  unsigned long volatile c = 7;
  std::map<String, Bit> logs;

  // The calls need the full zek::pml:: prefix, since a plain codec here would find this member and
  // not the free function. Their order is the order of units in the written text.
  void codec(stream& s) {
    zek::pml::codec(s, Field__<bool volatile>("a", "", a));
    zek::pml::codec(s, Field__<String>("b", "", b));
    zek::pml::codec(s, Field__<unsigned long volatile>("c", "", c));
  }
};

}  // namespace

TEST(PmlStream, CodecWritesAndReads) {
  Settings s;
  stream out;
  EXPECT_TRUE(out.isOutputStream());
  s.codec(out);
  EXPECT_EQ(out.str(ShowMode(ShowMode::COMPACT)), String("(a(1)b(x y)c(7))"));

  // With false, the text is one unit whose own name is cfg and whose children are the fields. The
  // values differ from the current ones, so a read that did nothing would show.
  stream in(istr("cfg(a(0)c(9))"), false);
  EXPECT_TRUE(in.isInputStream());
  EXPECT_EQ(in.name(), String("cfg"));
  s.codec(in);
  EXPECT_FALSE(s.a);
  EXPECT_EQ(s.c, 9u);
  EXPECT_EQ(s.b, String("x y"));  // no unit: kept

  // A text that does not parse keeps the value.
  stream bad(istr("cfg(c(abc)a(maybe))"), false);
  // The 9 left by the previous read differs from both the initial 7 and a reset 0, so a kept value
  // can be told from a cleared one.
  s.codec(bad);
  EXPECT_EQ(s.c, 9u);
  EXPECT_FALSE(s.a);

  // Writing a field twice fails.
  EXPECT_THROW(s.codec(out), std::invalid_argument);
  try {
    codec(out, Field__<String>("b", "", s.b));
  } catch (std::invalid_argument const& e) {
    EXPECT_STREQ(e.what(), "duplicated unit");
  }
  // The first failed write stops at field a, before b and c are reached, and the second fails on
  // b. Neither adds a unit, so a, b and c remain.
  EXPECT_EQ(out.unit().numofChildren(), 3u);
}

TEST(PmlStream, TypedFieldsAndOtherTypes) {
  int level = 3;
  double ratio = 0.25;
  zek::Ulong big(70000);
  stream out;
  codec(out, Field__<int>("level", "int", level));
  codec(out, Field__<double>("ratio", "", ratio));
  codec(out, Field__<zek::Ulong>("big", "", big));
  // A non-empty type is written after a colon, as in level:int(3); with an empty type the colon
  // goes too, as in ratio(0.25).
  EXPECT_EQ(out.str(), String("(level:int(3)ratio(0.25)big(70000))"));
  // Switching direction keeps the units just written, so the same stream can be read back. The
  // variables are zeroed first so that the values can only come from those units.
  out.setAsInputStream();
  level = 0;
  ratio = 0;
  big = zek::Ulong(0);
  codec(out, Field__<int>("level", "int", level));
  codec(out, Field__<double>("ratio", "", ratio));
  codec(out, Field__<zek::Ulong>("big", "", big));
  EXPECT_EQ(level, 3);
  EXPECT_EQ(ratio, 0.25);
  EXPECT_EQ(big.value(), 70000u);
}

TEST(PmlStream, MapOfBits) {
  std::map<String, Bit> logs;
  logs[String("a")] = Bit(true);
  logs[String("b")] = Bit(false);
  stream out;
  // A map field writes its own type, map, and drops the one passed in. Entries follow the key
  // order of std::map.
  codec(out, Field__<std::map<String, Bit> >("appLogs", "ignored", logs));
  EXPECT_EQ(out.str(), String("(appLogs:map(a(1)b(0)))"));

  std::map<String, Bit> none;
  stream empty;
  codec(empty, Field__<std::map<String, Bit> >("name", "", none));
  EXPECT_EQ(empty.str(), String("(name:map())"));

  std::map<String, Bit> got;
  got[String("b")] = Bit(true);
  got[String("keep")] = Bit(true);
  stream in(istr("cfg(appLogs:map(a(1)b(0)c(junk)))"), false);
  codec(in, Field__<std::map<String, Bit> >("appLogs", "", got));
  // Reading merges into the map: b is overwritten, keep is left alone, and a and c are added,
  // which makes four. The size is checked before the lookups below because operator[] would insert
  // a missing key.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got[String("a")].value());
  EXPECT_FALSE(got[String("b")].value());
  EXPECT_FALSE(got[String("c")].value());  // does not parse: false
  EXPECT_TRUE(got[String("keep")].value());
}

TEST(PmlStream, HasEmptyAndIndex) {
  stream s(istr("cfg(x(1)e()n(p(2)q(3)))"), false);
  s.unit().addChild(new Unit(istr("novalue")));
  EXPECT_TRUE(s.has("x"));
  EXPECT_TRUE(s.has("/n/q"));
  EXPECT_FALSE(s.has("zz"));
  EXPECT_FALSE(s.empty("x"));
  EXPECT_TRUE(s.empty("zz"));
  EXPECT_TRUE(s.empty("e"));
  EXPECT_TRUE(s.empty("novalue"));
  // A unit without a value of its own still counts as filled when it has children.
  EXPECT_FALSE(s.empty("n"));

  // The const reference selects the const operator[], which returns the shared null unit for an
  // unknown name. The non-const one used further down creates the unit instead.
  stream const& cs = s;
  EXPECT_EQ(&cs[istr("missing")], &Unit::null());
  EXPECT_EQ(cs[istr("x")].getStringValue(), istr("1"));
  // Only -1 maps to x, so the lookup below succeeds only if the stream asks name() for that id.
  struct Id : zek::pml::name_id {
    char const* name(int id) const override { return id == -1 ? "x" : "?"; }
  } id;
  EXPECT_EQ(&cs[id], cs.unit().at(istr("x")));
  s[istr("made")].setValue("m");
  EXPECT_TRUE(s.has("made"));
  s.name("top").type("t").value("v");
  EXPECT_EQ(s.str(), String("top:t(v)"));
  EXPECT_TRUE(s.clear().unit().empty());
}

TEST(PmlStream, Combine) {
  stream mine(istr("m(a(1)b(x(2)))"), false);
  stream other(istr("o(a(9)c(3)d(e(4)))"), false);
  mine.combine(other);
  // Units already present win: a stays 1 although the other stream has 9. Missing ones, c and d,
  // are appended, d with its child.
  EXPECT_EQ(describe(mine.unit()), "m{a=\"1\",b{x=\"2\"},c=\"3\",d{e=\"4\"}}");
  mine.combine(mine);  // everything is found
  EXPECT_EQ(mine.unit().numofChildren(), 4u);
  // Names are followed as paths.
  stream paths(istr("p(b/x(7)b/y(8))"), false);
  // b/x leads to the x inside b, so it is found and nothing is added. b/y leads nowhere and is
  // appended at the top level under that literal name, at index 4.
  mine.combine(paths);
  EXPECT_EQ(mine.unit().numofChildren(), 5u);
  EXPECT_EQ(describe(*mine.unit().at(4UL)), "b/y=\"8\"");
}

TEST(PmlStream, FilesBareValuesAndFreeOperators) {
  zek_test::TempFile f("stream");
  {
    // The inner block closes the file, so its text is flushed before the streams read it.
    std::ofstream out(f.name());
    out << "a(1) b(2)";
  }
  // With true the text is a bare list and its units become children of an unnamed root. With
  // false, as below, just the first unit is taken and b(2) is dropped.
  stream bare(istr(f.name()), zek::pml::from_file(), true);
  EXPECT_TRUE(bare.isInputStream());
  EXPECT_EQ(describe(bare.unit()), "{a=\"1\",b=\"2\"}");
  stream whole(istr(f.name()), zek::pml::from_file(), false);
  EXPECT_EQ(describe(whole.unit()), "a=\"1\"");
  stream missing(istr("/nonexistent/none.pml"), zek::pml::from_file(), false);
  EXPECT_TRUE(missing.unit().empty());
  EXPECT_TRUE(missing.isInputStream());

  stream s;
  s.from(istr("q(z(1))"), false);
  EXPECT_TRUE(s.isOutputStream());  // direction unchanged
  EXPECT_EQ(describe(s.unit()), "q{z=\"1\"}");
  s.from(istr("r(1)"), false);
  EXPECT_EQ(describe(s.unit()), "r=\"1\"");
  EXPECT_THROW(s.from(istr("a:t"), false), std::invalid_argument);

  stream const cs(Unit(istr("u"), istr("ty"), istr("val")));
  EXPECT_TRUE(cs.isInputStream());
  cs.setAsOutputStream();
  EXPECT_TRUE(cs.isOutputStream());
  Unit target(istr("keep"));
  // Type and value are transferred but the target keeps its own name; the same holds for >> below,
  // where n is lost.
  target << cs;
  EXPECT_EQ(describe(target), "keep:ty=\"val\"");
  stream t2;
  Unit(istr("n"), istr("k"), istr("w")) >> t2;
  EXPECT_EQ(describe(t2.unit()), ":k=\"w\"");

  stream tree(istr("r(a(1)b(2))"), false);
  std::ostringstream os;
  os << tree;
  EXPECT_EQ(os.str(), "r(a(1)b(2))");
  String text;
  text << tree;
  // Output to a String is indented over several lines, while an ostream gets the compact form.
  EXPECT_EQ(text, String("r(\n    a(1)\n    b(2)\n)"));
  String appended("x");
  tree.toString(appended, ShowMode(1));
  EXPECT_EQ(appended, String("xr(a(1)b(2))"));
}

TEST(PmlStream, SiteNamesOfTheFields) {
  EXPECT_STREQ(zek::pml::detail::fieldSetSite<bool volatile>(),
               "zek::pml::Field__<volatile bool>::set");
  EXPECT_STREQ(zek::pml::detail::fieldSetSite<String>(), "zek::pml::Field__<zek::String>::set");
  std::string const map = zek::pml::detail::fieldSetSite<std::map<String, Bit> >();
  EXPECT_EQ(map.rfind("zek::pml::Field__<std::map<zek::String, zek::Bit", 0), 0u) << map;
  EXPECT_EQ(map.substr(map.size() - 6), ">::set");
}
