// Units of work, the main unit and app().
#include "zek/util/uow.h"

#include <algorithm>
#include <vector>

#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/log/dumper.h"
#include "zek/log/trace.h"

namespace zek {

// start() takes a unit through on_init(), on_loop() for as long as running_ is true, and
// on_fini(), then returns the code left by stop(). Units form a tree: parent_ leads upwards and is
// what root(), path() and stopAll() follow, while children_ holds the units that addChild() took
// over and the destructor deletes. Passing a parent to a constructor sets only parent_ and hands
// over no ownership. UowMain adds a cursor over the arguments and registers itself in main_uow,
// where app() looks it up and throws if there is none.
UnitOfWork::UnitOfWork() : running_(false), exitCode_(0), parent_(nullptr) {}

UnitOfWork::UnitOfWork(char const* name, UnitOfWork* parent)
    : running_(false), exitCode_(0), parent_(parent), name_(name) {}

// children_ is left out: the children stay with the source, since two lists of the same pointers
// would delete them twice.
UnitOfWork::UnitOfWork(UnitOfWork const& o)
    : running_(o.running()),
      exitCode_(o.exitCode()),
      parent_(o.parent_),
      name_(o.name_),
      cmdline_(o.cmdline_) {}

UnitOfWork& UnitOfWork::operator=(UnitOfWork const& o) {
  if (this == &o) return *this;
  running_.store(o.running());
  exitCode_.store(o.exitCode());
  parent_ = o.parent_;
  name_ = o.name_;
  cmdline_ = o.cmdline_;
  return *this;
}

UnitOfWork::~UnitOfWork() {
  for (UnitOfWork* child : children_) {
    if (child) ZEK_DELETE_AT("zek::UnitOfWork::~UnitOfWork", child);
  }
  children_.clear();
}

void UnitOfWork::run(String const&) {}

int UnitOfWork::start() {
  ZEK_TRACE_AT("zek::UnitOfWork::start", 3, name_);
  // Both values are set before on_init(), so a stop() made there is kept: the loop is skipped,
  // on_fini() still runs and the code is returned. A stop() made before start() is lost.
  exitCode_.store(0);
  running_.store(true);
  on_init();
  while (running()) on_loop();
  on_fini();
  return exitCode();
}

void UnitOfWork::stop(int code) {
  ZEK_TRACE_AT("zek::UnitOfWork::stop", 3, name_);
  // The code goes first, so a thread that sees running_ false through an acquire load also sees
  // the code.
  exitCode_.store(code, std::memory_order_relaxed);
  running_.store(false, std::memory_order_release);
}

void UnitOfWork::stopAll(int code) {
  ZEK_TRACE_AT("zek::UnitOfWork::stopAll", 3, nullptr);
  for (UnitOfWork* u = this; u; u = u->parent_) u->stop(code);
}

UnitOfWork* UnitOfWork::addChild(UnitOfWork* child) {
  if (!child || child == this) return child;
  // A child listed twice would be deleted twice by the destructor.
  if (std::find(children_.begin(), children_.end(), child) == children_.end())
    children_.push_back(child);
  child->parent_ = this;
  return child;
}

UnitOfWork& UnitOfWork::root() {
  UnitOfWork* u = this;
  while (u->parent_) u = u->parent_;
  return *u;
}

UnitOfWork const& UnitOfWork::root() const { return const_cast<UnitOfWork*>(this)->root(); }

String UnitOfWork::path() const {
  std::vector<String const*> names;
  for (UnitOfWork const* u = this; u; u = u->parent_) names.push_back(&u->name_);
  String out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) out += '/';
    out += **it;
  }
  return out;
}

dumper& UnitOfWork::dump(dumper& d) const {
  DumpBlock b(d, "zek::UnitOfWork");
  d.field("running_", running());
  d.field("exitCode_", exitCode());
  d.field("name_", name_);
  d.field("path()", path());
  d.field("children_.size()", children_.size());
  d.field("cmdline_", cmdline_);
  return d;
}

UowMain::UowMain(int argc, char** argv) : UnitOfWork("main", nullptr), cursor_(0) {
  cmdline().init(argc, argv);
  main_uow::instance().set(this);
}

UowMain::UowMain(UowMain const& o) : UnitOfWork(o), cursor_(o.cursor_) {}

UowMain& UowMain::operator=(UowMain const& o) {
  UnitOfWork::operator=(o);
  cursor_ = o.cursor_;
  return *this;
}

UowMain::~UowMain() { main_uow::instance().reset(this); }

unsigned int UowMain::argCount() const { return static_cast<unsigned int>(args().size()); }

String const& UowMain::argAt(unsigned int i) const { return i < argCount() ? args()[i] : empty_; }

String const& UowMain::argCurrent() const { return argAt(cursor_); }

// Moves first, then reads: with three arguments and the cursor at 0, the calls give arguments 1
// and 2, then the empty string from there on.
String const& UowMain::argNext() const {
  if (cursor_ < argCount()) ++cursor_;
  return argCurrent();
}

unsigned int UowMain::argLeft() const { return cursor_ < argCount() ? argCount() - cursor_ : 0; }

main_uow& main_uow::instance() {
  static main_uow one;
  return one;
}

UnitOfWork& app() {
  UnitOfWork* u = main_uow::instance().get();
  if (!u) ZEK_THROW_AT("zek::app", zek::NullPointerException);
  return *u;
}

}  // namespace zek
