#include "zek/mt/handle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zek/base/exception.h"
#include "zek/log/dumper.h"
#include "zek/mlc/tracked.h"
#include "zek/mt/shared.h"
#include "zek/mt/thread_owner.h"
#include "zek/os/thread_os.h"
#include "zek/util/singleton_T.h"

namespace zek {
namespace testns {

// Counts live objects so a test sees exactly when the last handle deletes.
template <class Base>
class Counted : public Base {
 public:
  static int alive;
  explicit Counted(int v = 0) : value(v) { ++alive; }
  // A copy is one more live object, so it raises the tally; the defaulted assignment below creates
  // nothing and leaves the tally alone.
  Counted(Counted const& o) : Base(o), value(o.value) { ++alive; }
  Counted& operator=(Counted const&) = default;
  ~Counted() override { --alive; }
  // Handle ordering ends up here for two non-null handles, so objects sort by value and not by
  // address.
  bool operator<(Counted const& o) const { return value < o.value; }
  dumper& dump(dumper& d) const {
    DumpBlock b(d, "Counted");
    d.field("value", value);
    return d;
  }
  int value;
};
// One tally exists per Base, so the two typed runs do not disturb each other.
template <class Base>
int Counted<Base>::alive = 0;

class Probe : public Shared {};

struct Plain {
  Plain() { ++made; }
  ~Plain() { ++destroyed; }
  static int made;
  static int destroyed;
};
int Plain::made = 0;
int Plain::destroyed = 0;

}  // namespace testns
}  // namespace zek

namespace {

using zek::Handle;
using zek::testns::Counted;

template <class Base>
class HandleCounting : public ::testing::Test {};
typedef ::testing::Types<zek::Shared, zek::SimpleShared> CountBases;
TYPED_TEST_SUITE(HandleCounting, CountBases, ::testing::internal::DefaultNameGenerator);

TYPED_TEST(HandleCounting, LastHandleDeletesAndCopiesCount) {
  typedef Counted<TypeParam> Obj;
  Obj::alive = 0;
  {
    Obj* raw = ZEK_NEW(Obj)(1);
    // A new object starts at zero; the first handle built from the raw pointer makes it 1.
    EXPECT_EQ(0, raw->__getRef());
    Handle<Obj> a(raw);
    EXPECT_EQ(1, raw->__getRef());
    {
      Handle<Obj> b(a);
      Handle<Obj> c;
      c = b;
      // a, b and c each hold one count. Leaving the block drops b and c, which brings it back to
      // 1.
      EXPECT_EQ(3, raw->__getRef());
    }
    EXPECT_EQ(1, raw->__getRef());
    // Self-assignment and assignment of the same object leave the count.
    Handle<Obj>& self = a;
    a = self;
    Handle<Obj> same(raw);
    a = same;
    a = raw;
    // Still two holders, a and same: the three assignments to a took as many counts as they gave
    // back.
    EXPECT_EQ(2, raw->__getRef());
    EXPECT_EQ(1, Obj::alive);
  }
  EXPECT_EQ(0, Obj::alive);
}

TYPED_TEST(HandleCounting, NoDeleteSurvivesLastHandle) {
  typedef Counted<TypeParam> Obj;
  Obj::alive = 0;
  Obj keeper(5);
  // keeper lives on the stack, so the handle must not delete it when the count falls from 1 to 0.
  keeper.__setNoDelete(true);
  { Handle<Obj> h(&keeper); }
  EXPECT_EQ(1, Obj::alive);
  EXPECT_EQ(0, keeper.__getRef());
}

TYPED_TEST(HandleCounting, CopiesStartAtZeroAndAssignmentKeepsCounts) {
  typedef Counted<TypeParam> Obj;
  Obj::alive = 0;
  Handle<Obj> a(ZEK_NEW(Obj)(1));
  Handle<Obj> b(ZEK_NEW(Obj)(2));
  Handle<Obj> extra(b);
  Obj copy(*a);
  // The count belongs to the object and is not copied: *a is held once, yet its copy starts at 0.
  EXPECT_EQ(0, copy.__getRef());
  *a = *b;  // member-wise for value, counts untouched
  EXPECT_EQ(1, a->__getRef());
  EXPECT_EQ(2, b->__getRef());
  EXPECT_EQ(2, a->value);
}

TEST(Handle, ReassignReleasesOldAfterTakingNew) {
  typedef Counted<zek::Shared> Obj;
  Obj::alive = 0;
  Handle<Obj> h(ZEK_NEW(Obj)(1));
  Obj* second = ZEK_NEW(Obj)(2);
  // Assigning the raw pointer takes second from 0 to 1 and drops the first object to 0, which
  // deletes it: alive goes from 2 to 1.
  h = second;
  EXPECT_EQ(1, Obj::alive);
  EXPECT_EQ(1, second->__getRef());
  // A handle moved from is null and releases nothing.
  Handle<Obj> moved(std::move(h));
  EXPECT_FALSE(h);
  EXPECT_TRUE(moved);
  // The move hands over the existing count, so it stays 1 and does not pass through to 2.
  EXPECT_EQ(1, second->__getRef());
  h = nullptr;
  moved = nullptr;
  EXPECT_EQ(0, Obj::alive);
}

TEST(Handle, NullArrowThrowsWithTheSiteName) {
  struct Case {
    std::string expected;
    std::string actual;
  };
  Handle<zek::testns::Probe> probe;
  Handle<zek::HandleWrapper> wrapper;
  // Returns the site name carried by the exception. The "no throw" fallback turns a missing
  // exception into a readable mismatch.
  auto siteOf = [](auto const& h) -> std::string {
    try {
      (void)h.operator->();
    } catch (zek::NullHandleException const& e) {
      return e.func();
    }
    return "no throw";
  };
  // The text is compared exactly, including the class or struct keyword in front of the type name.
  Case const cases[] = {
      {"zek::HandleBase<class zek::testns::Probe>::operator`->'", siteOf(probe)},
      {"zek::HandleBase<struct zek::HandleWrapper>::operator`->'", siteOf(wrapper)},
  };
  for (auto const& c : cases) EXPECT_EQ(c.expected, c.actual);
  EXPECT_THROW(*probe, zek::NullHandleException);
  // get() is the way to look at a null handle without an exception.
  EXPECT_EQ(nullptr, probe.get());
}

TEST(Handle, OrderingNullFirstThenObjects) {
  typedef Counted<zek::Shared> Obj;
  Handle<Obj> null1, null2;
  Handle<Obj> one(ZEK_NEW(Obj)(1)), two(ZEK_NEW(Obj)(2));
  // Neither null is less than the other, so they are equivalent; the set below therefore keeps one
  // of them and holds 3 entries from 4 handles.
  EXPECT_FALSE(null1 < null2);
  EXPECT_FALSE(null2 < null1);
  EXPECT_TRUE(null1 < one);
  EXPECT_FALSE(one < null1);
  EXPECT_TRUE(one < two);
  EXPECT_FALSE(two < one);
  std::set<Handle<Obj>> s{two, null1, one, null2};
  ASSERT_EQ(3u, s.size());
  EXPECT_FALSE(*s.begin());
  EXPECT_EQ(2, (*s.rbegin())->value);
}

TEST(Handle, DumpsNullQuotedOrTheObject) {
  typedef Counted<zek::Shared> Obj;
  Handle<Obj> none, one(ZEK_NEW(Obj)(4));
  zek::dumper d(true);
  d << none << one;
  // In this dumper mode the block name and the field name are left out, so the object with value 4
  // prints as {4}.
  EXPECT_EQ("\"null\"{4}", std::string(d.str()));
}

TEST(Handle, WrapperClosesAThreadHandle) {
  static int ran = 0;
  zek::os::ThreadHandle th = nullptr;
  unsigned int id = 0;
  ASSERT_EQ(0, zek::os::threadCreate(
                   0, [](void*) { ran = 1; }, nullptr, th, id));
  {
    Handle<zek::HandleWrapper> w(ZEK_NEW(zek::HandleWrapper)(th));
    EXPECT_EQ(0, zek::os::threadJoin(w->handle_));
    EXPECT_TRUE(w->close_);
  }
  EXPECT_EQ(1, ran);
  // A wrapper that must not close leaves the handle to its owner.
  ASSERT_EQ(0, zek::os::threadCreate(
                   0, [](void*) {}, nullptr, th, id));
  { Handle<zek::HandleWrapper> w(ZEK_NEW(zek::HandleWrapper)(th, false)); }
  EXPECT_EQ(0, zek::os::threadJoin(th));
  zek::os::threadClose(th);
}

TEST(Singleton, DestroyAndRecreate) {
  using S = zek::Singleton_T<zek::testns::Plain>;
  S::destroy();  // nothing there: no effect
  // Constructions are compared with this snapshot: one more after the first instance, two more
  // after the recreation.
  int const made = zek::testns::Plain::made;
  zek::testns::Plain*& p = S::instance(__FILE__, __LINE__, "zek::testns::Plain::instance");
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(p, S::instance(__FILE__, __LINE__, "zek::testns::Plain::instance"));
  EXPECT_EQ(made + 1, zek::testns::Plain::made);
  S::destroy();
  EXPECT_EQ(nullptr, p);  // the reference is the instance pointer itself
  EXPECT_EQ(1, zek::testns::Plain::destroyed);
  S::destroy();
  EXPECT_EQ(1, zek::testns::Plain::destroyed);
  EXPECT_NE(nullptr, S::instance(__FILE__, __LINE__, "zek::testns::Plain::instance"));
  EXPECT_EQ(made + 2, zek::testns::Plain::made);
  S::destroy();
  EXPECT_STREQ("zek::Singleton_T<class zek::testns::Plain>::destroy", S::destroySite());
}

}  // namespace
