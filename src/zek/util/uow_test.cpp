// The test unit (a unit of work that runs a test menu), its registry of
// add-ons made before the unit exists, and the entry records that frame a
// test function's output.
#include <vector>

#include "zek/log/dumper.h"
#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
#include "zek/log/trace.h"
#include "zek/mlc/tracked.h"
#include "zek/string/string_ref.h"
#include "zek/util/test.h"

namespace zek {
namespace test {

namespace {
// A test unit hands its arguments to the menu tc_, which holds the tests and points back to its
// unit through uow(). Add-ons reach the menu by way of a registry: queueAddon() parks them in
// pending until instance() has made the registry unit and moved them into it, and appendAddons()
// then passes them to the unit that runs. An _Entry brackets one test by scope, writing a heading
// when it is made and the elapsed time with a closing heading when it is destroyed.
logger& zekLog() { return ::zek::detail::defaultLogger(); }
}  // namespace

// --- the test unit -------------------------------------------------------------

UowTest::UowTest() : UnitOfWork(), tc_(this), quiet_(false) {
  ZEK_TRACE_AT("zek::test::UowTest::UowTest", 3, nullptr);
}

UowTest::UowTest(char const* name, UnitOfWork* parent)
    : UnitOfWork(name, parent), tc_(this), quiet_(false) {
  ZEK_TRACE_AT("zek::test::UowTest::UowTest", 3, name);
}

UowTest::UowTest(char const* name, TestCase* parent)
    : UnitOfWork(name, parent ? parent->uow() : nullptr), tc_(this), quiet_(false) {
  ZEK_TRACE_AT("zek::test::UowTest::UowTest", 3, name);
  if (parent) args() = parent->args();
}

UowTest::UowTest(int argc, char** argv) : UnitOfWork("main", nullptr), tc_(this), quiet_(false) {
  ZEK_TRACE_AT("zek::test::UowTest::UowTest", 3, "main");
  cmdline().init(argc, argv);
  main_uow::instance().set(this);
}

UowTest::UowTest(UowTest const& o) : UnitOfWork(o), tc_(o.tc_), quiet_(false) {
  ZEK_TRACE_AT("zek::test::UowTest::UowTest", 3, nullptr);
  // Set after tc_ has been copied, so that the menu refers to this unit and not to the one it was
  // copied from.
  tc_.uow() = this;
}

UowTest& UowTest::operator=(UowTest const& o) {
  if (this != &o) {
    UnitOfWork::operator=(o);
    tc_ = o.tc_;
    tc_.uow() = this;
  }
  return *this;
}

UowTest::~UowTest() {
  if (!quiet_) {
    ZEK_TRACE_AT("zek::test::UowTest::~UowTest", 3, nullptr);
  }
  main_uow::instance().reset(this);
}

void UowTest::on_init() {
  ZEK_TRACE_AT("zek::test::UowTest::on_init", 3, nullptr);
  tc_.uow() = this;
}

void UowTest::on_loop() {
  tc_.run(args());
  // Only the first pass sees the command line; later passes run the menu with no arguments.
  // Nothing here ends the loop, so it goes on until stop() is called on the unit.
  args().clear();
}

void UowTest::on_fini() { ZEK_TRACE_AT("zek::test::UowTest::on_fini", 3, nullptr); }

void UowTest::run(String const& key) { tc_.run(key); }

UowTest& UowTest::add(char const* key, char const* msg, TestCaseFn const& fn, bool internal) {
  tc_.add(key, msg, fn, internal);
  return *this;
}

UowTest& UowTest::del(char const* key) {
  tc_.del(key);
  return *this;
}

UowTest& UowTest::clear() {
  tc_.clear();
  return *this;
}

UowTest& UowTest::removeAddons() {
  tc_.removeAddons();
  return *this;
}

UowTest& UowTest::appendAddons() {
  UowTest& reg = instance();
  // The registry unit must not append its own menu to itself.
  if (&reg != this) tc_.appendAddons(reg.tc_);
  return *this;
}

// The registry: made on first use, destroyed at exit.  At exit the logger
// may already be shut down, so the registry then goes without a trace
// entry; its functions are still freed.
struct RegistryHolder {
  UowTest* unit = nullptr;
  // Add-ons queued while there is no unit. Their functions belong to the holder until instance()
  // hands them on.
  std::vector<TestItem> pending;
  ~RegistryHolder() {
    for (TestItem& item : pending) item.fn().destroy();
    if (unit) {
      unit->quiet_ = true;
      ZEK_DELETE_AT("zek::test::UowTest::instance", unit);
    }
  }
};

namespace {
RegistryHolder& registry() {
  // A local static is made on the first call, so static initialisers in other source files can
  // queue add-ons whatever order they run in.
  static RegistryHolder holder;
  return holder;
}
}  // namespace

UowTest& UowTest::instance() {
  RegistryHolder& r = registry();
  if (!r.unit) r.unit = ZEK_NEW_AT("zek::test::UowTest::instance", UowTest)();
  if (!r.pending.empty()) {
    std::vector<TestItem> items;
    // The swap empties pending before the items are added, so the holder's destructor does not
    // destroy functions that the unit now has. A second call finds nothing left to add.
    items.swap(r.pending);
    for (TestItem& item : items)
      r.unit->add(item.key().c_str(), item.msg().c_str(), item.fn(), item.internal());
  }
  return *r.unit;
}

void UowTest::destroyInstance() {
  RegistryHolder& r = registry();
  UowTest* u = r.unit;
  // Cleared before the delete, so the holder does not delete the unit again at exit. The next
  // instance() makes a new unit without the earlier add-ons.
  r.unit = nullptr;
  ZEK_DELETE_AT("zek::test::UowTest::destroyInstance", u);
}

namespace detail {
void queueAddon(char const* key, char const* msg, TestCaseFn const& fn) {
  RegistryHolder& r = registry();
  if (r.unit) {
    r.unit->add(key, msg, fn);
  } else if (!fn.empty()) {
    r.pending.push_back(TestItem(key, msg, fn, false));
  }
}
}  // namespace detail

// --- the test entry ---------------------------------------------------------------

namespace tester {

_Entry::_Entry(char const* name) : name_(name), start_(Time::now()), end_(start_) {
  logger& log = zekLog();
  log.writeOrPrint(istr("\n", 1));
  writeEntryLog(log, start_.toDateTime().c_str(), "TEST", name_.c_str(), '_');
}

String _Entry::elapsedLine(Time const& duration) {
  char buf[::zek::detail::RULE_WIDTH];
  StringRef line(buf, sizeof buf);
  // The dots fill the whole width first; the label and the duration are then written over the two
  // ends. No terminating zero is stored, which is why the String is built with an explicit length.
  line.fill('.', sizeof buf);
  line.left(istr("elapsed", 7));
  String const d = duration.toDuration();
  line.right(istr(d.data(), d.size()));
  return String(buf, static_cast<unsigned int>(sizeof buf));
}

_Entry::~_Entry() {
  // The time is taken before any output, so writing the closing lines does not count as test time.
  end_ = Time::now();
  logger& log = zekLog();
  String text("\n");
  text += elapsedLine(end_ - start_);
  text += '\n';
  log.writeOrPrint(text);
  String tail("~");
  tail += name_;
  writeEntryLog(log, end_.toDateTime().c_str(), "TEST~", tail.c_str(), '_');
}

}  // namespace tester
}  // namespace test
}  // namespace zek
