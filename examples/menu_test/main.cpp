// zek_menu_test - an interactive test program on zek's test menus.
//
//   zek_menu_test                 the menu; type a key, "quit" goes up,
//                                 "exit" leaves
//   zek_menu_test codec/a t       runs codec's a, then t, once, then asks
//   zek_menu_test --unattended    runs every case once ("all" at each level)
//                                 and leaves when its input is empty
//
// The menus and the test entries go through the logger "ZEK", which is set
// here to print on the console instead of writing a log file.  A check that
// fails prints "FAILED: ..."; the program ends with "N passed, M failed" and
// exits with 1 when a check failed, nothing ran, a test threw, or a tracked
// object was left over.
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "zek/base/time.h"
#include "zek/base/version.h"
#include "zek/log/console.h"
#include "zek/log/log_call.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/tracer.h"
#include "zek/mlc/mem_leak_checker.h"
#include "zek/mt/simple_thread.h"
#include "zek/string/string.h"
#include "zek/timer/timer_manager.h"
#include "zek/util/base64.h"
#include "zek/util/system.h"
#include "zek/util/test.h"

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, std::string const& what) {
  if (ok) {
    ++passed;
    return;
  }
  ++failed;
  zek::console::println(zek::istr("FAILED: " + what));
}

template <class A, class B>
void checkEq(A const& got, B const& want, std::string const& what) {
  std::ostringstream os;
  os << what << ": got \"" << got << "\", want \"" << want << "\"";
  check(got == want, os.str());
}

// The sub-menu "codec": Base64 in both directions.
class CodecTests : public zek::test::UowTest {
 public:
  CodecTests(char const* name, zek::test::TestCase* parent) : UowTest(name, parent) {
    add("a", "base64 of the RFC 4648 vectors", zek::test::member(this, &CodecTests::vectors));
    add("b", "base64 round trip of every byte value",
        zek::test::member(this, &CodecTests::roundTrip));
  }

  void vectors() {
    ZEK_TEST_ENTRY("base64 vectors");
    struct Case {
      char const* plain;
      char const* coded;
    };
    for (Case const& c :
         {Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="},
          Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
      zek::String out;
      zek::Base64::encode(zek::istr(c.plain), out);
      checkEq(out, zek::String(c.coded), std::string("encode ") + c.plain);
    }
  }

  void roundTrip() {
    ZEK_TEST_ENTRY("base64 round trip");
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<unsigned char>(i));
    zek::String text;
    zek::Base64::encode(bytes, text);
    std::vector<unsigned char> back;
    zek::Base64::decode(zek::istr(text), back);
    check(back == bytes, "decode(encode(0..255)) gives the bytes back");
    check(text.find("\r\n") == 76, "lines of 76 characters");
  }
};

// The top menu's own tests, as member functions of one object.
class TopTests {
 public:
  void durations() {
    ZEK_TEST_ENTRY("durations");
    checkEq(zek::Time::milliSeconds(1500).toDuration(), zek::String("00:00:01.500"), "1.5 s");
    checkEq(zek::Time::seconds(90061).toDuration(), zek::String("1d 01:01:01"),
            "1 d 1 h 1 min 1 s");
  }
  void elapsed(int ms) {
    ZEK_TEST_ENTRY("elapsed line");
    zek::String const line = zek::test::tester::_Entry::elapsedLine(zek::Time::milliSeconds(ms));
    check(line.size() == 118, "the elapsed line is 118 characters");
    check(line.compare(0, 8, "elapsed ") == 0, "it starts with \"elapsed \"");
  }
  void slow() {
    ZEK_TEST_ENTRY("a slow test");
    zek::Time::milliSeconds(1200).sleep();
    check(true, "slept");
  }
};

// Shown in every menu that takes the add-ons in.
ZEK_TEST_ADDON("v", "version report", [] {
  std::ostringstream os;
  os << zek::show_version();
  zek::console::println(zek::istr(os.str()));
});

}  // namespace

int main(int argc, char** argv) {
  bool const unattended = argc > 1 && std::strcmp(argv[1], "--unattended") == 0;
  if (unattended) {  // the option is not a menu key
    argv[1] = argv[0];
    --argc;
    ++argv;
  }

  int rc = 0;
  std::size_t leaked = 0;
  std::string leaks;
  {
    zek::MemLeakChecker::Helper leakChecker;
    zek::logger& log = zek::logger_factory::instance("ZEK");
    log.consoleOn(true);
    log.useLogfile(false);
    zek::test::Context::instance().interactive(!unattended);

    try {
      TopTests top;
      zek::test::UowTest main(argc, argv);
      main.add("d", "durations", zek::test::member(&top, &TopTests::durations))
          .add("e", "the elapsed line", zek::test::member(&top, &TopTests::elapsed, 1500))
          .add("codec", "codec tests", zek::test::subMenu<CodecTests>("codec"))
          .add("w", "a slow test", zek::test::member(&top, &TopTests::slow), true)
          .appendAddons();
      rc = main.start();
      main.removeAddons();
    } catch (std::exception const& e) {
      zek::writeExcptLog(log, __FILE__, __LINE__, "main", e.what());
      rc = 1;
    }
    zek::test::UowTest::destroyInstance();
    if (rc == 0 && (failed > 0 || passed == 0)) rc = 1;
    std::ostringstream os;
    os << passed << " passed, " << failed << " failed";
    zek::console::println(zek::istr(os.str()));
    zek::console::flush();
    zek::System::shutdownServices();
    if (zek::MemLeakChecker* c = zek::MemLeakChecker::instance()) {
      leaked = c->size();
      if (leaked) {
        std::ostringstream os;
        c->dump(os);
        leaks = os.str();
      }
    }
  }
  zek::System::shutdownServices();  // writing the leak report made the logger again
  if (leaked) {
    std::fprintf(stderr, "%lu object(s) made by tracked creation were not released:\n%s\n",
                 static_cast<unsigned long>(leaked), leaks.c_str());
    if (rc == 0) rc = 1;
  }
  return rc;
}
