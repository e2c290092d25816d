// zek/util/test_case.h - a test menu: named test functions, the four built-in
// keys, add-ons, and the loop step that shows the menu, reads a key and runs
// it.
//
// A TestCase belongs to a unit of work (normally a UowTest, zek/util/test.h).
// One menu round is show_menu(), get_choice(), exec_case():
//
//   menu:
//   (/main/codec) {"b", "quit"}      <- the unit's path and the pending keys
//       a: encode                    <- cases, "    key: msg" (" (*)" when
//   addon:                              internal)
//       v: version report            <- add-ons, only when there are some
//   builtin:
//       all: test all cases (*)
//       top: to top level (*)
//       quit: to up level (*)
//       exit: exit program (*)
//   >>> a                            <- the prompt and the key
//
// Keys: a key of the menu runs its function; "head/rest" enters the sub-menu
// head and hands it rest and then "quit"; "/rest" runs rest from the top
// unit's menu; anything else gives the error record
// "Function not found for ==> " + key and the menu comes back.  All output
// goes through writeOrPrint of the logger "ZEK" (a person sees it when that
// logger has consoleOn and no log file in use).
//
// Keys are read from Context::instance().input() (standard input unless a
// program or a test sets another stream), from a script of keys (args(), the
// command line) or from a preset.  At the end of the input the choice is
// "exit", so a menu whose input runs dry leaves instead of looping.
//
// Ownership: a case owns the functions of its cases and built-ins and frees
// them in clear() and its destructor.  Add-on functions stay owned by the
// case they come from (usually the registry UowTest::instance()), which must
// outlive their use here; clear() never frees them.
//
// The lookup from key to function is built on first use, from add-ons, then
// cases, then built-ins; a key already present is never replaced, so an
// add-on shadows a case and a case shadows a built-in.  It is rebuilt only
// after clear(); items added later join it unless their key is taken.
//
// Single-threaded: the menu runs on the thread that started its unit.
//
// Code: src/zek/util/test.cpp, with the rest of the test menus.
#ifndef ZEK_UTIL_TEST_CASE_H
#define ZEK_UTIL_TEST_CASE_H

#include <iosfwd>
#include <map>
#include <vector>

#include "zek/base/export.h"
#include "zek/base/scalar.h"
#include "zek/string/string.h"
#include "zek/util/test_fn.h"

namespace zek {

class UnitOfWork;
class dumper;

namespace test {

class ZEK_API TestItem {
 public:
  TestItem() : internal_(false) {}
  // A null key or msg gives an empty text.
  TestItem(char const* key, char const* msg, TestCaseFn const& fn, Bit internal);
  TestItem(TestItem const&) = default;
  TestItem& operator=(TestItem const&) = default;
  // Does not free fn.
  ~TestItem() = default;

  String const& key() const { return key_; }
  String const& msg() const { return msg_; }
  TestCaseFn const& fn() const { return fn_; }
  TestCaseFn& fn() { return fn_; }
  bool internal() const { return internal_; }
  // Key and msg empty and no function.
  bool empty() const { return key_.empty() && msg_.empty() && fn_.empty(); }

  // Keys equal / keys compared bytewise.
  bool operator==(TestItem const& o) const { return key_ == o.key_; }
  bool operator<(TestItem const& o) const { return key_ < o.key_; }

  // Calls fn (NullPointerException when there is none).
  void operator()() { fn_(); }
  // Binds fn to tc, then calls it.
  void operator()(TestCase* tc) { fn_(tc); }
  // Writes "    " key ": " msg, and " (*)" when internal (no line end).
  void operator()(std::ostream& os) const;

 private:
  String key_;
  String msg_;
  TestCaseFn fn_;
  Bit internal_;
};

// Each item as it writes itself, followed by "\n".
ZEK_API std::ostream& operator<<(std::ostream& os, std::vector<TestItem> const& items);

class ZEK_API TestCase {
 public:
  typedef std::vector<TestItem> Items;
  typedef std::map<String, TestCaseFn> Lookup;
  typedef std::vector<String> Args;

  // Empty sequences, prompt ">>> ", first-run counter 1, and the built-ins
  // "all", "top", "quit", "exit" (internal; each calls a member of this case).
  explicit TestCase(UnitOfWork* uow = nullptr);
  // A copy owns copies of the source's case functions and built-ins of its
  // own (acting on the copy); add-ons and the lookup's contents carry over.
  TestCase(TestCase const& o);
  TestCase& operator=(TestCase const& o);
  // clear().
  ~TestCase();

  static char separator() { return '/'; }

  // Appends an item to the cases and takes ownership of fn's target.  An
  // empty fn is refused (warning record, nothing added).  Returns this case.
  TestCase& add(char const* key, char const* msg, TestCaseFn const& fn, bool internal = false);
  // Removes the item that key runs from the lookup and from its sequence and
  // frees its function when this case owns it (not an add-on's).  Nothing
  // for an unknown key.
  TestCase& del(char const* key);
  // Frees every function this case owns and empties the lookup and the
  // three sequences.
  TestCase& clear();
  // Appends other's cases to this case's add-ons (other keeps them).
  TestCase& appendAddons(TestCase const& other);
  // Takes every add-on key out of the lookup: the add-ons stay listed but no
  // longer run (nor does a case they shadowed).
  TestCase& removeAddons();
  // Builds the lookup when it is not built yet (see the precedence above).
  void initMap();

  // One round: show_menu(), get_choice(""), exec_case(choice()).
  void run();
  // One round with a preset key.
  void run(String const& key);
  // The unit's loop step (UowTest::on_loop).  While the first-run counter is
  // non-zero: keys given: each one runs as a round with Context's
  // interactive flag off; no keys and not interactive: the rounds "all" and
  // "quit" (an unattended run); either way the counter goes down by one.
  // Otherwise run().
  void run(Args const& keys);

  // Writes the menu.  NullPointerException at "zek::test::TestCase::show_menu"
  // without a unit.
  void show_menu();
  // Writes the prompt; with an empty preset reads a line from the input
  // (and marks the Context interactive), else echoes the preset.  The key
  // ends up in choice().
  void get_choice(String const& preset);
  // Runs key as described above.
  void exec_case(String const& key);

  // The built-in actions.
  void do_all();
  void do_up();
  void do_top();
  void do_exit();

  UnitOfWork* uow() const { return uow_; }
  UnitOfWork*& uow() { return uow_; }
  Args const& args() const { return args_; }
  Args& args() { return args_; }
  Items const& cases() const { return cases_; }
  Items const& builtins() const { return builtins_; }
  Items const& addons() const { return addons_; }
  Lookup const& lookup() const { return lookup_; }
  String const& choice() const { return choice_; }
  String const& prompt() const { return prompt_; }
  void prompt(char const* p) { prompt_ = p; }
  int firstRun() const { return firstRun_; }

 private:
  void addBuiltins();
  void copyFrom(TestCase const& o);
  bool ownsFn(TestFnBase const* fn) const;
  UnitOfWork& unitOrThrow(char const* func) const;

  Items cases_;
  Items builtins_;
  Items addons_;
  Lookup lookup_;
  Args args_;
  int firstRun_;
  String prompt_;
  String choice_;
  UnitOfWork* uow_;
  bool mapBuilt_;
};

// Runs one round on a case with a given key: show_menu(), get_choice(key),
// exec_case(choice()).
class ZEK_API Run1Case__ {
 public:
  explicit Run1Case__(TestCase* tc) : tc_(tc) {}
  // NullPointerException at "zek::test::Run1Case__::operator`()'" without a case.
  void operator()(String const& key) const;

 private:
  TestCase* tc_;
};

// Whether a person is at the keyboard, and where menu keys are read from.
// One per process; true when created.  Set off for unattended runs: the
// first loop of a menu without command-line keys then runs "all" and "quit".
// A plain flag, used by the menu's thread only.
class ZEK_API Context {
 public:
  static Context& instance();

  bool interactive() const { return interactive_; }
  bool& interactive() { return interactive_; }
  void interactive(bool on) { interactive_ = on; }

  // The stream menu keys are read from: standard input (std_in()) unless
  // set.  The stream is not owned; null restores standard input.
  std::istream& input() const;
  void input(std::istream* in) { input_ = in; }

  // Group "zek::test::Context" with interactive_.
  dumper& dump(dumper& d) const;

 private:
  Context() : interactive_(true), input_(nullptr) {}
  Context(Context const&) = delete;
  Context& operator=(Context const&) = delete;

  bool interactive_;
  std::istream* input_;
};

}  // namespace test
}  // namespace zek

#endif  // ZEK_UTIL_TEST_CASE_H
