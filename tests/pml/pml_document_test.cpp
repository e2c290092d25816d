// The compact Document against the Unit tree: the same tree, the same
// refusals and places, the same lookups and typed reads, the same bytes
// from every writer.
#include "zek/pml/pml_document.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pml/pml_fixture.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_show.h"

using zek::istr;
using zek::String;
using zek::pml::Document;
using zek::pml::pmlParseError;
using zek::pml::ShowMode;
using zek::pml::ShowPattern;
using zek::pml::ntv::Unit;

namespace {

// A list of n units named prefix0, prefix1, ...
std::string many(char const* prefix, int n) {
  // The number serves as name and as text: many("k", 3) gives k0(0)k1(1)k2(2), so a lookup of k29
  // must read 29.
  std::string s;
  for (int i = 0; i < n; ++i)
    s += std::string(prefix) + std::to_string(i) + "(" + std::to_string(i) + ")";
  return s;
}

// A list of n lists named prefix0, prefix1, ..., each holding two units.
std::string manyLists(char const* prefix, int n) {
  // manyLists("s", 2) gives s0(x(0)y)s1(x(1)y), where y has no value at all.
  std::string s;
  for (int i = 0; i < n; ++i)
    s += std::string(prefix) + std::to_string(i) + "(x(" + std::to_string(i) + ")y)";
  return s;
}

// Documents the parser accepts, of every shape the writers treat apart.
std::vector<std::string> const& goodDocuments() {
  // Built on the first call and shared by reference afterwards. Texts that are cut short, such as
  // "a(1", belong here because the parser takes them.
  static std::vector<std::string> const docs = {
      "",
      "  (* only a comment *)  ",
      "abc",
      "a()",
      "a(1",
      "a)",
      "a(())",
      "r:app(a(1)b:int(2)list(:s(x):s(y))c(d(e(5))))",
      "r(a(b(1)c)d(2))",
      "r(a(1)b:t(x)c(d(2)e)f)",
      "app:config( (* files *) dir('c:\\\\logs') level:int(3) marks( (info) (warn) ) )",
      "q('a(b)' \"x:y\" 'it\\'s' (' lead') ('trail ') (\"ab\" 'cd'))",
      "'quoted name'(1)",
      "r((1)(2)(3)named(4))",
      "r([1](x)(y))",
      "r(x((a(1)))(b(c(d(e(f(g(1)))))))(y(1)(2)))",
      "r(:t(1):t(2)x:t(3))",
      "r(*a(1))",
      "r(a(1)b(2)",
      "big(" + many("k", 40) + "(u)(v)" + ")",
      "lists(" + manyLists("s", 700) + "(u)" + ")",
      "deep(" + zek_test::nestedDocument(200) + ")",
      "t(a(x y)b(  padded  )c()d(e()))",
      "r(*x(1)(*c*)y(2))",
  };
  return docs;
}

// Each pattern is combined with each of the four modes, so one more entry here adds four
// comparisons per text and reading.
std::vector<ShowPattern> const kPatterns = {ShowPattern(7), ShowPattern(15), ShowPattern(0),
                                            ShowPattern(6), ShowPattern(1),  ShowPattern(12)};

// Gives the reference answer from the Unit tree; bare selects the entry point for value strings.
// The results of the parsers are not looked at, so a text without a unit simply yields an empty
// tree, while a pmlParseError passes through to the caller.
Unit treeOf(std::string const& text, bool bare) {
  Unit u;
  if (bare) {
    zek::pml::ntvFromValueString(u, istr(text));
  } else {
    zek::pml::ntvFromPml(u, istr(text));
  }
  return u;
}

}  // namespace

TEST(PmlDocument, SameTreeAndSameBytesAsTheUnitTree) {
  for (std::string const& text : goodDocuments()) {
    for (bool bare : {false, true}) {
      SCOPED_TRACE(text + (bare ? " (bare)" : ""));
      Unit const tree = treeOf(text, bare);
      Document const doc(text, bare);
      // The Document is turned back into a Unit so that both sides can be described by the same
      // function.
      Unit back;
      doc.toUnit(back);
      EXPECT_EQ(zek_test::describe(back), zek_test::describe(tree));
      EXPECT_EQ(doc.empty(), tree.empty());
      for (int mode = 1; mode <= 4; ++mode) {
        for (ShowPattern const p : kPatterns) {
          String want, got("prefix(");  // appended to, as the tree writers do
          zek::pml::ntvToPml(tree, want, ShowMode(mode), p);
          ASSERT_TRUE(doc.write(got, ShowMode(mode), p));
          EXPECT_EQ(got, "prefix(" + want) << "mode " << mode << " pattern " << p.data();
          std::ostringstream os;
          ASSERT_TRUE(doc.write(os, ShowMode(mode), p));
          EXPECT_EQ(os.str(), want);
        }
      }
      // Subtrees write as the same units of the tree do (paths from the root).
      if (Unit const* first = tree.at(istr("[0]")) ? tree.at(0UL) : nullptr) {
        String want, got;
        zek::pml::ntvToFormattedPml(*first, want, ShowPattern(15));
        // The writers get the inner unit and not a copy of it, as a copy would be a root and its
        // paths would start anew.
        doc.root()[0].write(got, ShowMode::FORMATTED, ShowPattern(15));
        EXPECT_EQ(got, want);
      }
      // What is written reads back as the same document (a whole unit).
      Document const again(doc.str(ShowMode::COMPACT));
      EXPECT_EQ(again.str(ShowMode::COMPACT), doc.str(ShowMode::COMPACT));
    }
  }
  String s;
  // Modes run from 1 to 4. An unknown one is refused before anything is appended.
  EXPECT_FALSE(Document("a(1)").write(s, ShowMode(5)));
  EXPECT_TRUE(s.empty());
}

TEST(PmlDocument, RefusesWhatTheParserRefusesWithItsTextAndPlace) {
  // Keys must be unique per list only. In the text with 100 k units, u stands at place 100, the
  // unit named [101] at 101 and v at 102, so these do not clash, and k50 inside z is in another
  // list; only the second k99 is refused. The lists of 16 and 17 units put a duplicate on both
  // sides of the length at which searching may change. The two nested texts go one level past the
  // limit accepted at the end of the test.
  std::vector<std::string> const bad = {
      "a:t",
      "a:t:u(1)",
      "a:t)",
      "r(a(1)b:",
      "r(x(1)y:t:u(2))",
      "a(b(1)b(2))",
      "a(b(1)c(x(1)x(2)))",
      "a(b(1)c(d(1))c(d(2)))",
      "a(b(x(1))b(2))",
      "a((x)[0](y))",
      "a(k(1)(x)[1](y))",
      "a(" + many("k", 30) + "k7(dup))",
      "a(" + many("k", 100) + "(u)[101](v)z(k50(1))k99(dup))",
      "a(" + many("k", 16) + "k0(dup))",
      "a(" + many("k", 17) + "k16(dup))",
      // Long lists whose index grew several times before the second name.
      "a(" + many("k", 3000) + "k5(dup))",
      "a(" + manyLists("s", 2000) + "s1999(x(2)))",
      "a(" + manyLists("s", 2000) + "(u)t(z(1))s17)",
      "r(\n  a(1)\n  (x(1)x(2))\n)",
      zek_test::nestedDocument(1002),
      "a(" + zek_test::nestedDocument(1001) + ")",
  };
  for (std::string const& text : bad) {
    for (bool bare : {false, true}) {
      SCOPED_TRACE(text.substr(0, 80) + (bare ? " (bare)" : ""));
      // The expected message and place are taken from the parser at run time, so the two readers
      // cannot drift apart unnoticed when a message changes.
      std::string want;
      unsigned long line = 0, column = 0;
      String path;
      try {
        treeOf(text, bare);
        ADD_FAILURE() << "the parser accepts it";
        // Without a refusal from the parser there is nothing to compare with, so the Document is
        // not tried.
        continue;
      } catch (pmlParseError const& e) {
        want = e.what();
        line = e.line();
        column = e.column();
        // Copied out because the exception is gone after the handler.
        path = e.path();
      }
      try {
        Document const doc(text, bare);
        ADD_FAILURE() << "accepted";
      } catch (pmlParseError const& e) {
        EXPECT_EQ(std::string(e.what()), want);
        EXPECT_EQ(e.line(), line);
        EXPECT_EQ(e.column(), column);
        EXPECT_EQ(e.path(), path);
      }
    }
  }
  // An accepted nesting at the limit.
  EXPECT_NO_THROW(Document(zek_test::nestedDocument(1001)));
}

TEST(PmlDocument, LookupsAnswerAsUnitFind) {
  // Some names look like positions. Below r the 40 k units take the places 4 to 43, the unit named
  // [45] stands at 44 and the unnamed "last" at 45, so both could answer to "[45]". Inside a, the
  // unit named [3] at place 2 meets the unnamed m at place 3 in the same way.
  std::string const text = "r(a(x(1)y(2)[3](n)(m))b(3)(u)(v(w(1)))" + many("k", 40) +
                           "[45](named)(last)z:t(:s(1):s(2)))";
  Unit const tree = treeOf(text, false);
  Document const doc(text);
  // Besides plain steps these try missing names, broken brackets, steps below a leaf and indexes
  // out of range. The last one is 2 to the power of 64, one more than an unsigned 64-bit number
  // can hold, and must not wrap round to 0.
  std::vector<std::string> const paths = {
      "",       ".",       "/",      "..",       "a",
      "/a/y",   "a/y",     "/a[1]",  "/a/[1]",   "/a/",
      "/b/..",  "/a/z",    "/a[]",   "/a[q]",    "/a[ 1]",
      "/a[1x]", "[2]",     "/[3]/w", "[3]/w/..", "k0",
      "k39",    "k40",     "[44]",   "[45]",     "[46]",
      "a[3]",   "a/[3]",   "a/[2]",  "[3]",      "/z/[1]",
      "z[0]",   "/z/[2]",  "/a//y",  "/a[0",     "a/x/../y",
      "[-1]",   "[99999]", "/a/y/x", "b/x",      "[18446744073709551616]"};
  for (std::string const& p : paths) {
    SCOPED_TRACE(p);
    // tree is const, so a path that is not there is not created by asking for it.
    Unit const* u = tree.find(istr(p));
    Document::Node const n = doc.find(p);
    ASSERT_EQ(n.valid(), u != nullptr);
    if (u == nullptr) continue;
    // Nodes of two different structures cannot be compared by address, so the path tells whether
    // the same unit was found.
    EXPECT_EQ(n.path(), u->path());
    EXPECT_EQ(std::string(n.name()), u->name());
  }
  // A long list whose named units all stand among its first 16.
  std::string unnamedTail = "r(" + many("k", 5);
  // Five named and twenty unnamed units take the places 0 to 24, so "[24]" is the last hit and
  // "[25]" the first miss.
  for (int i = 0; i < 20; ++i) unnamedTail += "(" + std::to_string(i) + ")";
  unnamedTail += ")";
  Unit const tailTree = treeOf(unnamedTail, false);
  Document const tailDoc(unnamedTail);
  for (char const* p : {"k0", "k4", "[5]", "[24]", "[25]", "/[7]", "k5"}) {
    Unit const* u = tailTree.find(istr(p));
    ASSERT_EQ(tailDoc.find(p).valid(), u != nullptr) << p;
    if (u != nullptr) {
      EXPECT_EQ(tailDoc.find(p).path(), u->path()) << p;
    }
  }
  // The same for the name steps, from an inner unit.
  Unit const* a = tree.find(istr("/a"));
  // The names "..", "/" and "." are relative to a here, which unlike the root has a parent.
  for (char const* name : {"", ".", "..", "/", "x", "y", "[0]", "[1]", "[3]", "z"}) {
    Unit const* u = a->at(istr(name));
    Document::Node const n = doc["a"][name];
    ASSERT_EQ(n.valid(), u != nullptr) << name;
    if (u != nullptr) {
      EXPECT_EQ(n.path(), u->path()) << name;
    }
  }
}

TEST(PmlDocument, ReadsTheViewOfEachUnit) {
  Document const doc("cfg:app(port:int(8080) hosts((a)(b)(c)) flag() name('x y') sub(x(1) e))");
  Document::Node const root = doc.root();
  EXPECT_EQ(root.name(), "cfg");
  EXPECT_EQ(root.type(), "app");
  EXPECT_TRUE(root.isList());
  ASSERT_EQ(root.size(), 5u);
  std::vector<std::string> names;
  for (Document::Node c : root) names.push_back(std::string(c.name()));
  EXPECT_EQ(names, (std::vector<std::string>{"port", "hosts", "flag", "name", "sub"}));
  EXPECT_EQ(root[0].type(), "int");
  EXPECT_EQ(root[0].text(), "8080");
  EXPECT_EQ(root["hosts"][2].text(), "c");
  EXPECT_EQ(root["hosts"][2].index(), 2u);
  // Nodes compare by the unit they stand for, not by how they were reached.
  EXPECT_EQ(root["hosts"][2].parent(), root["hosts"]);
  EXPECT_EQ(root["hosts"][2].path(), "/hosts/[2]");
  EXPECT_FALSE(root.parent().valid());
  // Empty brackets give a leaf with an empty text: its value is empty, but the unit is not. The e
  // in sub has no brackets and therefore no value of any kind.
  EXPECT_TRUE(root["flag"].isLeaf());
  EXPECT_TRUE(root["flag"].valueEmpty());
  EXPECT_FALSE(root["flag"].empty());
  EXPECT_EQ(root["sub"][1].kind(), Document::None);  // a name directly before ")"
  EXPECT_TRUE(root["sub"][1].valueEmpty());
  // Past the end and on a leaf: null Nodes, which read as empty.
  EXPECT_FALSE(root[5].valid());
  EXPECT_FALSE(root[0][0].valid());
  // A lookup on a null Node gives a null Node again, so a chain of steps needs one check at its
  // end.
  Document::Node const none = root["missing"]["deeper"];
  EXPECT_FALSE(none.valid());
  EXPECT_TRUE(none.name().empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(none.str(ShowMode::COMPACT), "()");
  // The document counts every unit, root included: cfg, its 5 children, the 3 hosts and the 2
  // units in sub. The size of a Node counts its direct children only.
  EXPECT_EQ(doc.size(), 11u);
}

TEST(PmlDocument, TypedReadsConvertAsTheTreeAndFallBack) {
  Document const doc(
      "s(n(12) junk(12abc) word(abc) neg(-5) f(2.5) b(1) b0(0) bx(2) c( z) e() l(x(1)) t( 7 ))");
  EXPECT_EQ(doc.value<int>("n", 0), 12);
  EXPECT_EQ(doc.value<int>("junk", 0), 12);  // trailing text ignored
  // A failed conversion gives the default, which is chosen here so that it cannot be mistaken for
  // a value read.
  EXPECT_EQ(doc.value<int>("word", -1), -1);
  EXPECT_EQ(doc.value<int>("missing", 42), 42);
  EXPECT_EQ(doc.value<int>("e", 42), 42);  // empty text
  EXPECT_EQ(doc.value<int>("l", 42), 42);  // a list
  EXPECT_EQ(doc.value<long>("/l/x", 0), 1);
  EXPECT_EQ(doc.value<long>("neg", 0), -5);
  EXPECT_DOUBLE_EQ(doc.value<double>("f", 0), 2.5);
  EXPECT_TRUE(doc.value<bool>("b", false));
  EXPECT_FALSE(doc.value<bool>("b0", true));
  EXPECT_TRUE(doc.value<bool>("bx", true));  // not 0 or 1: the default
  // The blank before z is not taken as the character.
  EXPECT_EQ(doc.value<char>("c", '?'), 'z');
  EXPECT_EQ(doc.value<unsigned>("t", 0), 7u);
  EXPECT_EQ(doc.value("word", "none"), "abc");
  EXPECT_EQ(doc.value("e", "none"), "");  // a leaf: its text, even empty
  // A list has no text of its own, so a string read falls back where the empty leaf above did not.
  EXPECT_EQ(doc.value("l", "none"), "none");
  EXPECT_EQ(doc.value<std::string>("junk", ""), "12abc");
  // The same answers as Unit::operator>> on the same text.
  Unit const tree = treeOf("s(n(12) junk(12abc) word(abc) f(2.5) bx(2) c( z))", false);
  for (char const* name : {"n", "junk", "word", "f", "bx", "c"}) {
    // Both targets start at the same odd value, so the comparison also covers a failed read: for
    // word both must still be -7.
    int vi = -7, di = -7;
    bool const ok = (*tree.at(istr(name))) >> vi;
    EXPECT_EQ(doc.root().get(name, di), ok) << name;
    EXPECT_EQ(di, vi) << name;
  }
}

TEST(PmlDocument, CopiesMovesAndEmptyDocuments) {
  Document a("r(x(1)" + many("k", 30) + ")");
  // Both documents answer from here on, so the copy needs storage of its own.
  Document b(a);
  EXPECT_EQ(b.str(ShowMode::COMPACT), a.str(ShowMode::COMPACT));
  EXPECT_EQ(b.value<int>("k29", 0), 29);  // the copy keeps the index of the long list
  Document c(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  // An empty document is still written as an empty unit, so the moved-from one remains usable and
  // can be assigned to again below.
  EXPECT_EQ(a.str(ShowMode::COMPACT), "()");
  EXPECT_EQ(c.value<int>("k3", 0), 3);
  a = c;
  EXPECT_EQ(a.value<int>("x", 0), 1);
  // Assigning over a filled document replaces its tree entirely.
  c = Document("q(1)");
  EXPECT_EQ(c.root().name(), "q");
  // Blank text, a lone comment and a bare word without brackets all give a document without a
  // unit.
  for (char const* text : {"", "  ", "(* c *)", "abc"}) {
    Document const e(text);
    EXPECT_TRUE(e.empty()) << text;
    EXPECT_EQ(e.str(ShowMode::FORMATTED), Unit().str(ShowMode::FORMATTED));
  }
  // The cast picks the overload for a character pointer; null counts as no text.
  EXPECT_TRUE(Document(static_cast<char const*>(nullptr)).empty());
  // istr texts stop at their first NUL, as the parser's do.
  std::string const withNul("a(1)\0b(2)", 9);
  // The length covers all 9 characters, NUL included, yet only the 4 before it are read, so b is
  // not seen.
  EXPECT_EQ(Document(istr(withNul.data(), withNul.size())).str(ShowMode::COMPACT), "a(1)");
  // The memory held is the two blocks, about a node per unit.
  std::string const bigText = "r(" + many("k", 1000) + ")";
  Document const big(bigText);
  EXPECT_EQ(big.size(), 1001u);
  // 1001 units at 24 bytes, counted twice, are 48048 bytes, and the text adds 8783, so the bound
  // is 56831 bytes. A larger node or a copy kept per unit would break it.
  EXPECT_LT(big.memoryUsed(), 1001u * 24 + bigText.size() + 1001u * 24);
}
