// zek/util/test_fn.h - the functions behind the keys of a test menu.
//
// TestFnBase is the interface a menu key runs: a call operation and the case
// (TestCase, zek/util/test_case.h) that runs it, set by bind() just before
// each call.  The concrete kinds:
//   TestFnMember<T, null_type>  obj->*member()         (the built-in keys use
//                                                       it on TestCase)
//   TestFnMember<T, A>          obj->*member(arg), arg stored by value
//   TestFnCall<F>               f() or f(TestCase&)    (free functions, lambdas)
//   TestFnMenu<U>               U child(name, case); child.start()  (a sub-menu)
//
// TestCaseFn is a plain handle on one TestFnBase: copies share the pointer,
// the destructor forgets it, and only destroy() frees the target.  Targets
// are made by tracked creation (zek/mlc/tracked.h), so the helpers below are
// the way to make one (a class of one's own goes through ZEK_NEW_AT):
//
//   tc.add("a", "string tests", zek::test::member(this, &MyTests::strings));
//   tc.add("b", "one value", zek::test::member(this, &MyTests::value, 42));
//   tc.add("c", "a lambda", zek::test::callable([] { check(); }));
//   tc.add("d", "sub-menu", zek::test::subMenu<CodecTests>("codec"));
//
// The case that a TestCaseFn is added to owns its target from then on.
//
// Copies of a case.  A copied TestCase needs functions of its own: it asks
// each one for clone().  A class of one's own needs only the call operation:
// its clone() answers null by default, and then the copy shares that one
// object with the source case.  A shared function carries a count of its
// extra owners; TestCaseFn::destroy() by one of them takes that owner away
// and only the last one frees it, so every function is freed exactly once.
// Override clone() (returning a tracked copy) when a function holds state
// that each case should have apart.
//
// Single-threaded, like the menus; the owner count alone is atomic, so
// copies of a case may be released on different threads.
//
// Code: src/zek/util/test.cpp, with the rest of the test menus.
#ifndef ZEK_UTIL_TEST_FN_H
#define ZEK_UTIL_TEST_FN_H

#include <atomic>
#include <type_traits>
#include <utility>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/mlc/tracked.h"
#include "zek/string/string.h"

namespace zek {
namespace test {

class TestCase;

class ZEK_API TestFnBase {
 public:
  TestFnBase() : tc_(nullptr), sharers_(0) {}
  // Copies the case pointer; a copy is owned once, whatever o's owners.
  TestFnBase(TestFnBase const& o) : tc_(o.tc_), sharers_(0) {}
  TestFnBase& operator=(TestFnBase const& o) {
    tc_ = o.tc_;
    return *this;
  }
  virtual ~TestFnBase() {}

  // Runs the test.
  virtual void operator()() = 0;
  // A copy of this function made by tracked creation, for a copied TestCase;
  // null (the default) when the function cannot copy itself: the copied
  // case then shares this object (see above).
  virtual TestFnBase* clone() const { return nullptr; }

  // Adds an owner to this object (a case that shares it); each owner
  // releases it once through TestCaseFn::destroy().
  void share() { sharers_.fetch_add(1, std::memory_order_relaxed); }
  // Takes one owner away; true when the caller was the last one and must
  // free the object.
  bool unshare() {
    unsigned n = sharers_.load(std::memory_order_acquire);
    while (n != 0) {
      if (sharers_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return false;
    }
    return true;
  }

  // Sets the running case; returns this function.
  TestFnBase& bind(TestCase* tc) {
    tc_ = tc;
    return *this;
  }
  TestCase* tc() const { return tc_; }

 private:
  TestCase* tc_;
  std::atomic<unsigned> sharers_;  // owners besides the first
};

// obj->*fn(arg) for a member taking A, with the argument stored by value;
// the specialisation below takes none.
template <class T, class A = null_type>
class TestFnMember : public TestFnBase {
 public:
  typedef void (T::*Fn)(A);
  typedef std::decay_t<A> Arg;
  TestFnMember(T* obj, Fn fn, Arg arg) : obj_(obj), fn_(fn), arg_(std::move(arg)) {}
  void operator()() override { (obj_->*fn_)(arg_); }
  TestFnBase* clone() const override {
    return ZEK_NEW_AT("zek::test::TestFnMember::clone", TestFnMember)(*this);
  }

 private:
  T* obj_;
  Fn fn_;
  Arg arg_;
};

template <class T>
class TestFnMember<T, null_type> : public TestFnBase {
 public:
  typedef void (T::*Fn)();
  TestFnMember(T* obj, Fn fn) : obj_(obj), fn_(fn) {}
  void operator()() override { (obj_->*fn_)(); }
  TestFnBase* clone() const override {
    return ZEK_NEW_AT("zek::test::TestFnMember::clone", TestFnMember)(*this);
  }
  T* object() const { return obj_; }
  Fn member() const { return fn_; }

 private:
  T* obj_;
  Fn fn_;
};

namespace detail {
// Throws NullPointerException (reported) at "zek::test::TestFnCall::operator`()'":
// a function that wants its case was called without one.
[[noreturn]] ZEK_API void throwNoCase();
}  // namespace detail

// A callable taking nothing, or taking the running case (TestCase&).
template <class F>
class TestFnCall : public TestFnBase {
 public:
  explicit TestFnCall(F f) : f_(std::move(f)) {}
  void operator()() override {
    if constexpr (std::is_invocable<F&, TestCase&>::value) {
      if (!tc()) detail::throwNoCase();
      f_(*tc());
    } else {
      f_();
    }
  }
  TestFnBase* clone() const override {
    return ZEK_NEW_AT("zek::test::TestFnCall::clone", TestFnCall)(*this);
  }

 private:
  F f_;
};

// A sub-menu: U(name, running case) is made and started; start() returns
// when the sub-menu is left (quit, top, exit).  U is a UowTest or derives
// from it.
template <class U>
class TestFnMenu : public TestFnBase {
 public:
  explicit TestFnMenu(char const* name) : name_(name) {}
  void operator()() override {
    U child(name_.c_str(), tc());
    child.start();
  }
  TestFnBase* clone() const override {
    return ZEK_NEW_AT("zek::test::TestFnMenu::clone", TestFnMenu)(*this);
  }

 private:
  String name_;
};

class ZEK_API TestCaseFn {
 public:
  TestCaseFn() : fn_(nullptr) {}
  TestCaseFn(TestFnBase* fn) : fn_(fn) {}
  TestCaseFn(TestCaseFn const& o) = default;
  TestCaseFn& operator=(TestCaseFn const& o) = default;
  // Forgets the target; does not free it (destroy() does).
  ~TestCaseFn() { fn_ = nullptr; }

  bool empty() const { return fn_ == nullptr; }
  TestFnBase* get() const { return fn_; }

  // Sets the target's case.  Throws NullPointerException (reported) at
  // "zek::test::TestCaseFn::bind" when there is no target.
  TestCaseFn& bind(TestCase* tc);
  // Calls the target; NullPointerException at "zek::test::TestCaseFn::operator`()'"
  // when there is none.
  void operator()();
  // bind(tc), then call.
  void operator()(TestCase* tc);
  // Forgets the target and releases this owner's hold on it: the last
  // owner (the only one, unless copies of a case share the target) announces
  // the release to the leak checker at "zek::test::TestCaseFn::destroy" and
  // deletes it.  Nothing for an empty handle.  Once the target is freed,
  // other copies of the handle dangle.
  void destroy();

  friend bool operator==(TestCaseFn const& a, TestCaseFn const& b) { return a.fn_ == b.fn_; }
  friend bool operator!=(TestCaseFn const& a, TestCaseFn const& b) { return a.fn_ != b.fn_; }

 private:
  TestFnBase* fn_;
};

// --- the one-line helpers: each makes the target by tracked creation -------

// obj->*fn() as a test function.
template <class T>
TestCaseFn member(T* obj, void (T::*fn)()) {
  return TestCaseFn(ZEK_NEW_AT("zek::test::member", TestFnMember<T>)(obj, fn));
}

// obj->*fn(arg), arg copied into the function.
template <class T, class A, class V>
TestCaseFn member(T* obj, void (T::*fn)(A), V&& arg) {
  typedef TestFnMember<T, A> Fn;
  return TestCaseFn(
      ZEK_NEW_AT("zek::test::member", Fn)(obj, fn, typename Fn::Arg(std::forward<V>(arg))));
}

// A free function or a copyable callable, taking nothing or TestCase&.
template <class F>
TestCaseFn callable(F&& f) {
  typedef std::decay_t<F> Fn;
  static_assert(std::is_copy_constructible<Fn>::value, "a test function must be copyable");
  return TestCaseFn(ZEK_NEW_AT("zek::test::callable", TestFnCall<Fn>)(std::forward<F>(f)));
}

// A sub-menu unit U made as U(name, running case) and started on each call.
template <class U>
TestCaseFn subMenu(char const* name) {
  return TestCaseFn(ZEK_NEW_AT("zek::test::subMenu", TestFnMenu<U>)(name));
}

}  // namespace test
}  // namespace zek

#endif  // ZEK_UTIL_TEST_FN_H
