// The tree a text parse gives is made a level at a time when first reached.
// Every public operation, as the first touch of an untouched tree and of a
// half-touched one, must answer and leave the tree exactly as on a tree
// built at once; units whose lists are still pending may be moved, copied
// and destroyed in any order, with the store counted and released as for
// an eager parse.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pml/pml_fixture.h"
#include "zek/mlc/mem_leak_checker.h"
#include "zek/pml/ntv.h"
#include "zek/pml/pml_document.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_show.h"

using zek::istr;
using zek::String;
using zek::pml::ShowMode;
using zek::pml::ShowPattern;
using zek::pml::ntv::ListValue;
using zek::pml::ntv::Unit;
using zek::pml::ntv::ValueBase;
using zek_test::describe;

namespace {

// The root gets eight children: a, b, list, deep, none, q, long and tail at indexes 0 to 7. In
// long, round i adds the named unit k<i> at index 2*i and an unnamed one holding u<i> at 2*i+1,
// and sub comes last, so it has 2*24+1 = 49 children and [21] holds u10. The operations and tests
// below rely on these positions.
std::string document() {
  std::string s =
      "root:top(a(1) b:t(2) list(:s(x) :s(y) (z)) deep(c(d(e(5) f(6)) g(7))) none() "
      "q('quoted ( text') long(";
  for (int i = 0; i < 24; ++i)
    s += "k" + std::to_string(i) + ":n(" + std::to_string(i) + ") (u" + std::to_string(i) + ")";
  s += "sub(x(1) y(2))) tail(last(1)))";
  return s;
}

// Parsed the default way, and built at once.
void parse(Unit& u, std::string const& text, bool eager) {
  // The switch is global to the parser, so it is put back straight after the parse and before the
  // assertion, because a failing ASSERT_TRUE returns from here.
  zek::pml::detail::eagerTreeParse(eager);
  bool const ok = zek::pml::ntvFromPml(u, istr(text));
  zek::pml::detail::eagerTreeParse(false);
  ASSERT_TRUE(ok);
}

// Where the links of the tree are wrong, or "" (parent, index, lookups).
std::string links(Unit const& u) {
  // Descends through every list, so a call makes all levels still pending; call it only after the
  // operation under test. The index is checked against the unit's position in the walk.
  std::string bad;
  unsigned long i = 0;
  for (Unit const& c : u) {
    if (c.parent() != &u) bad += c.path() + ": parent; ";
    if (c.index() != i) bad += c.path() + ": index; ";
    // Unnamed units are left out, having no name to look up. The check asks only that the name
    // finds some unit, not that it finds this one.
    if (!c.name().empty() && u.at(istr(c.name())) == nullptr) bad += c.path() + ": lookup; ";
    bad += links(c);
    ++i;
  }
  return bad;
}

// Without a checker instance the count is 0, and equal counts before and after then say nothing.
std::size_t tracked() {
  zek::MemLeakChecker* c = zek::MemLeakChecker::instance();
  return c ? c->size() : 0;
}

// Mode and pattern come in as int because callers join pattern flags with |, which yields an int;
// they are turned back into the parser's types here.
std::string written(Unit const& u, int mode, int pattern) {
  String s;
  zek::pml::ntvToPml(u, s, ShowMode(mode), ShowPattern(pattern));
  return s;
}

// One operation and its answer as text. It runs on two separate trees and the answers are
// compared, so the text must not hold anything that differs between equal trees, such as an
// address.
struct Op {
  char const* name;
  std::function<std::string(Unit&)> run;
};

// Selects the const overloads on a tree that is not const. This matters for at(name): the const
// form gives null for a missing name, while the other one creates the unit.
Unit const& c(Unit& u) { return u; }

std::vector<Op> const& operations() {
  // The lambdas capture nothing, so one table serves all runs and whatever an operation changes
  // stays within the tree it is given.
  static std::vector<Op> const ops = {
      {"numofChildren",
       [](Unit& u) {
         return std::to_string(u.numofChildren()) + "/" +
                std::to_string(c(u).at(istr("long"))->numofChildren());
       }},
      {"list size and empty",
       [](Unit& u) {
         ListValue const* lv = c(u).at(istr("long"))->listValue();
         return std::to_string(c(u).listValue()->size()) + std::to_string(lv->size()) +
                std::to_string(lv->empty()) + std::to_string(c(u).listValue()->empty());
       }},
      {"range-for",
       [](Unit& u) {
         std::string s;
         for (Unit const& x : c(u)) s += x.name() + ",";
         for (Unit& x : u) s += x.type();
         return s;
       }},
      {"iterator arithmetic",
       [](Unit& u) {
         Unit const& l = *c(u).at(istr("long"));
         // Expected by the layout of long: 49 units, and index 7 = 2*3+1 is the unnamed unit
         // holding u3.
         return std::to_string(l.end() - l.begin()) + l.begin()[7].getStringValue().c_str();
       }},
      {"at index",
       [](Unit& u) {
         // C++ leaves open in which order the operands of + are evaluated, so any of these lookups
         // may be the first touch. The answer must be the same either way: deep, null, y.
         return std::string(u.at(3ul)->name()) + (c(u).at(100ul) == nullptr ? "null" : "?") +
                c(u).at(istr("list"))->at(1ul)->getStringValue().c_str();
       }},
      {"at name const",
       [](Unit& u) {
         return std::string(c(u).at(istr("long"))->at(istr("k20"))->getStringValue()) +
                c(u).at(istr("long"))->at(istr("[21]"))->getStringValue().c_str() +
                (c(u).at(istr("nothing")) == nullptr ? "null" : "?");
       }},
      {"at name creating",
       [](Unit& u) {
         // deep has no child called fresh, so this lookup adds one to a list that may still be
         // pending. The children from the text must be there too, in front of it.
         u.at(istr("deep"))->at(istr("fresh"))->setValue(istr("v"));
         return describe(*u.at(istr("deep")));
       }},
      {"subscripts",
       [](Unit& u) {
         return std::string(c(u)[istr("deep")][istr("c")][istr("d")][1ul].getStringValue()) +
                u[istr("list")][0ul].type().c_str() + c(u)[istr("none")].name().c_str();
       }},
      {"find and contains",
       [](Unit& u) {
         // Covers a leading slash, an index step and a step back up with "..". deep/g is not
         // contained, since g sits under deep/c.
         return std::string(c(u).find(istr("/deep/c/d/e"))->getStringValue()) +
                c(u).find(istr("long/[21]"))->getStringValue().c_str() +
                c(u).find(istr("long/sub/x/.."))->path().c_str() +
                std::to_string(c(u).contains(istr("deep/g"))) +
                std::to_string(u.contains(istr("deep/zz")));
       }},
      {"typed reads",
       [](Unit& u) {
         int v = 0;
         // The read stands in its own statement so that v is set before the return expression uses
         // it.
         bool const ok = *c(u).find(istr("long/k9")) >> v;
         return std::to_string(c(u).value<int>(istr("long/k7"), -1)) +
                std::to_string(c(u).value<int>(istr("nope/x"), 9)) +
                std::string(c(u).value(istr("q"), "def")) + std::to_string(ok) + std::to_string(v);
       }},
      {"getChild",
       [](Unit& u) {
         String out;
         bool const ok = c(u).getChild(istr("a"), out);
         return std::to_string(ok) + out.c_str();
       }},
      {"writers",
       [](Unit& u) {
         std::ostringstream os;
         os << c(u);
         // Starts with text in it, so that a writer which treats earlier contents differently on
         // the two trees shows up.
         String appended("x");
         c(u).toString(appended, ShowMode(ShowMode::COMPACT));
         return std::string(c(u).str(ShowMode(ShowMode::COMPACT))) + os.str() + appended.c_str() +
                written(u, ShowMode::FORMATTED, ShowPattern::DEFAULT | ShowPattern::PATH) +
                written(*u.at(istr("list")), ShowMode::FORMATTED,
                        ShowPattern::DEFAULT | ShowPattern::PATH) +
                written(*u.at(istr("deep")), ShowMode::MIXED, ShowPattern::DEFAULT) +
                written(*u.at(istr("long")), ShowMode::SIMPLE, ShowPattern::NAME);
       }},
      {"rename, then write",
       [](Unit& u) {
         u.name(istr("other")).type(istr("tt"));
         // Only the root's list has to exist for this; the list inside deep may still be pending
         // when its owner loses its name and gets a type. The text written next must show the new
         // head over the old children.
         u.at(istr("deep"))->name(istr("")).type(istr("x"));
         return std::string(c(u).str(ShowMode(ShowMode::COMPACT))) +
                c(u)[istr("long")].str(ShowMode(ShowMode::FORMATTED)).c_str();
       }},
      {"copy then change the copy",
       [](Unit& u) {
         Unit copy(c(u));
         copy.at(istr("long"))->addChild("added", "1");
         copy.find(istr("deep/c"))->setValue(istr("flat"));
         return describe(copy) + links(copy);
       }},
      {"assignment",
       [](Unit& u) {
         Unit other(istr("other"));
         other = *u.at(istr("deep"));
         Unit deepCopy;
         deepCopy << c(u);
         return describe(other) + describe(deepCopy) + links(other);
       }},
      {"clone of a value",
       [](Unit& u) {
         // The clone is handed to holder, which releases it. links then tells whether the cloned
         // children name holder as their parent and not the unit they were cloned from.
         ValueBase* v = c(u).at(istr("long"))->value()->clone();
         Unit holder(v);
         return describe(holder) + links(holder);
       }},
      {"append copies",
       [](Unit& u) {
         Unit sum(istr("sum"));
         sum.addChild("first", "0");
         sum += *u.at(istr("list"));
         // Source and target are parts of the same tree here, and both lists may be pending when
         // the append starts.
         u.at(istr("list"))->operator+=(c(u)[istr("deep")]);
         return describe(sum) + links(sum);
       }},
      {"add children",
       [](Unit& u) {
         std::string s = std::to_string(u.addChild("zz", "1"));
         try {
           // k3 is already in long, so the call is refused with an exception. Finding that out
           // needs the names of a list that may not have been made yet; the message becomes part
           // of the answer.
           u.find(istr("long"))->addChild("k3", "x");
         } catch (std::invalid_argument const& e) {
           s += e.what();
         }
         s += std::to_string(u.at(istr("deep"))->addChild(c(u)[istr("tail")]));
         return s;
       }},
      {"update children",
       [](Unit& u) {
         bool const a = u.updateChild("a", "new");
         bool const b = u.find(istr("long"))->updateChild("k5", "t", "five");
         // Handed over to the list with the next call, hence no delete here. It takes the place of
         // a sub whose own list may still be pending.
         Unit* x = new Unit(istr("sub"), istr(""), istr("replaced"));
         bool const d = u.find(istr("long"))->addOrUpdateChild(x);
         return std::to_string(a) + std::to_string(b) + std::to_string(d);
       }},
      {"set a list's value",
       [](Unit& u) {
         // The list in deep may be dropped without ever having been made; its children must not
         // turn up again behind the new text.
         u.at(istr("deep"))->setValue(istr("flat"));
         u.find(istr("long/sub"))->setValue(istr("also"));
         return describe(*u.at(istr("deep")));
       }},
      {"clear a list",
       [](Unit& u) {
         // A cleared list must stay empty: the count that follows must not bring back units from
         // the text.
         u.at(istr("long"))->listValue()->clear();
         return std::to_string(u.at(istr("long"))->numofChildren());
       }},
      {"move a pending value",
       [](Unit& u) {
         // The value changes owner while its list may be pending, so children made later must get
         // the new owner, other, as parent; links reports it if they do not.
         ValueBase* v = u.at(istr("deep"))->popValue();
         Unit other(istr("moved"));
         other.value(v);
         return describe(other) + links(other) + std::to_string(u.at(istr("deep"))->empty());
       }},
      {"predicates",
       [](Unit& u) {
         Unit const& t = c(u);
         return std::to_string(t.childWasSingle()) + std::to_string(t.childrenWereUnnamedList()) +
                std::to_string(t.at(istr("list"))->childrenWereUnnamedList()) +
                std::to_string(t.find(istr("deep/c/d/e"))->childWasSingle()) +
                std::to_string(t.valueEmpty()) + std::to_string(t.empty()) +
                std::to_string(t.at(istr("none"))->valueEmpty());
       }},
      {"paths and root",
       [](Unit& u) {
         Unit const* x = c(u).find(istr("long/[21]"));
         // Root is compared by address inside the operation, since the addresses themselves differ
         // between the two trees.
         return std::string(x->path()) + (&x->root() == &u ? "root" : "?") +
                c(u).find(istr("deep/c/d/f"))->parent()->path().c_str();
       }},
      {"list value at and dump",
       [](Unit& u) {
         std::ostringstream os;
         c(u).at(istr("list"))->listValue()->dump(os);
         return std::string(c(u).listValue()->at(2)->name()) + os.str() +
                (c(u).listValue()->at(99) == nullptr ? "null" : "?");
       }},
      {"edit the vector",
       [](Unit& u) {
         // The caller gets the vector itself and can change it unseen, so the units must all be in
         // it by now. It holds plain pointers: erase only takes the unit out, and the delete
         // releases it.
         ListValue::Units& v = u.listValue()->data();
         Unit* first = v.front();
         v.erase(v.begin());
         delete first;
         return std::to_string(u.listValue()->size()) + std::to_string(v.size());
       }},
      {"rename, then look up by the old key",
       [](Unit& u) {
         Unit* a = u.at(istr("a"));
         a->name(istr("renamed"));
         // The result must not depend on whether the keys of the list were collected before or
         // after the rename.
         return std::to_string(c(u).at(istr("a")) == a);
       }},
  };
  return ops;
}

// A few lists made before the operation: the half-touched tree.
void touch(Unit& u) {
  // Makes the lists of the root and deep, then those of list and long; the ones inside deep/c and
  // long/sub stay pending. Finding a unit does not make its own list.
  ASSERT_NE(c(u).find(istr("deep/c")), nullptr);
  ASSERT_EQ(c(u).at(istr("list"))->begin()->type(), String("s"));
  ASSERT_NE(c(u).find(istr("long/sub")), nullptr);
}

}  // namespace

TEST(PmlLazyTree, EveryOperationAsFirstTouchMatchesTheEagerTree) {
  std::string const text = document();
  {
    // The error records of the index lookups start the logger (its objects
    // count for the leak checker from then on).
    Unit warm;
    EXPECT_EQ(warm.at(1ul), nullptr);
  }
  for (bool half : {false, true}) {
    for (Op const& op : operations()) {
      SCOPED_TRACE(std::string(op.name) + (half ? " (half-touched)" : " (untouched)"));
      // Counted before the trees exist and again after the inner block has destroyed them, so a
      // store kept too long by any operation is pinned on that operation.
      std::size_t const before = tracked();
      {
        Unit lazy, eager;
        parse(lazy, text, false);
        parse(eager, text, true);
        if (half) {
          touch(lazy);
          touch(eager);
        }
        // Must come before describe and links: those walk the whole tree and would make every
        // level, leaving the operation nothing to touch first.
        EXPECT_EQ(op.run(lazy), op.run(eager));
        EXPECT_EQ(describe(lazy), describe(eager));
        // The two reports are compared with each other, not with "", because an operation such as
        // a rename or an edit of the vector may itself leave something to report.
        EXPECT_EQ(links(lazy), links(eager));
      }
      EXPECT_EQ(tracked(), before);
    }
  }
}

TEST(PmlLazyTree, SameTreeAsTheDocumentGives) {
  // Every text form and newNTV: the tree Document::toUnit builds.
  std::string const text = document();
  zek::pml::Document const doc(text);
  Unit ref;
  doc.toUnit(ref);
  Unit a, b, d;
  ASSERT_TRUE(zek::pml::ntvFromPml(a, istr(text)));
  char const* p = text.c_str();
  ASSERT_TRUE(zek::pml::ntvFromPml(b, p));
  // This overload moves the pointer past what it read; standing at the terminator shows that the
  // whole text was used.
  EXPECT_EQ(*p, '\0');
  std::unique_ptr<Unit, zek_test::TrackedDelete> n(zek::pml::newNTV(istr(text)));
  zek::pml::pmlParser parser(&d);
  char const* q = text.c_str();
  ASSERT_TRUE(parser.doParser(q));
  for (Unit const* u : {&a, &b, n.get(), &d}) {
    EXPECT_TRUE(zek_test::sameTree(*u, ref));
    EXPECT_EQ(u->str(ShowMode(ShowMode::FORMATTED)), ref.str(ShowMode(ShowMode::FORMATTED)));
  }
}

TEST(PmlLazyTree, UnitsOfPendingListsOutliveTheirSource) {
  std::string const text = document();
  std::size_t const before = tracked();
  // These four holders are declared outside the block so that they outlive src, and each receives
  // a part of it in a different way.
  Unit target(istr("target"));
  std::unique_ptr<ValueBase, zek_test::TrackedDelete> popped;
  std::unique_ptr<Unit> copy;
  Unit* detached = nullptr;
  {
    Unit src;
    parse(src, text, false);
    EXPECT_EQ(tracked(), before + 1);  // one store for the parse
    // Untouched lists: a unit taken out of the root's list, a value popped,
    // a copy, a unit moved into another tree.
    ListValue::Units& v = src.listValue()->data();
    detached = v[3];  // deep, its list still pending
    v.erase(v.begin() + 3);
    // The old parent dies with the block, so the link to it is cut by hand; erasing from the
    // vector does not do that.
    detached->parent(nullptr).index(0);
    popped.reset(src.at(istr("long"))->popValue());
    copy.reset(new Unit(*src.at(istr("list"))));
    Unit* tail = src.at(istr("tail"));
    // Works because tail is the last child. It leaves the vector before target takes it, otherwise
    // both trees would release it.
    src.listValue()->data().pop_back();
    target.addChild(tail);
  }
  // src is gone, and the levels below deep are made only now, from the store that the detached
  // unit keeps alive.
  EXPECT_EQ(describe(*detached), "deep{c{d{e=\"5\",f=\"6\"},g=\"7\"}}");
  EXPECT_EQ(detached->find(istr("c/d"))->parent()->parent(), detached);
  Unit holder(popped.release());
  // 24 pairs and sub: 2*24+1.
  EXPECT_EQ(holder.numofChildren(), 49ul);
  EXPECT_EQ(holder.at(istr("k23"))->getStringValue(), istr("23"));
  EXPECT_EQ(links(holder), "");
  EXPECT_EQ(describe(*copy), "list{:s=\"x\",:s=\"y\",=\"z\"}");
  EXPECT_EQ(describe(target), "target{tail{last=\"1\"}}");
  EXPECT_EQ(links(target), "");
  // Each holder has to let go before the count can return to its start; a single unit or pending
  // list left over would keep the store.
  delete detached;
  holder.clear();
  copy.reset();
  target.clear();
  EXPECT_EQ(tracked(), before);
}

TEST(PmlLazyTree, PendingListsDestroyedUntouched) {
  std::size_t const before = tracked();
  // Each step goes further: 0 touches nothing, 1 makes the root's list, 2 also reaches into long
  // and sub, and 3 adds a copy that is read after its source was cleared.
  for (int step = 0; step < 4; ++step) {
    Unit u;
    parse(u, document(), false);
    if (step >= 1) (void)u.at(istr("long"));
    if (step >= 2) (void)u.find(istr("long/sub/x"));
    if (step == 3) {
      Unit copy(u);  // shares the untouched lists' document
      u.clear();
      EXPECT_EQ(copy.find(istr("deep/c/d/f"))->getStringValue(), istr("6"));
    }
  }
  EXPECT_EQ(tracked(), before);
}

TEST(PmlLazyTree, ReusedTargetsAndTextsReadUnitByUnit) {
  // A pmlParser target keeps its name rules; a text of several units is
  // read one unit per parse, the pointer left after each.
  std::string const text = "a(x(1)) b:t(y(2) z(3)) c(4)";
  for (bool eager : {false, true}) {
    zek::pml::detail::eagerTreeParse(eager);
    // Starts with a name and a text value, so the first parse has to replace both with a and its
    // list.
    Unit u(istr("old"), istr(""), istr("value"));
    char const* p = text.c_str();
    std::string seen;
    for (int i = 0; i < 3; ++i) {
      // A new parser for each unit, but the same target and the same pointer, which goes on where
      // the last parse stopped.
      zek::pml::pmlParser parser(&u);
      ASSERT_TRUE(parser.doParser(p));
      seen += describe(u) + "|";
    }
    zek::pml::detail::eagerTreeParse(false);
    // The text gives c no type, yet c:t is expected: the type set by b:t stays on the target when
    // the next unit names none.
    EXPECT_EQ(seen, "a{x=\"1\"}|b:t{y=\"2\",z=\"3\"}|c:t=\"4\"|") << eager;
  }
}
