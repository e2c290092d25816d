// zek/util/test.h - interactive test programs: menus run as units of work.
//
// A test program is a tree of UowTest units.  Each one owns a TestCase
// (zek/util/test_case.h) and runs one menu round per on_loop(): the menu,
// a key, the key's function.  Sub-menus are child units started from a
// case function; "quit" leaves one, "top" goes back to the first menu,
// "exit" ends the program.
//
//   class CodecTests : public zek::test::UowTest {
//    public:
//     CodecTests(char const* name, zek::test::TestCase* parent)
//         : UowTest(name, parent) {
//       add("a", "base64 round trip", zek::test::member(this, &CodecTests::base64));
//     }
//     void base64() { ZEK_TEST_ENTRY("base64"); ... }
//   };
//
//   ZEK_TEST_ADDON("v", "version report", [] { std::cout << zek::show_version(); });
//
//   int main(int argc, char** argv) {
//     zek::test::UowTest main(argc, argv);               // command-line keys
//     main.add("c", "codecs", zek::test::subMenu<CodecTests>("codec"))
//         .appendAddons();                               // the ZEK_TEST_ADDON items
//     return main.start();
//   }
//
// Command-line keys run once, without asking: "prog c/a" enters codec, runs
// a, and comes back.  With Context::instance().interactive(false) and no
// keys the first round runs "all" then "quit" (an unattended run; sub-menus
// entered by "all" run unattended too).  Otherwise keys are read from
// Context::instance().input(), standard input by default; when that input
// ends the program exits.
//
// tester::_Entry (or ZEK_TEST_ENTRY) times a test: a "TEST" entry record at
// its start and, at its end, an "elapsed" line with the duration and a
// "TEST~" record.
//
// Units and menus are used by one thread, the one that called start().
#ifndef ZEK_UTIL_TEST_H
#define ZEK_UTIL_TEST_H

#include <cstddef>

#include "zek/base/export.h"
#include "zek/base/time.h"
#include "zek/string/string.h"
#include "zek/util/test_case.h"
#include "zek/util/test_fn.h"
#include "zek/util/uow.h"

namespace zek {
namespace test {

class ZEK_API UowTest : public UnitOfWork {
 public:
  // A unit with an empty name and no parent.
  UowTest();
  UowTest(char const* name, UnitOfWork* parent);
  UowTest(char const* name, std::nullptr_t) : UowTest(name, static_cast<UnitOfWork*>(nullptr)) {}
  // A sub-menu of the case parent: the parent unit is parent's unit (none
  // for a null parent) and the command-line arguments are a copy of
  // parent's pending keys.
  UowTest(char const* name, TestCase* parent);
  // The unit "main" with the command line of (argc, argv), registered as the
  // process's main unit (the registration is cleared with this unit).
  UowTest(int argc, char** argv);
  // Copies the unit; the copy's case belongs to the copy.
  UowTest(UowTest const& o);
  UowTest& operator=(UowTest const& o);
  ~UowTest() override;

  // Sets the case's unit to this unit.
  void on_init() override;
  // run(args()) on the case, then empties the arguments: command-line keys
  // are used once.
  void on_loop() override;
  void on_fini() override;
  // One round with the preset key (used for "/path" keys on the top unit).
  void run(String const& key) override;

  // Forward to the case; return this unit.
  UowTest& add(char const* key, char const* msg, TestCaseFn const& fn, bool internal = false);
  UowTest& del(char const* key);
  UowTest& clear();
  UowTest& removeAddons();
  // Appends the cases of the registry (instance()) to this unit's add-ons.
  UowTest& appendAddons();

  TestCase& testCase() { return tc_; }
  TestCase const& testCase() const { return tc_; }

  // The process-wide registry of add-on cases, made on first use (taking in
  // every ZEK_TEST_ADDON item) and destroyed at exit.
  static UowTest& instance();
  // Destroys the registry now, freeing its functions (for programs that check
  // for leaks before they exit).  Units that appended its items must call
  // removeAddons() first or not run them again.  A later instance() makes a
  // new, empty one.
  static void destroyInstance();

 private:
  friend struct RegistryHolder;
  TestCase tc_;
  bool quiet_;  // the registry at exit: no trace entry, the logger may be gone
};

namespace detail {
// Queues one add-on for the registry; it joins the registry when that is
// made (or at once when it exists).  Used by ZEK_TEST_ADDON at static
// initialisation, before any logger exists.
ZEK_API void queueAddon(char const* key, char const* msg, TestCaseFn const& fn);

struct AddonRegistrar {
  AddonRegistrar(char const* key, char const* msg, TestCaseFn const& fn) {
    queueAddon(key, msg, fn);
  }
};
}  // namespace detail

namespace tester {

// Times one test: the constructor writes an empty line and the entry record
// "<start> TEST" ... name; the destructor writes the line
// "elapsed ......... <duration>" (118 characters) and the entry record
// "<end> TEST~" ... "~" name.  All on the logger "ZEK".
class ZEK_API _Entry {
 public:
  explicit _Entry(char const* name);
  // Copies the three fields; the copy writes its own end lines.
  _Entry(_Entry const& o) = default;
  _Entry& operator=(_Entry const& o) = default;
  ~_Entry();

  String const& name() const { return name_; }
  Time const& start() const { return start_; }
  Time const& end() const { return end_; }

  // The 118-character "elapsed" line (no line end) for a duration.
  static String elapsedLine(Time const& duration);

 private:
  String name_;
  Time start_;
  Time end_;
};

}  // namespace tester
}  // namespace test
}  // namespace zek

#define ZEK_TEST_CAT2_(a, b) a##b
#define ZEK_TEST_CAT_(a, b) ZEK_TEST_CAT2_(a, b)

// At namespace scope: registers a callable (taking nothing or TestCase&) as
// an add-on of the registry UowTest::instance(); units take it in with
// appendAddons().
#define ZEK_TEST_ADDON(key, msg, ...)                                                  \
  static ::zek::test::detail::AddonRegistrar ZEK_TEST_CAT_(zek_test_addon_, __LINE__)( \
      key, msg, ::zek::test::callable(__VA_ARGS__))

// In a test function: times the rest of the scope as the test name.
#define ZEK_TEST_ENTRY(name) \
  ::zek::test::tester::_Entry ZEK_TEST_CAT_(zek_test_entry_, __LINE__)(name)

#endif  // ZEK_UTIL_TEST_H
