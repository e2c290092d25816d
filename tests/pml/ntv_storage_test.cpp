// The storage of parsed documents: all nodes of a parse share one store,
// which must stay as long as any of its nodes lives, whatever happens to
// the nodes after the parse (moved to other trees, renamed, given long
// texts, destroyed one by one), and must be gone with the last of them.
// The leak checker counts the store as one object while it lives.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "pml/pml_fixture.h"
#include "zek/mlc/mem_leak_checker.h"
#include "zek/mlc/tracked.h"
#include "zek/pml/ntv.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_show.h"

using zek::istr;
using zek::String;
using zek::pml::ntv::ListValue;
using zek::pml::ntv::StringValue;
using zek::pml::ntv::Unit;
using zek::pml::ntv::ValueBase;
using zek_test::describe;

namespace {

char const kDoc[] = "doc(a(1) b:t(2) list(:s(x):s(y)(z)) deep(c(d(e(5)))) none())";

// Objects the leak checker holds now.
std::size_t tracked() {
  zek::MemLeakChecker* c = zek::MemLeakChecker::instance();
  return c ? c->size() : 0;
}

// Detaches u from its parent's list (the way a caller moves a unit out:
// through the list's vector) and hands it over.
Unit* detach(Unit* u) {
  ListValue::Units& v = u->parent()->listValue()->data();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (*it == u) {
      v.erase(it);
      break;
    }
  }
  u->parent(nullptr).index(0);
  return u;
}

}  // namespace

TEST(PmlDocumentStorage, OneTrackedObjectPerDocumentUntilItsLastNode) {
  std::size_t const before = tracked();
  Unit* moved = nullptr;
  {
    Unit doc;
    ASSERT_TRUE(zek::pml::ntvFromPml(doc, istr(kDoc)));
    EXPECT_EQ(tracked(), before + 1);
    moved = detach(doc.at(istr("deep")));
  }
  // The document is gone; the unit taken out of it still lives in its store.
  EXPECT_EQ(tracked(), before + 1);
  EXPECT_EQ(describe(*moved), "deep{c{d{e=\"5\"}}}");
  EXPECT_EQ(moved->str(zek::pml::ShowMode::COMPACT), String("deep(c(d(e(5))))"));
  delete moved;
  EXPECT_EQ(tracked(), before);
}

TEST(PmlDocumentStorage, NodesMovedBetweenDocuments) {
  std::size_t const before = tracked();
  Unit other;
  ASSERT_TRUE(zek::pml::ntvFromPml(other, istr("other(k(1))")));
  {
    Unit doc;
    ASSERT_TRUE(zek::pml::ntvFromPml(doc, istr(kDoc)));
    // In: a unit of the other document and one made on its own (tracked).
    doc.addChild(detach(other.at(istr("k"))));
    doc.addChild(ZEK_NEW(Unit)(istr("own"), istr(""), istr("v")));
    // Out: a subtree into the other document, a value to the caller.
    other.addChild(detach(doc.at(istr("list"))));
    std::unique_ptr<ValueBase, zek_test::TrackedDelete> v(doc.at(istr("a"))->popValue());
    EXPECT_EQ(static_cast<StringValue*>(v.get())->data(), "1");
    EXPECT_EQ(describe(doc), "doc{a,b:t=\"2\",deep{c{d{e=\"5\"}}},none=\"\",k=\"1\",own=\"v\"}");
  }
  EXPECT_EQ(describe(other), "other{list{:s=\"x\",:s=\"y\",=\"z\"}}");
  EXPECT_EQ(tracked(), before + 2);  // both stores: "other" holds nodes of each
  other.clear();
  EXPECT_EQ(tracked(), before);
}

TEST(PmlDocumentStorage, LongTextsGivenAfterTheParse) {
  std::string const longName(200, 'n');
  std::string const longText(300, 't');
  Unit doc;
  ASSERT_TRUE(zek::pml::ntvFromPml(doc, istr(kDoc)));
  Unit* a = doc.at(istr("a"));
  a->name(istr(longName));
  a->type() = std::string(100, 'y');
  a->setValue(istr(longText));
  doc.at(istr("b"))->stringValue()->data() += longText;
  Unit* e = doc.find(istr("/deep/c/d/e"));
  ASSERT_NE(e, nullptr);
  e->setValue(istr(longText));                     // a leaf text grows
  doc.at(istr("list"))->setValue(istr(longText));  // a list becomes a leaf
  doc.at(istr("none"))->addChild(istr("child"), istr(longText));
  // The map keeps the key "a" was entered under.
  EXPECT_EQ(doc.at(istr("a")), a);
  EXPECT_EQ(a->getStringValue(), istr(longText));
  EXPECT_EQ(doc.at(istr("list"))->getStringValue(), istr(longText));
  // Destroyed with the document (a leak here shows under the sanitizers).
}

TEST(PmlDocumentStorage, UnitsDestroyedOneByOne) {
  std::size_t const before = tracked();
  Unit doc;
  ASSERT_TRUE(zek::pml::ntvFromPml(doc, istr(kDoc)));
  ListValue* lv = doc.listValue();
  ASSERT_NE(lv, nullptr);
  while (!lv->empty()) {
    Unit* u = lv->data().back();
    lv->data().pop_back();
    ZEK_DELETE(u);  // made by the parser: known to the checker only as its store
  }
  EXPECT_EQ(tracked(), before + 1);  // the empty list value is still a node
  doc.clear();
  EXPECT_EQ(tracked(), before);
}

TEST(PmlDocumentStorage, ValuesHandedToTheCaller) {
  std::size_t const before = tracked();
  ValueBase* v = zek::pml::newNtvValue(istr("a(1) b(c(2))"));
  ASSERT_NE(v, nullptr);
  Unit holder;
  holder.value(v);
  EXPECT_EQ(describe(holder), "{a=\"1\",b{c=\"2\"}}");
  ValueBase* again = holder.popValue();
  ZEK_DELETE(again);
  EXPECT_EQ(tracked(), before);

  Unit* u = zek::pml::newNTV(istr(kDoc));
  ASSERT_NE(u, nullptr);
  {
    Unit copy(*u);  // a copy does not share the store
    ZEK_DELETE(u);
    EXPECT_EQ(
        describe(copy),
        "doc{a=\"1\",b:t=\"2\",list{:s=\"x\",:s=\"y\",=\"z\"},deep{c{d{e=\"5\"}}},none=\"\"}");
  }
  EXPECT_EQ(tracked(), before);
}

TEST(PmlDocumentStorage, RefusedParsesReleaseWhatTheyMade) {
  std::size_t const before = tracked();
  // Refused in the middle of lists at several depths, with long texts in
  // units already made; also in lists long enough to be filled one by one.
  std::string const longText(100, 'x');
  std::string lng = "r(";
  for (int i = 0; i < 40; ++i) lng += "u" + std::to_string(i) + "('" + longText + "')";
  std::string const texts[] = {
      "r(a(1) b(c('" + longText + "') d(e(1) e(2)) f(3)) g(4))",
      "r(a(1) b(c(d(e('" + longText + "') x:y:z(1)))))",
      lng + "u7(dup))",
      "r(l(" + lng.substr(2) + "u39(dup)) m(1))",
      "r((1)(2)((3)(4)(x:",
  };
  for (std::string const& t : texts) {
    Unit u;
    EXPECT_THROW(zek::pml::ntvFromPml(u, istr(t)), zek::pml::pmlParseError) << t;
    u.clear();
    EXPECT_EQ(tracked(), before) << t;
  }
  // What was added before the refusal stays with the target and is intact.
  Unit u;
  EXPECT_THROW(zek::pml::ntvFromPml(u, istr(texts[0])), std::invalid_argument);
  EXPECT_EQ(describe(u), "r{a=\"1\"}");
}

TEST(PmlDocumentStorage, LongListsAndDuplicatesAtEveryLength) {
  // Lists are gathered while short and filled one by one when long: the
  // duplicate test and the map must agree at every length either way.
  for (int n : {1, 2, 15, 16, 17, 18, 40}) {
    std::string inner;
    for (int i = 0; i < n; ++i) inner += "k" + std::to_string(i) + "(" + std::to_string(i) + ")(u)";
    Unit doc;
    ASSERT_TRUE(zek::pml::ntvFromPml(doc, istr("r(l(" + inner + "))"))) << n;
    Unit const* l = doc.at(istr("l"));
    ASSERT_EQ(l->numofChildren(), static_cast<unsigned long>(2 * n));
    for (int i = 0; i < n; ++i) {
      Unit const* k = l->at(istr("k" + std::to_string(i)));
      ASSERT_NE(k, nullptr);
      EXPECT_EQ(k->index(), static_cast<unsigned long>(2 * i));
      EXPECT_EQ(k->parent(), l);
      EXPECT_EQ(l->at(istr("[" + std::to_string(2 * i + 1) + "]"))->getStringValue(), istr("u"));
    }
    for (int d : {0, n - 1}) {
      Unit bad;
      std::string const t = "r(l(" + inner + "k" + std::to_string(d) + "(again)))";
      try {
        zek::pml::ntvFromPml(bad, istr(t));
        ADD_FAILURE() << "accepted " << t;
      } catch (zek::pml::pmlParseError const& e) {
        EXPECT_STREQ(e.what(), "duplicated unit");
        EXPECT_EQ(e.path(), String("/l/k" + std::to_string(d)));
      }
    }
  }
  // An unnamed unit's path inside a list still being read uses its index.
  try {
    Unit bad;
    zek::pml::ntvFromPml(bad, istr("r(l((1)(2)(a(1) a(2))))"));
    ADD_FAILURE() << "accepted";
  } catch (zek::pml::pmlParseError const& e) {
    EXPECT_EQ(e.path(), String("/l/[2]/a"));
  }
}
