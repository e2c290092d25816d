// The pml document tree: children, merge, lookup, paths, copies, values.
#include "zek/pml/ntv.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/log_capture.h"
#include "pml/pml_fixture.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/pml/ntv_stl.h"
#include "zek/pml/pml_parser.h"

using zek::istr;
using zek::String;
using zek::pml::ntv::ListValue;
using zek::pml::ntv::StringValue;
using zek::pml::ntv::Unit;
using zek_test::describe;

namespace {

// Checks the mutable pml tree by building Units, parsed from short texts or assembled by hand,
// changing them and comparing the outcome. Whole trees are compared through describe(), which
// flattens a tree to one string, while many lookups are compared by address, so they must return
// the very node in the tree. Several tests that alter a structure end with expectInvariants, which
// checks the links, indexes and map keys that the mutating calls have to keep in step. Lookups
// often go through a const reference, because the mutable lookup by name creates what it does not
// find.
Unit parse(char const* text) {
  Unit u;
  EXPECT_TRUE(zek::pml::ntvFromPml(u, istr(text))) << text;
  return u;
}

// Every child links back to its parent and index, and the map has one
// entry per child under its key.
void expectInvariants(Unit const& u) {
  // A leaf or a unit without a value has no list, which is where the recursion ends.
  ListValue const* lv = u.listValue();
  if (lv == nullptr) return;
  for (unsigned long i = 0; i < lv->size(); ++i) {
    Unit const* c = lv->data()[i];
    EXPECT_EQ(c->parent(), &u);
    EXPECT_EQ(c->index(), i);
    // An unnamed child is entered under its position: the third child, if unnamed, has the key
    // "[2]".
    std::string const key =
        c->name().empty() ? "[" + std::to_string(i) + "]" : std::string(c->name());
    // u is const here, so a missing key gives null and a failure instead of a new child. Names
    // such as "." or ".." would not work in this helper, since the const lookup gives them a
    // meaning of their own.
    EXPECT_EQ(u.at(istr(key)), c) << key;
    // One call per level, so this helper is not meant for the 100000 level chain built further
    // down.
    expectInvariants(*c);
  }
}

}  // namespace

TEST(PmlTree, NewUnit) {
  Unit u;
  EXPECT_TRUE(u.empty());
  EXPECT_TRUE(u.valueEmpty());
  EXPECT_EQ(u.numofChildren(), 0u);
  EXPECT_EQ(u.path(), String("/"));
  EXPECT_EQ(&u.root(), &u);
  Unit e(istr(""), istr(""), istr(""));
  EXPECT_FALSE(e.empty());  // holds an empty text
  EXPECT_TRUE(e.valueEmpty());
  Unit l;
  // The list is never deleted here: the unit becomes the owner of a value given to it.
  l.value(new ListValue());
  EXPECT_FALSE(l.valueEmpty());  // a list, even empty
}

TEST(PmlTree, LeafBecomesFirstChild) {
  Unit u;
  u.setValue("x");
  // Adding a child to a leaf turns its text into an unnamed child at index 0, so the new unit
  // lands at index 1 and the text is not lost.
  ASSERT_TRUE(u.addChild(new Unit(istr("a"))));
  EXPECT_EQ(describe(u), "{=\"x\",a}");
  EXPECT_EQ(u.at(istr("[0]")), u.at(0UL));
  EXPECT_EQ(u.at(1UL)->name(), String("a"));
  expectInvariants(u);
}

TEST(PmlTree, DuplicateNames) {
  Unit u;
  ASSERT_TRUE(u.addChild("a", "1"));
  // Caught by hand because the message is compared too; line after line of the try block runs only
  // if the duplicate was let in.
  try {
    u.addChild("a", "2");
    ADD_FAILURE() << "no error";
  } catch (std::invalid_argument const& e) {
    EXPECT_STREQ(e.what(), "duplicated unit");
  }
  EXPECT_EQ(u.numofChildren(), 1u);
  Unit* mine = new Unit(istr("a"));
  // The throw must come before the tree takes the pointer. Otherwise the delete below would free a
  // unit that the tree still holds.
  EXPECT_THROW(u.addChild(mine), std::invalid_argument);
  EXPECT_EQ(mine->parent(), nullptr);  // stays with the caller
  delete mine;
  // Unnamed children never conflict.
  EXPECT_TRUE(u.addChild("", "x"));
  EXPECT_TRUE(u.addChild("", "y"));
  // A unit with neither name nor value shows as nothing after the last comma in the description.
  EXPECT_TRUE(u.addChild(new Unit()));
  EXPECT_EQ(describe(u), "{a=\"1\",=\"x\",=\"y\",}");
  // A null pointer is refused by the return value, not by an exception as a duplicate is. The cast
  // selects the overload that takes a Unit pointer.
  EXPECT_FALSE(u.addChild(static_cast<Unit*>(nullptr)));
  expectInvariants(u);
}

TEST(PmlTree, UpdateChildMergesByName) {
  Unit u = parse("r(a(1)b(2))");
  // With three arguments the middle one is the type. The existing a is changed where it stands, so
  // the order of the children stays the same.
  EXPECT_FALSE(u.updateChild("a", "t", "9"));
  EXPECT_EQ(describe(u), "r{a:t=\"9\",b=\"2\"}");
  // There is no c yet, so it is appended, and the result is still false. A caller cannot tell from
  // false whether a named child was replaced or added.
  EXPECT_FALSE(u.updateChild("c", "3"));
  EXPECT_EQ(describe(u), "r{a:t=\"9\",b=\"2\",c=\"3\"}");
  EXPECT_TRUE(u.updateChild("", "u"));  // unnamed: added
  // The leaf b(2) gives way to a list of two units and keeps its place between a and c.
  EXPECT_FALSE(u.updateChild(parse("b(x(1)y(2))")));
  EXPECT_EQ(describe(u), "r{a:t=\"9\",b{x=\"1\",y=\"2\"},c=\"3\",=\"u\"}");
  expectInvariants(u);
}

TEST(PmlTree, NameLookupAndOperatorIndex) {
  Unit u = parse("r(a(1)(x)b(2))");
  Unit const& cu = u;
  // An empty name, "." and "/" all lead to the unit itself when it is the root; ".." gives null
  // because there is no parent.
  EXPECT_EQ(cu.at(istr("")), &u);
  EXPECT_EQ(cu.at(istr(".")), &u);
  EXPECT_EQ(cu.at(istr("/")), &u);
  EXPECT_EQ(cu.at(istr("..")), nullptr);
  // Positions count all children, named or not: a is 0, the unnamed x is 1 and b is 2.
  EXPECT_EQ(cu.at(istr("[1]"))->getStringValue(), istr("x"));
  EXPECT_EQ(cu.at(istr("zz")), nullptr);
  char const key[] = "bxx";
  // The two pointers delimit the name, so only the first character of "bxx" is looked up and no
  // terminator is needed after it.
  EXPECT_EQ(cu.at(key, key + 1), cu.at(istr("b")));
  Unit const* a = cu.at(istr("a"));
  EXPECT_EQ(a->at(istr("..")), &u);
  EXPECT_EQ(a->at(istr("/")), &u);

  // The const operator returns a reference and so cannot answer with null. A miss gives the shared
  // null unit, recognised by its address, and the tree keeps its three children.
  EXPECT_EQ(&cu[istr("missing")], &Unit::null());
  EXPECT_EQ(cu.numofChildren(), 3u);
  u[istr("k")].setValue("v");  // the mutable form creates
  EXPECT_EQ(cu.numofChildren(), 4u);
  EXPECT_EQ(cu[istr("k")].getStringValue(), istr("v"));
  // Non-const at() treats "." as an ordinary name.
  EXPECT_EQ(u.at(istr("."))->name(), String("."));

  String out("old");
  EXPECT_TRUE(cu.getChild(istr("a"), out));
  EXPECT_EQ(out, String("1"));
  // A miss leaves the output alone, so it still holds the "1" from the successful read before.
  EXPECT_FALSE(cu.getChild(istr("nope"), out));
  EXPECT_EQ(out, String("1"));
}

TEST(PmlTree, IndexErrorsAreLogged) {
  Unit u = parse("r(a(1)b(2)c(3)d(4)e(5))");
  zek_test::LogCapture cap;
  // Five children have the indexes 0 to 4, which makes 5 the first one out of range.
  EXPECT_EQ(static_cast<Unit const&>(u).at(5UL), nullptr);
  EXPECT_NE(cap.all().find("Index too large: 5"), std::string::npos) << cap.all();
  EXPECT_NE(cap.all().find("zek::pml::ntv::ListValue::at"), std::string::npos);
  // Unlike a missing name, a missing index creates nothing even on a mutable unit.
  EXPECT_EQ(&u[5UL], &Unit::null());
  Unit leaf(istr("x"), istr(""), istr("1"));
  EXPECT_EQ(static_cast<Unit const&>(leaf).at(0UL), nullptr);
  EXPECT_NE(cap.all().find("Value was not a list."), std::string::npos) << cap.all();
  EXPECT_NE(cap.all().find("zek::pml::ntv::Unit::at"), std::string::npos);
}

TEST(PmlTree, Paths) {
  Unit r = parse("r(a(x(1)y(2))b(3))");
  // An index may follow a name directly or stand as a step of its own, so "/a[1]" and "/a/[1]"
  // both reach y. Empty steps are skipped, as in "a//y", and a blank before the number is
  // accepted. Brackets without a number, or with an index past the end, find nothing.
  struct Case {
    char const* path;
    char const* found;  // describe() of the result, or null for none
  } const cases[] = {
      {"/a/y", "y=\"2\""},
      {"a/y", "y=\"2\""},
      {"/a[1]", "y=\"2\""},
      {"/a/[1]", "y=\"2\""},
      {"/a/", "a{x=\"1\",y=\"2\"}"},
      {"/b/..", "r{a{x=\"1\",y=\"2\"},b=\"3\"}"},
      {"/a/z", nullptr},
      {"/a[]", nullptr},
      {"/a[q]", nullptr},
      {"/a[7]", nullptr},
      {"a//y", "y=\"2\""},
      {"", "r{a{x=\"1\",y=\"2\"},b=\"3\"}"},
      {"/", "r{a{x=\"1\",y=\"2\"},b=\"3\"}"},
      {"/a[ 0]", "x=\"1\""},
      {"/a[0]/..", "a{x=\"1\",y=\"2\"}"},
  };
  for (auto const& c : cases) {
    Unit const* f = static_cast<Unit const&>(r).find(istr(c.path));
    if (c.found == nullptr) {
      EXPECT_EQ(f, nullptr) << c.path;
    } else {
      // ASSERT leaves the test here, since the next line dereferences the pointer.
      ASSERT_NE(f, nullptr) << c.path;
      EXPECT_EQ(describe(*f), c.found) << c.path;
    }
  }
  // A path leaves out the name of the root: y inside a inside r is "/a/y". An unnamed unit
  // contributes its position, as "[2]" does below.
  EXPECT_EQ(r.find(istr("/a/y"))->path(), String("/a/y"));
  Unit t = parse("r(a(p(1)q(2)(b(3))))");
  Unit const* b = t.find(istr("/a/[2]/b"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->path(), String("/a/[2]/b"));
}

TEST(PmlTree, CopiesKeepTheInvariants) {
  Unit orig = parse("r((a)(b)(x(1)))");
  Unit copy(orig);
  EXPECT_EQ(describe(copy), describe(orig));
  // A copy is a root of its own, whatever the source hangs on.
  EXPECT_EQ(copy.parent(), nullptr);
  EXPECT_EQ(copy.at(istr("[1]"))->getStringValue(), istr("b"));
  // The lookup by path and the lookup by key must meet in the same node of the copy, which holds
  // only if the copy has its own map and links.
  EXPECT_EQ(copy.find(istr("/[1]")), copy.at(istr("[1]")));
  EXPECT_EQ(copy.find(istr("/[2]/x"))->path(), String("/[2]/x"));
  expectInvariants(copy);

  Unit assigned(istr("old"));
  Unit parent;
  parent.addChild(new Unit(istr("slot")));
  Unit& slot = *parent.at(istr("slot"));
  slot = orig;  // name, type and value; the place in parent stays
  EXPECT_EQ(slot.parent(), &parent);
  // The slot is now named r, yet its parent still files it under "slot". For that reason
  // expectInvariants would not hold for this parent.
  EXPECT_EQ(describe(slot), describe(orig));
  EXPECT_EQ(parent.at(istr("slot")), &slot);  // renaming does not re-key the map
  // The source lies in the tree that the assignment replaces, so its content has to be secured
  // before the old value is released. The source is unnamed, and the slot loses its name with it.
  slot = *slot.at(0UL);                       // from inside its own subtree
  EXPECT_EQ(describe(slot), "=\"a\"");

  Unit typed(istr("keepname"));
  typed << orig;  // type and value only
  EXPECT_EQ(describe(typed), "keepname{=\"a\",=\"b\",{x=\"1\"}}");
  Unit sum = parse("s(k(1))");
  // The children of orig are added after k, unnamed ones without conflict: 1 + 3 gives the four
  // units counted below.
  sum += orig;
  EXPECT_EQ(describe(sum), "s{k=\"1\",=\"a\",=\"b\",{x=\"1\"}}");
  EXPECT_THROW(sum += sum, std::invalid_argument);  // k conflicts with itself
  // The refused addition left nothing behind.
  EXPECT_EQ(sum.numofChildren(), 4u);
  expectInvariants(sum);
}

TEST(PmlTree, DeepTreesDestroyAndCopyWithoutRecursion) {
  // Far deeper than the parser accepts: built through the interface.
  Unit root(istr("r"));
  Unit* cur = &root;
  // With one stack frame per level, copying or destroying such a chain could exhaust the stack, so
  // a regression would show as a crash and not as a failed expectation.
  for (int i = 0; i < 100000; ++i) {
    Unit* c = new Unit(istr("n"));
    // The tree owns c from here on; cur only points at the deepest unit so far.
    cur->addChild(c);
    cur = c;
  }
  cur->setValue("leaf");
  Unit copy(root);
  EXPECT_TRUE(copy.childWasSingle());
  Unit const* p = &copy;
  while (p->listValue() != nullptr) p = p->at(0UL);
  EXPECT_EQ(p->getStringValue(), istr("leaf"));
  // The target already holds a chain of the same depth, so this both copies one and destroys one.
  copy = root;
  root.setValue("gone");  // destroys the chain
  EXPECT_EQ(root.numofChildren(), 0u);
}

TEST(PmlTree, ValueChanges) {
  Unit u = parse("r(a(1)b(2))");
  // Setting a text drops the whole list below the unit but keeps its name.
  u.setValue("x");
  EXPECT_EQ(describe(u), "r=\"x\"");
  u = parse("r(a(1)b(2))");
  // The text belongs to a child that this very call destroys, so it must be copied before the list
  // goes.
  u.setValue(u.at(istr("a"))->getStringValue());  // text from the subtree
  EXPECT_EQ(describe(u), "r=\"1\"");
  // The value now belongs to the caller. Handing it back a few lines below restores the owner and
  // leaves nothing to delete.
  zek::pml::ntv::ValueBase* v = u.popValue();
  EXPECT_EQ(u.value(), nullptr);
  EXPECT_EQ(v->owner(), nullptr);
  u.value(v);
  EXPECT_EQ(v->owner(), &u);
  u.clear();
  EXPECT_TRUE(u.empty());
  EXPECT_FALSE(Unit(istr("a")).childrenWereUnnamedList());
  // It takes at least two children, all unnamed and of the same type. The next three texts each
  // break one condition: a single child, a second child without the type, a second child with a
  // name.
  EXPECT_TRUE(parse("l(:s(x):s(y))").childrenWereUnnamedList());
  EXPECT_FALSE(parse("l(:s(x))").childrenWereUnnamedList());
  EXPECT_FALSE(parse("l(:s(x)(y))").childrenWereUnnamedList());
  EXPECT_FALSE(parse("l(:s(x)n:s(y))").childrenWereUnnamedList());
  // The question is asked down the whole chain, not only of the first level: c and d each have one
  // child, but the f beside e in the next text makes it false.
  EXPECT_TRUE(parse("c(d(e(5)))").childWasSingle());
  EXPECT_FALSE(parse("c(d(e(5)f(6)))").childWasSingle());
}

TEST(PmlTree, StoringAndReadingValues) {
  Unit u;
  struct Store {
    std::string text;
  };
  auto text = [&u]() { return std::string(u.getStringValue()); };
  u << true;
  EXPECT_EQ(text(), "1");
  u << false;
  EXPECT_EQ(text(), "0");
  u << short(-3);
  EXPECT_EQ(text(), "-3");
  u << 42u;
  EXPECT_EQ(text(), "42");
  u << -7L;
  EXPECT_EQ(text(), "-7");
  u << 18446744073709551615ULL;
  EXPECT_EQ(text(), "18446744073709551615");
  u << 0.1;
  EXPECT_EQ(text(), "0.1");
  // Floating point values are written with six significant digits, so 1234567 is stored rounded
  // and does not read back exactly.
  u << 1234567.0;
  EXPECT_EQ(text(), "1.23457e+06");
  u << 2.5f;
  EXPECT_EQ(text(), "2.5");
  u << 'c';
  EXPECT_EQ(text(), "c");
  u << "abc";
  EXPECT_EQ(text(), "abc");
  u << String("s t");
  EXPECT_EQ(text(), "s t");
  u << zek::Bit(true);
  EXPECT_EQ(text(), "1");
  // A plain char is stored as the character, a zek::Char as its number: 'A' becomes "65".
  u << zek::Char('A');
  EXPECT_EQ(text(), "65");
  u << zek::Byte(200);
  EXPECT_EQ(text(), "200");
  u << zek::Short(-5);
  EXPECT_EQ(text(), "-5");
  u << zek::Ulonglong(7);
  EXPECT_EQ(text(), "7");
  u << zek::Double(0.5);
  EXPECT_EQ(text(), "0.5");
  // A time is stored as its count of microseconds, sign included.
  u << zek::Time(-1234567);
  EXPECT_EQ(text(), "-1234567");

  int i = 5;
  u.setValue("abc");
  // A failed read leaves the target as it was, so a caller can preset a default.
  EXPECT_FALSE(u >> i);
  EXPECT_EQ(i, 5);
  // Only the leading number counts; the text after it is ignored and the read still succeeds.
  u.setValue("12abc");
  EXPECT_TRUE(u >> i);
  EXPECT_EQ(i, 12);
  u.setValue("  -4");
  EXPECT_TRUE(u >> i);
  EXPECT_EQ(i, -4);
  u.setValue("");
  EXPECT_FALSE(u >> i);
  EXPECT_EQ(i, -4);
  // The number does not fit an int. It is refused, not clamped or wrapped.
  u.setValue("99999999999");
  EXPECT_FALSE(u >> i);
  EXPECT_EQ(i, -4);
  bool b = false;
  u.setValue("1");
  EXPECT_TRUE(u >> b);
  EXPECT_TRUE(b);
  // A bool accepts 1 here but not 2, while zek::Bit further down takes 7 as true.
  u.setValue("2");
  EXPECT_FALSE(u >> b);
  EXPECT_TRUE(b);
  volatile unsigned long vul = 3;
  u.setValue("9");
  EXPECT_TRUE(u >> vul);
  EXPECT_EQ(vul, 9u);
  double d = 0;
  u.setValue("2.5x");
  EXPECT_TRUE(u >> d);
  EXPECT_EQ(d, 2.5);
  String s;
  u.setValue(" a ");
  EXPECT_TRUE(u >> s);
  EXPECT_EQ(s, String(" a "));
  zek::Bit bit(false);
  u.setValue("7");
  EXPECT_TRUE(u >> bit);
  EXPECT_TRUE(bit.value());
  zek::Char ch;
  u.setValue("65");
  EXPECT_TRUE(u >> ch);
  EXPECT_EQ(ch.value(), 'A');
  zek::Long lg(1);
  u.setValue("x");
  EXPECT_FALSE(u >> lg);
  EXPECT_EQ(lg.value(), 1);
  zek::Time t(5);
  u.setValue("123");
  EXPECT_TRUE(u >> t);
  EXPECT_EQ(t.toMicroSeconds(), 123);
  u.setValue("bad");
  // Time is the exception to the rule above: a failed read resets it to 0 and does not keep the
  // earlier 123.
  EXPECT_FALSE(u >> t);
  EXPECT_EQ(t.toMicroSeconds(), 0);

  // Not a leaf: false, unchanged.
  Unit list = parse("l(a(1))");
  i = 8;
  EXPECT_FALSE(list >> i);
  EXPECT_FALSE(list >> s);
  EXPECT_EQ(i, 8);
}

TEST(PmlTree, BytesAsBase64) {
  zek::Bytes in;
  unsigned char const raw[] = {1, 2};
  // The length is passed because the array has no terminator.
  in.assign(istr(reinterpret_cast<char const*>(raw), 2));
  Unit u(istr("blob"));
  u << in;
  EXPECT_EQ(u.type(), String("base64"));
  // The bytes 1 and 2 are the bits 00000001 00000010. In groups of six, padded with zeros, they
  // are 0, 16 and 8, written A, Q and I, and one "=" fills the group of four.
  EXPECT_EQ(u.getStringValue(), istr("AQI="));
  zek::Bytes out;
  EXPECT_TRUE(u >> out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.data()[0], 1);
  EXPECT_EQ(out.data()[1], 2);
}

TEST(PmlTree, WideText) {
  zek::wstring w;
  w.push_back('h');
  w.push_back('i');
  Unit u;
  u << w;
  EXPECT_EQ(u.getStringValue(), istr("hi"));
  zek::wstring back;
  EXPECT_TRUE(u >> back);
  EXPECT_TRUE(back == w);
}

namespace {

// A document used the way a JSON library's user would: walk a list, read
// typed settings by path with a default, test for a key.
TEST(NtvByPath, RangeForTypedValuesAndContains) {
  Unit const doc = parse(
      "app(workers(8) ratio(0.25) verbose(1) name('my app') ports((80) (443) (8080))"
      " db(host(h1) retries(x)))");

  std::vector<int> ports;
  // An empty path means the unit itself, so each port is read as an int from its own text.
  for (Unit const& p : *doc.find("ports")) ports.push_back(p.value("", 0));
  EXPECT_EQ(ports, (std::vector<int>{80, 443, 8080}));
  std::vector<std::string> keys;
  for (auto const& c : doc) keys.push_back(std::string(c.name()));
  EXPECT_EQ(keys, (std::vector<std::string>{"workers", "ratio", "verbose", "name", "ports", "db"}));
  EXPECT_EQ(std::distance(doc.begin(), doc.end()), 6);
  int leaves = 0;
  // The added 1 makes any visit count, even of a child that has no children itself.
  for (Unit const& c : *doc.find("workers")) leaves += static_cast<int>(c.numofChildren()) + 1;
  EXPECT_EQ(leaves, 0);  // a leaf has no children to visit
  Unit mutableDoc = doc;
  // The loop variable must be a reference, or the changes would go to copies. The document copied
  // from stays as it was and still answers "h1" below.
  for (Unit& c : *mutableDoc.find("db")) c.setValue("changed");
  EXPECT_EQ(mutableDoc.value("db/host", ""), "changed");

  // The type of the default decides how the text is converted and what is returned.
  EXPECT_EQ(doc.value("workers", 4), 8);
  EXPECT_EQ(doc.value("missing", 4), 4);
  EXPECT_DOUBLE_EQ(doc.value("ratio", 1.0), 0.25);
  EXPECT_TRUE(doc.value("verbose", false));
  EXPECT_EQ(doc.value("db/retries", 3), 3);  // not a number: the default
  EXPECT_EQ(doc.value("db", 3), 3);          // a list, not a leaf
  EXPECT_EQ(doc.value("ports[1]", 0), 443);
  EXPECT_EQ(doc.value("name", "none"), "my app");
  EXPECT_EQ(doc.value("nothing", "none"), "none");
  EXPECT_EQ(doc.value("db/host", std::string("x")), "h1");
  EXPECT_EQ(doc.value("db/host", String("x")), "h1");

  EXPECT_TRUE(doc.contains("db/host"));
  EXPECT_TRUE(doc.contains("ports[2]"));
  EXPECT_FALSE(doc.contains("ports[3]"));
  EXPECT_FALSE(doc.contains("db/port"));
  ASSERT_NE(doc.find("db/host"), nullptr);
  EXPECT_EQ(doc.find("db/host")->getStringValue(), istr("h1"));

  // Paths and names from a std::string_view.
  std::string_view const path = "db/host and more";
  // The view covers just "db/host" inside a longer text, so the lookup must go by length and not
  // read on to the terminator.
  EXPECT_TRUE(doc.contains(path.substr(0, 7)));
  EXPECT_EQ(istr(std::string_view()).is_null(), true);
  EXPECT_EQ(istr(path.substr(3, 4)), istr("host"));
}

}  // namespace
