// zek/util/uow.h - units of work: the application frame.
//
// An application is a tree of units.  start() runs on_init() once, on_loop()
// while the unit is running, then on_fini(), and returns the code that the
// last stop(code) gave.  stop() only ends the loop after the current
// on_loop() returns; it may be called from a hook, from another unit
// (stopAll walks up to the root) or from another thread.  An exception from a
// hook leaves start() at once, without on_fini(), and the unit still running.
//
//   class App : public zek::UowMain {
//     void on_loop() override { if (work() == done) stop(0); }
//   };
//   int main(int argc, char** argv) { App a(argc, argv); return a.start(); }
//
// Ownership: a unit owns the children attached with addChild() and deletes
// them (announcing each release to the leak checker) when it is destroyed;
// the parent link of a child made with (name, parent) is only a link.  A
// unit and its tree are used by one thread, except stop()/stopAll()/
// running(), which any thread may call.
//
// UowMain is the unit a program's entry point makes from its argument
// vector; it registers itself as the process's main unit, which app()
// returns (NullPointerException when there is none).  The registration is
// cleared when that unit is destroyed.
#ifndef ZEK_UTIL_UOW_H
#define ZEK_UTIL_UOW_H

#include <atomic>
#include <list>
#include <utility>

#include "zek/base/export.h"
#include "zek/mlc/tracked.h"
#include "zek/string/string.h"
#include "zek/util/cmd_line.h"

namespace zek {

class dumper;

class ZEK_API UnitOfWork {
 public:
  typedef std::list<UnitOfWork*> children_type;

  UnitOfWork();
  // A null name gives an empty name.  The unit is not added to the parent's
  // children (see addChild).
  UnitOfWork(char const* name, UnitOfWork* parent);
  // Copies state, parent, name and command line; not the children.
  UnitOfWork(UnitOfWork const& o);
  UnitOfWork& operator=(UnitOfWork const& o);
  // Deletes every attached child.
  virtual ~UnitOfWork();

  virtual void on_init() = 0;
  virtual void on_loop() = 0;
  virtual void on_fini() = 0;
  // Runs a named part of the unit; nothing here.
  virtual void run(String const& what);

  // exit code = 0, running, on_init(), on_loop() while running, on_fini();
  // returns the exit code.
  int start();
  // running = false, exit code = code.
  void stop(int code);
  // stop(code) on this unit and every unit above it.
  void stopAll(int code);

  // Takes ownership of child (made by tracked creation) and makes this unit
  // its parent; the child is deleted with this unit.  Null is ignored, and a
  // child that is already attached here is not attached twice.  Returns the
  // child.
  UnitOfWork* addChild(UnitOfWork* child);
  // Makes a T(name, this, args...) by tracked creation and attaches it.
  template <class T, class... A>
  T* makeChild(char const* name, A&&... args) {
    T* child = ZEK_NEW_AT("zek::UnitOfWork::makeChild", T)(name, this, std::forward<A>(args)...);
    addChild(child);
    return child;
  }
  children_type const& children() const { return children_; }

  bool running() const { return running_.load(std::memory_order_acquire); }
  int exitCode() const { return exitCode_.load(std::memory_order_acquire); }
  UnitOfWork* parent() { return parent_; }
  UnitOfWork const* parent() const { return parent_; }
  String& name() { return name_; }
  String const& name() const { return name_; }
  CmdLine& cmdline() { return cmdline_; }
  CmdLine const& cmdline() const { return cmdline_; }
  CmdLine::args_type& args() { return cmdline_.args(); }
  CmdLine::args_type const& args() const { return cmdline_.args(); }

  // The unit without parent at the top of this unit's tree.
  UnitOfWork& root();
  UnitOfWork const& root() const;
  // The names from the root down to this unit, joined by "/".
  String path() const;

  // Block "zek::UnitOfWork": running_, exitCode_, name_, path(), the
  // number of children and cmdline_.
  dumper& dump(dumper& d) const;

 private:
  std::atomic<bool> running_;
  std::atomic<int> exitCode_;
  UnitOfWork* parent_;
  children_type children_;
  String name_;
  CmdLine cmdline_;
};

class ZEK_API UowMain : public UnitOfWork {
 public:
  // A unit named "main" without parent, with the command line of
  // (argc, argv); registers itself as the main unit.
  UowMain(int argc, char** argv);
  UowMain(UowMain const& o);
  UowMain& operator=(UowMain const& o);
  // Clears the main-unit registration when it is this unit.
  ~UowMain() override;

  void on_init() override {}
  void on_loop() override {}
  void on_fini() override {}

  // The number of arguments after the program name.
  unsigned int argCount() const;
  // Argument i, or the empty string when there is none.
  String const& argAt(unsigned int i) const;
  // The argument at the cursor (starting at 0), or the empty string at the
  // end.
  String const& argCurrent() const;
  // Moves the cursor on by one unless it is at the end; then argCurrent().
  String const& argNext() const;
  // argCount() - cursor.
  unsigned int argLeft() const;

 private:
  String empty_;
  mutable unsigned int cursor_;
};

// The process's main unit, set by the UowMain constructor.
class ZEK_API main_uow {
 public:
  static main_uow& instance();
  UnitOfWork* get() const { return uow_.load(std::memory_order_acquire); }
  void set(UnitOfWork* u) { uow_.store(u, std::memory_order_release); }
  // Clears the pointer when it is u (no effect otherwise).
  void reset(UnitOfWork* u) { uow_.compare_exchange_strong(u, nullptr); }

 private:
  main_uow() : uow_(nullptr) {}
  std::atomic<UnitOfWork*> uow_;
};

// The main unit.  Throws NullPointerException (reported, from "zek::app")
// when none is registered.
ZEK_API UnitOfWork& app();

}  // namespace zek

#endif  // ZEK_UTIL_UOW_H
