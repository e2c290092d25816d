// Test menus: functions, items, cases, one round and the context.
#include "zek/util/test_case.h"

#include <algorithm>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/log/console.h"
#include "zek/log/dumper.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
#include "zek/log/trace.h"
#include "zek/util/uow.h"
#include "zek/util/util_func.h"

namespace zek {
namespace test {

namespace {

logger& zekLog() { return ::zek::detail::defaultLogger(); }

void say(istr text) { zekLog().writeOrPrint(text); }

// Sets Context's interactive flag for a scope and restores it, also when a
// test function throws.
class InteractiveScope {
 public:
  explicit InteractiveScope(bool on) : saved_(Context::instance().interactive()) {
    Context::instance().interactive(on);
  }
  ~InteractiveScope() { Context::instance().interactive(saved_); }
  InteractiveScope(InteractiveScope const&) = delete;
  InteractiveScope& operator=(InteractiveScope const&) = delete;

 private:
  bool saved_;
};

}  // namespace

// --- functions ---------------------------------------------------------------

namespace detail {
void throwNoCase() {
  ZEK_THROW_AT("zek::test::TestFnCall::operator`()'", zek::NullPointerException);
}
}  // namespace detail

TestCaseFn& TestCaseFn::bind(TestCase* tc) {
  if (!fn_) ZEK_THROW_AT("zek::test::TestCaseFn::bind", zek::NullPointerException);
  fn_->bind(tc);
  return *this;
}

void TestCaseFn::operator()() {
  if (!fn_) ZEK_THROW_AT("zek::test::TestCaseFn::operator`()'", zek::NullPointerException);
  (*fn_)();
}

void TestCaseFn::operator()(TestCase* tc) {
  bind(tc);
  (*fn_)();
}

void TestCaseFn::destroy() {
  if (!fn_) return;
  TestFnBase* p = fn_;
  fn_ = nullptr;
  if (p->unshare()) ZEK_DELETE_AT("zek::test::TestCaseFn::destroy", p);
}

// --- items -------------------------------------------------------------------

TestItem::TestItem(char const* key, char const* msg, TestCaseFn const& fn, Bit internal)
    : key_(key), msg_(msg), fn_(fn), internal_(internal) {}

void TestItem::operator()(std::ostream& os) const {
  os << "    " << key_ << ": " << msg_;
  if (internal_) os << " (*)";
}

std::ostream& operator<<(std::ostream& os, std::vector<TestItem> const& items) {
  for (TestItem const& item : items) {
    item(os);
    os << "\n";
  }
  return os;
}

// --- the case ----------------------------------------------------------------

TestCase::TestCase(UnitOfWork* uow) : firstRun_(1), prompt_(">>> "), uow_(uow), mapBuilt_(false) {
  addBuiltins();
}

void TestCase::addBuiltins() {
  typedef TestFnMember<TestCase, null_type> Builtin;
  static char const* const site = "zek::test::TestCase::TestCase";
  builtins_.push_back(
      TestItem("all", "test all cases", ZEK_NEW_AT(site, Builtin)(this, &TestCase::do_all), true));
  builtins_.push_back(
      TestItem("top", "to top level", ZEK_NEW_AT(site, Builtin)(this, &TestCase::do_top), true));
  builtins_.push_back(
      TestItem("quit", "to up level", ZEK_NEW_AT(site, Builtin)(this, &TestCase::do_up), true));
  builtins_.push_back(
      TestItem("exit", "exit program", ZEK_NEW_AT(site, Builtin)(this, &TestCase::do_exit), true));
}

TestCase::TestCase(TestCase const& o)
    : firstRun_(1), prompt_(">>> "), uow_(nullptr), mapBuilt_(false) {
  copyFrom(o);
}

TestCase& TestCase::operator=(TestCase const& o) {
  if (this != &o) {
    clear();
    copyFrom(o);
  }
  return *this;
}

TestCase::~TestCase() { clear(); }

// Called on an empty case (no functions owned).  Every owned function is
// cloned once (an item sharing a function shares the clone); one that
// cannot clone itself is shared with the source case, which then counts
// one owner more; a built-in action of the source case becomes the same
// action on this case.  The
// lookup keeps the source's contents (also after removeAddons) with the
// owned pointers replaced; add-ons are shared, as they are not owned.
void TestCase::copyFrom(TestCase const& o) {
  typedef TestFnMember<TestCase, null_type> Builtin;
  std::map<TestFnBase const*, TestFnBase*> moved;
  auto copyOwned = [&](TestItem const& item) {
    TestFnBase const* src = item.fn().get();
    TestFnBase*& dst = moved[src];
    if (!dst && src) {
      Builtin const* b = dynamic_cast<Builtin const*>(src);
      if (b && b->object() == &o)
        dst = ZEK_NEW_AT("zek::test::TestCase::TestCase", Builtin)(this, b->member());
      else
        dst = src->clone();
      if (!dst) {
        // Shared: this case becomes one more owner of the source's object.
        dst = const_cast<TestFnBase*>(src);
        dst->share();
      }
    }
    return TestItem(item.key().c_str(), item.msg().c_str(), TestCaseFn(dst), item.internal());
  };
  for (TestItem const& item : o.cases_) cases_.push_back(copyOwned(item));
  for (TestItem const& item : o.builtins_) builtins_.push_back(copyOwned(item));
  addons_ = o.addons_;
  for (auto const& entry : o.lookup_) {
    auto found = moved.find(entry.second.get());
    lookup_[entry.first] = found != moved.end() ? TestCaseFn(found->second) : entry.second;
  }
  mapBuilt_ = o.mapBuilt_;
  args_ = o.args_;
  firstRun_ = o.firstRun_;
  prompt_ = o.prompt_;
  choice_ = o.choice_;
  uow_ = o.uow_;
}

bool TestCase::ownsFn(TestFnBase const* fn) const {
  if (!fn) return false;
  for (TestItem const& i : cases_)
    if (i.fn().get() == fn) return true;
  for (TestItem const& i : builtins_)
    if (i.fn().get() == fn) return true;
  return false;
}

TestCase& TestCase::add(char const* key, char const* msg, TestCaseFn const& fn, bool internal) {
  if (fn.empty()) {
    ZEK_LOG_WARNING_AT("zek::test::TestCase::add",
                       std::string("no function for key ") + (key ? key : ""));
    return *this;
  }
  cases_.push_back(TestItem(key, msg, fn, internal));
  if (mapBuilt_) lookup_.insert(Lookup::value_type(cases_.back().key(), fn));
  return *this;
}

TestCase& TestCase::del(char const* key) {
  initMap();
  String const k(key);
  auto it = lookup_.find(k);
  if (it == lookup_.end()) return *this;
  TestCaseFn fn = it->second;
  lookup_.erase(it);
  auto removeFrom = [&](Items& items) {
    for (auto i = items.begin(); i != items.end(); ++i) {
      if (i->key() == k && i->fn() == fn) {
        items.erase(i);
        return true;
      }
    }
    return false;
  };
  bool owned = removeFrom(cases_) || removeFrom(builtins_);
  if (!owned) removeFrom(addons_);
  // Freed only when this case owned it and no other owned item still runs it.
  if (owned && !ownsFn(fn.get())) fn.destroy();
  return *this;
}

TestCase& TestCase::clear() {
  std::set<TestFnBase*> owned;
  for (TestItem& i : cases_)
    if (i.fn().get()) owned.insert(i.fn().get());
  for (TestItem& i : builtins_)
    if (i.fn().get()) owned.insert(i.fn().get());
  lookup_.clear();
  cases_.clear();
  builtins_.clear();
  addons_.clear();
  mapBuilt_ = false;
  for (TestFnBase* p : owned) TestCaseFn(p).destroy();
  return *this;
}

TestCase& TestCase::appendAddons(TestCase const& other) {
  if (&other == this) return *this;
  for (TestItem const& item : other.cases_) {
    addons_.push_back(item);
    if (mapBuilt_) lookup_.insert(Lookup::value_type(item.key(), item.fn()));
  }
  return *this;
}

TestCase& TestCase::removeAddons() {
  initMap();
  for (TestItem const& item : addons_) lookup_.erase(item.key());
  return *this;
}

void TestCase::initMap() {
  if (mapBuilt_) return;
  for (Items const* items : {&addons_, &cases_, &builtins_})
    for (TestItem const& item : *items) lookup_.insert(Lookup::value_type(item.key(), item.fn()));
  mapBuilt_ = true;
}

UnitOfWork& TestCase::unitOrThrow(char const* func) const {
  if (!uow_) ZEK_THROW_AT(func, zek::NullPointerException);
  return *uow_;
}

void TestCase::run() {
  show_menu();
  get_choice(String());
  exec_case(choice_);
}

void TestCase::run(String const& key) {
  show_menu();
  get_choice(key);
  exec_case(choice_);
}

void TestCase::run(Args const& keys) {
  if (firstRun_ != 0) {
    if (!keys.empty()) {
      // keys may be the unit's own arguments: keep a copy while they run.
      Args const script(keys);
      {
        InteractiveScope unattended(false);
        for (String const& key : script) run(key);
      }
      --firstRun_;
      return;
    }
    if (!Context::instance().interactive()) {
      run(String("all"));
      run(String("quit"));
      --firstRun_;
      return;
    }
  }
  run();
}

void TestCase::show_menu() {
  UnitOfWork& u = unitOrThrow("zek::test::TestCase::show_menu");
  std::ostringstream os;
  os << "\nmenu:\n";
  os << "(/" << u.path() << ") ";
  {
    dumper d(os, true);
    d << args_;
  }
  os << "\n" << cases_;
  if (!addons_.empty()) os << "addon:\n" << addons_;
  os << "builtin:\n" << builtins_;
  std::string const text = os.str();
  say(istr(text.data(), text.size()));
}

void TestCase::get_choice(String const& preset) {
  say(prompt_);
  if (!preset.empty()) {
    String echo(preset);
    echo += '\n';
    say(echo);
    choice_ = preset;
    return;
  }
  Context& ctx = Context::instance();
  ctx.interactive(true);
  // What was written so far must be on the screen before the read blocks.
  console::flush();
  std::string line;
  std::istream& in = ctx.input();
  if (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    choice_ = String(std::move(line));
  } else {
    // The input has ended: nobody can choose any more, so leave.
    in.clear();
    choice_ = "exit";
    say(istr("exit\n", 5));
  }
}

void TestCase::exec_case(String const& key) {
  initMap();
  auto it = lookup_.find(key);
  if (it != lookup_.end()) {
    TestCaseFn fn = it->second;
    fn(this);
    return;
  }
  std::string::size_type const p = key.find(separator());
  if (p == std::string::npos) {
    ZEK_LOG_ERROR_AT("zek::test::TestCase::exec_case",
                     std::string("Function not found for ==> ") + key);
    return;
  }
  if (p == 0) {
    UnitOfWork& u = unitOrThrow("zek::test::TestCase::exec_case");
    u.root().run(String(key.substr(1)));
    return;
  }
  args_.push_back(String(key.substr(p + 1)));
  args_.push_back(String("quit"));
  show_menu();
  get_choice(String(key.substr(0, p)));
  exec_case(choice_);
  args_.clear();
}

void TestCase::do_all() {
  ZEK_TRACE_AT("zek::test::TestCase::do_all", 3, nullptr);
  InteractiveScope unattended(false);
  // A copy of the handles: a test may add or delete items while it runs.
  std::vector<TestCaseFn> fns;
  for (TestItem const& item : cases_)
    if (!item.internal()) fns.push_back(item.fn());
  for (TestCaseFn& fn : fns) {
    if (ownsFn(fn.get())) fn(this);
  }
}

void TestCase::do_up() {
  UnitOfWork& u = unitOrThrow("zek::test::TestCase::do_up");
  if (!u.parent()) {
    say(istr("At top level already.\n"));
    return;
  }
  u.stop(0);
}

void TestCase::do_top() {
  UnitOfWork& u = unitOrThrow("zek::test::TestCase::do_top");
  for (UnitOfWork* w = &u; w && w->parent(); w = w->parent()) w->stop(0);
}

void TestCase::do_exit() { unitOrThrow("zek::test::TestCase::do_exit").stopAll(0); }

// --- one round -----------------------------------------------------------------

void Run1Case__::operator()(String const& key) const {
  if (!tc_) ZEK_THROW_AT("zek::test::Run1Case__::operator`()'", zek::NullPointerException);
  tc_->run(key);
}

// --- the context -----------------------------------------------------------------

Context& Context::instance() {
  static Context ctx;
  return ctx;
}

std::istream& Context::input() const { return input_ ? *input_ : std_in(); }

dumper& Context::dump(dumper& d) const {
  DumpBlock b(d, "zek::test::Context");
  d.field("interactive_", interactive_);
  return d;
}

}  // namespace test
}  // namespace zek
