// The exception hierarchy: texts, reports, both throw conventions, cloning
// and re-throwing by dynamic type, the null-handle abort switch.
#include "zek/base/exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "zek/base/throw.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/trace.h"
#include "zek/log/tracer.h"
#include "zek/mlc/mem_leak_checker.h"
#include "zek/mlc/tracked.h"

namespace {

// The tests build or throw each kind of exception and compare its text, its site and its printed
// report. A report holds a snapshot of the calling thread's trace stack, so tests that compare
// whole reports first clear the tracer and then control its frames themselves. Expected sites are
// put together by site() from __LINE__ values, which ties several statements to the line directly
// above them. textOf() prints through the stream operator, often by a base reference, to show that
// the output follows the dynamic type.
template <class T>
std::string textOf(T const& v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

std::string site(char const* func, unsigned int line) {
  return std::string(func) + "(exception_test.cpp:" + std::to_string(line) + ")";
}

}  // namespace

TEST(Exception, ReportAndThrowTextAndRecord) {
  // Only the throw reports of the capturing thread: the logger's first use
  // also starts the timer service, whose threads write records of their own
  // (and call the callback from their threads).
  std::thread::id const me = std::this_thread::get_id();
  zek_test::LogCapture cap(
      zek_test::defaultLog(), zek_test::LogCapture::kMain, [me](std::string const& t) {
        return std::this_thread::get_id() == me && t.find("[THROWING]") != std::string::npos;
      });
  unsigned int line = 0;
  try {
    // The throw must stay on the very next line, or the expected number is wrong. The variable is
    // declared outside the try block so that the handler can read it.
    line = __LINE__ + 1;
    ZEK_THROW(zek::OutOfRangeException);
    FAIL() << "not thrown";
  } catch (zek::OutOfRangeException const& e) {
    // With no message given, the macro uses the type name as the message too, so the name appears
    // twice.
    EXPECT_STREQ("zek::OutOfRangeException: zek::OutOfRangeException", e.what());
    EXPECT_STREQ(e.what(), e.msg());
    EXPECT_EQ(line, e.line());
    EXPECT_STREQ(__FILE__, e.file());
    // This is the class that the test framework makes from the suite and test names, so renaming
    // the test changes the expected text.
    EXPECT_STREQ("Exception_ReportAndThrowTextAndRecord_Test::TestBody", e.func());
    ASSERT_EQ(1u, cap.texts().size()) << cap.texts().back();
    std::string const rec = cap.texts()[0];
    EXPECT_NE(std::string::npos, rec.find("[THROWING]")) << rec;
    // The comparison ends at the stack heading, because the frames after it depend on what is
    // being traced at the time.
    EXPECT_NE(std::string::npos,
              rec.find("     CAUSE: zek::OutOfRangeException: zek::OutOfRangeException\n"
                       "        AT: " +
                       site(e.func(), line) + "\nCALL STACK: "))
        << rec;
  }

  // Without this the count of one record below would include the first throw.
  cap.clear();
  try {
    // This form takes the function name from the caller, so func() returns that text and not the
    // enclosing test body.
    ZEK_THROW_MSG_AT("zek::BinaryInStream::read", zek::BinaryDecodeException, "invalid size");
  } catch (zek::ExceptionBase const& e) {
    EXPECT_STREQ("zek::BinaryDecodeException: invalid size", e.what());
    EXPECT_STREQ("zek::BinaryInStream::read", e.func());
    EXPECT_NE(nullptr, dynamic_cast<zek::BinaryDecodeException const*>(&e));
    ASSERT_EQ(1u, cap.texts().size());
    EXPECT_NE(std::string::npos,
              cap.texts()[0].find("CAUSE: zek::BinaryDecodeException: invalid size"));
  }
}

TEST(Exception, BaseFamilyKeepsTheGivenMessage) {
  using Maker = std::function<void()>;
  struct Case {
    char const* name;
    Maker thrower;
  };
  // These are thrown by plain throw, without the macro, so what() is the bare message with no type
  // name in front.
  Case const cases[] = {
      {"EmptyDataException", [] { throw zek::EmptyDataException("f", 1, "g", "m1"); }},
      {"InvalidDataException", [] { throw zek::InvalidDataException("f", 1, "g", "m1"); }},
      {"UnsupportedFunctionException",
       [] { throw zek::UnsupportedFunctionException("f", 1, "g", "m1"); }},
      {"ToBeDoneException", [] { throw zek::ToBeDoneException("f", 1, "g", "m1"); }},
      {"NullPointerException", [] { throw zek::NullPointerException("f", 1, "g", "m1"); }},
      {"DuplicatedUnitException", [] { throw zek::DuplicatedUnitException("f", 1, "g", "m1"); }},
      {"nbr::DecodeException", [] { throw zek::nbr::DecodeException("f", 1, "g", "m1"); }},
      {"Exception", [] { throw zek::Exception("f", 1, "g", "m1"); }},
  };
  for (Case const& c : cases) {
    try {
      c.thrower();
      ADD_FAILURE() << c.name << " not thrown";
    } catch (std::logic_error const& e) {  // the standard base
      EXPECT_STREQ("m1", e.what()) << c.name;
      // The handler has only the standard base, so the site is reached by a cast that depends on
      // the dynamic type. This shows that each type can be caught either way.
      auto const* b = dynamic_cast<zek::ExceptionBase const*>(&e);
      ASSERT_NE(nullptr, b) << c.name;
      EXPECT_STREQ("f", b->file());
      EXPECT_EQ(1u, b->line());
      EXPECT_STREQ("g", b->func());
    }
  }
  // A null message must become an empty text.
  EXPECT_STREQ("", zek::InvalidDataException("f", 1, "g", nullptr).what());
}

TEST(Exception, ThreadFamilyNamesAndTexts) {
  struct Case {
    std::shared_ptr<zek::Exception> e;
    char const* name;
  };
  Case const cases[] = {
      {std::make_shared<zek::Exception>("f", 1, "g", "msg"), "zek::Exception"},
      {std::make_shared<zek::NullHandleException>("f", 1, "g"), "zek::NullHandleException"},
      {std::make_shared<zek::ThreadSyscallException>("f", 1, "g", 0),
       "zek::ThreadSyscallException"},
      {std::make_shared<zek::ThreadLockedException>("f", 1, "g"), "zek::ThreadLockedException"},
      {std::make_shared<zek::ThreadStartedException>("f", 1, "g"), "zek::ThreadStartedException"},
      {std::make_shared<zek::ThreadNotStartedException>("f", 1, "g"),
       "zek::ThreadNotStartedException"},
      {std::make_shared<zek::DeadlockException>("f", 1, "g"), "zek::DeadlockException"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(c.name, c.e->zek_name());
    // The plain zek::Exception carries the message it was given; the others in the table take no
    // message and answer with their name.
    if (c.e->zek_name() != "zek::Exception") {
      EXPECT_STREQ(c.name, c.e->what());
    }
    EXPECT_STREQ("f", c.e->zek_file());
    EXPECT_EQ(1u, c.e->zek_line());
    EXPECT_STREQ("g", c.e->zek_func());
  }
  EXPECT_STREQ("zek::DeadlockException", zek::DeadlockException::name_);
  EXPECT_STREQ("zek::Exception", zek::Exception::name_);

  // This type differs from the rest: its name has no zek:: prefix, its static member is _name and
  // not name_, and what() gives the name of the base.
  zek::UTFConversionException u("f", 1, "g", zek::sourceIllegal);
  EXPECT_EQ("UTFConversionException", u.zek_name());
  EXPECT_STREQ("UTFConversionException", zek::UTFConversionException::_name);
  EXPECT_STREQ("zek::Exception", u.what());
  EXPECT_EQ(zek::sourceIllegal, u.conversionResult());
}

TEST(Exception, ReportLayout) {
  // Frames left on this thread's stack would otherwise turn up in the expected report.
  zek::tracer::instance()->container().clear();
  // Each of l1, l2 and l3 is the number of the line just below its assignment, so nothing may be
  // put in between.
  unsigned int l1 = __LINE__ + 1;
  ZEK_TRACE_AT("outer", 0, nullptr);
  std::string withStack;
  unsigned int l3 = 0;
  {
    unsigned int l2 = __LINE__ + 1;
    ZEK_TRACE_AT("inner", 0, nullptr);
    l3 = __LINE__ + 1;
    zek::DeadlockException e(__FILE__, __LINE__, "zek::site");
    // The newest frame comes first, and later ones are indented by 12 spaces, the width of the
    // stack heading, so that they line up under it.
    withStack = "{\n EXCEPTION: zek::DeadlockException\n        AT: " + site("zek::site", l3) +
                "\nCALL STACK: " + site("inner", l2) + "\n            " + site("outer", l1) + "}\n";
    EXPECT_EQ(withStack, textOf(e));
    EXPECT_EQ(withStack, textOf(static_cast<zek::ExceptionBase const&>(e)));
    std::ostringstream os;
    e.zek_print(os);
    EXPECT_EQ(withStack, os.str());

    // The snapshot stays as it was when the stack moves on.
    zek::DeadlockException copy(e);
    // Replaces the top frame inner by later, so the live stack now differs from the one stored in
    // the copy.
    zek::tracer::instance()->pop();
    zek::tracer::instance()->push("x", 1, "later");
    EXPECT_EQ(withStack, textOf(copy));
    zek::tracer::instance()->pop();
    // The inner frame is put back because the trace object above takes one frame off when the
    // block ends.
    zek::tracer::instance()->push(__FILE__, l2, "inner");
  }

  // An empty traced stack still writes the stack heading.
  zek::tracer::instance()->pop();
  zek::InvalidDataException empty("/a/b/x", 12, "zek::f", "bad");
  // Only the last part of the path is printed, so /a/b/x becomes x. With no frames the closing
  // brace follows the heading directly.
  EXPECT_EQ("{\n EXCEPTION: bad\n        AT: zek::f(x:12)\nCALL STACK: }\n", textOf(empty));
  // Restores the outer frame for the trace object that is still in scope.
  zek::tracer::instance()->push(__FILE__, l1, "outer");

  // Assignment copies message, site and stack.
  zek::InvalidDataException assigned("y", 2, "h", "other");
  // The target was built while outer was on the stack, so its empty stack afterwards shows that
  // the snapshot is assigned along with the message and site.
  assigned = empty;
  EXPECT_EQ(textOf(empty), textOf(assigned));
  EXPECT_STREQ("zek::f", assigned.func());
  EXPECT_TRUE(assigned.stack().container().empty());
}

TEST(Exception, SuffixesOfSyscallAndConversionReports) {
  // The text stops before the closing brace, which the loop adds, because the suffix comes after
  // the brace and its line break.
  std::string const base =
      "{\n EXCEPTION: zek::ThreadSyscallException\n        AT: g(x:1)\nCALL STACK: ";
  zek::tracer::instance()->container().clear();
  struct SysCase {
    int error;
    std::string suffix;
  };
  // Code 0 adds no suffix, known codes add the system's text, and a number that is no error code
  // gets a fixed text.
  SysCase const sys[] = {
      {0, ""},
      {EINVAL, ":\nthread syscall exception: Invalid argument"},
      {EDEADLK, ":\nthread syscall exception: Resource deadlock avoided"},
      {987654, ":\nthread syscall exception: unknown thread error"},
  };
  for (SysCase const& c : sys) {
    zek::ThreadSyscallException e("x", 1, "g", c.error);
    EXPECT_EQ(c.error, e.error());
    // Printed through the base reference, so the suffix can only come from the dynamic type.
    EXPECT_EQ(base + "}\n" + c.suffix, textOf(static_cast<zek::Exception const&>(e)));
  }

  struct UtfCase {
    zek::ConversionResult r;
    char const* suffix;
  };
  UtfCase const utf[] = {
      {zek::conversionOK, ""},
      {zek::sourceExhausted, ": source exhausted"},
      {zek::targetExhausted, ": target exhausted"},
      {zek::sourceIllegal, ": illegal source"},
  };
  for (UtfCase const& c : utf) {
    zek::UTFConversionException e("x", 1, "g", c.r);
    EXPECT_EQ("{\n EXCEPTION: zek::Exception\n        AT: g(x:1)\nCALL STACK: }\n" +
                  std::string(c.suffix),
              textOf(static_cast<zek::Exception const&>(e)));
  }

  std::runtime_error std_error("plain");
  // An exception from outside the hierarchy is printed with a prefix and its what() alone, with no
  // site or stack.
  EXPECT_EQ("std::exception: plain", textOf(static_cast<std::exception const&>(std_error)));
}

TEST(Exception, CloneAndThrowKeepTheDynamicType) {
  zek::ThreadSyscallException original("x", 7, "zek::Thread::start", EAGAIN);
  zek::Exception const& held = original;
  // Cloned through the base reference: the result must still be the derived type, with its error
  // code, line and stack.
  zek::Exception* clone = held.zek_clone();
  ASSERT_NE(nullptr, clone);
  auto* sys = dynamic_cast<zek::ThreadSyscallException*>(clone);
  ASSERT_NE(nullptr, sys);
  EXPECT_EQ(EAGAIN, sys->error());
  EXPECT_EQ(7u, sys->zek_line());
  EXPECT_EQ(textOf(held), textOf(*static_cast<zek::Exception const*>(clone)));

  // The clone is registered with the leak checker under its clone function.
  zek::MemLeakChecker* mlc = zek::MemLeakChecker::instance();
  // The checker may be absent or not started, and then there is no record to look for.
  if (mlc && mlc->started()) {
    zek::MemLeakChecker copy(*mlc);
    std::ostringstream report;
    copy.dump(report);
    EXPECT_NE(std::string::npos, report.str().find("zek::ThreadSyscallException::zek_clone"));
  }
  // The caller owns the clone and releases it through the tracking macro, since it was registered
  // when it was made.
  ZEK_DELETE(clone);

  // Throws by dynamic type and reports which handler caught it, with the value it carries. The
  // handler for zek::Exception has to stay last, because it would catch the derived types as well.
  auto rethrow = [](zek::Exception const& e) -> std::string {
    try {
      e.zek_throw();
    } catch (zek::UTFConversionException const& x) {
      return "utf:" + std::to_string(x.conversionResult());
    } catch (zek::ThreadSyscallException const& x) {
      return "sys:" + std::to_string(x.error());
    } catch (zek::DeadlockException const&) {
      return "deadlock";
    } catch (zek::NullHandleException const&) {
      return "nullhandle";
    } catch (zek::Exception const& x) {
      return "exception:" + std::string(x.what());
    }
    return "none";
  };
  // EAGAIN is 11 on Linux, so the error code has survived the throw.
  EXPECT_EQ("sys:11", rethrow(original));
  EXPECT_EQ("utf:2", rethrow(zek::UTFConversionException("x", 1, "g", zek::targetExhausted)));
  EXPECT_EQ("deadlock", rethrow(zek::DeadlockException("x", 1, "g")));
  EXPECT_EQ("nullhandle", rethrow(zek::NullHandleException("x", 1, "g")));
  EXPECT_EQ("exception:m", rethrow(zek::Exception("x", 1, "g", "m")));

  std::unique_ptr<zek::Exception> owned(zek::DeadlockException("x", 1, "g").zek_clone());
  EXPECT_EQ("zek::DeadlockException", owned->zek_name());
  // The unique_ptr frees the clone with a plain delete, which does not go through the tracking
  // macro, so its record is taken out by hand while the object still exists.
  zek::detail::trackedPop(owned.get(), __FILE__, __LINE__, "test");
}

TEST(Exception, ExceptionCarriesItsOwnThreadsStack) {
  zek::tracer::instance()->container().clear();
  ZEK_TRACE_AT("mainThreadFunction", 0, nullptr);
  std::string other;
  std::thread t([&other] {
    ZEK_TRACE_AT("workerFunction", 0, nullptr);
    zek::Exception e("x", 1, "g", "m");
    other = textOf(e.stack());
  });
  // The worker writes to other by reference, so it must have finished before the text is read.
  t.join();
  // Position 0 means that the worker's own frame is the first one in the snapshot; the frame of
  // the main thread must not appear at all.
  EXPECT_EQ(0u, other.find("workerFunction("));
  EXPECT_EQ(std::string::npos, other.find("mainThreadFunction"));
  zek::Exception mine("x", 1, "g", "m");
  EXPECT_EQ(0u, textOf(mine.stack()).find("mainThreadFunction("));
}

TEST(Exception, NullHandleAbortSwitch) {
  // An assertion and not an expectation: with the switch on, the next line would end the whole
  // test process.
  ASSERT_FALSE(zek::nullHandleAbort);
  EXPECT_THROW(throw zek::NullHandleException("x", 1, "g"), zek::NullHandleException);
  // The block runs in a child process, where building the exception is enough to abort and no
  // throw is needed. The empty pattern accepts whatever the child prints.
  EXPECT_DEATH(
      {
        zek::nullHandleAbort = true;
        zek::NullHandleException e("x", 1, "g");
      },
      "");
  // The child changed only its own copy of the switch, so it is still off here for the tests that
  // follow.
  EXPECT_FALSE(zek::nullHandleAbort);
}
