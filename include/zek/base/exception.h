// zek/base/exception.h - the library's exception hierarchy.
//
// Every failure the library raises derives from zek::ExceptionBase, which
// records the throw site (a Current), a message, and a copy of the throwing
// thread's traced call stack taken at construction.  Reports:
//
//   {
//    EXCEPTION: <what()>
//           AT: <func>(<file>:<line>)
//   CALL STACK: <innermost>
//               <outer> ...}
//
// Two throw conventions:
//   - the structs directly under ExceptionBase are raised by report-and-throw
//     (ZEK_THROW / ZEK_THROW_MSG in zek/base/throw.h): the throw is reported on
//     the default logger "ZEK" first;
//   - zek::Exception and the classes under it are thrown directly, without a
//     record: throw zek::DeadlockException(__FILE__, __LINE__, "zek::f");
//
// The Exception family adds a class name, cloning and re-throwing by dynamic
// type; the thread framework uses them to carry exceptions across threads.
// Exceptions are values owned by the thread that holds them.
#ifndef ZEK_BASE_EXCEPTION_H
#define ZEK_BASE_EXCEPTION_H

#include <exception>
#include <iosfwd>
#include <stdexcept>
#include <string>

#include "zek/base/export.h"
#include "zek/log/call_stack.h"
#include "zek/log/current.h"

namespace zek {

// The result of the Unicode converters (zek/util/unicode.h).
enum ConversionResult {
  conversionOK = 0,     // conversion succeeded
  sourceExhausted = 1,  // input ends inside a sequence
  targetExhausted = 2,  // output buffer too small
  sourceIllegal = 3     // malformed input
};

// While true, constructing a NullHandleException aborts the process at once
// (no unwinding), so that a debugger or a crash report catches the first
// null-handle use.  False at start; a plain flag the application sets before
// it starts threads.
extern ZEK_API bool nullHandleAbort;

struct ZEK_API ExceptionBase : public std::logic_error {
  // message = msg (null gives an empty message); info = (file, line, func);
  // stack = a copy of the calling thread's traced call stack.
  ExceptionBase(char const* file, unsigned int line, char const* func, char const* msg);
  ExceptionBase(ExceptionBase const& o);
  ExceptionBase& operator=(ExceptionBase const& o);
  ~ExceptionBase() override;

  char const* file() const { return info_.file(); }
  unsigned int line() const { return info_.line(); }
  char const* func() const { return info_.func(); }
  char const* msg() const { return what(); }
  Current const& info() const { return info_; }
  CallStack const& stack() const { return stack_; }

 private:
  Current info_;
  CallStack stack_;
};

// The report-and-throw family: the four-argument constructor, copy and
// assignment, nothing else.
#define ZEK_EXCEPTION_BASE_STRUCT_(Name)                                         \
  struct ZEK_API Name : public ExceptionBase {                                   \
    Name(char const* file, unsigned int line, char const* func, char const* msg) \
        : ExceptionBase(file, line, func, msg) {}                                \
    Name(Name const&) = default;                                                 \
    Name& operator=(Name const&) = default;                                      \
    ~Name() override;                                                            \
  }

ZEK_EXCEPTION_BASE_STRUCT_(OutOfRangeException);
ZEK_EXCEPTION_BASE_STRUCT_(EmptyDataException);
ZEK_EXCEPTION_BASE_STRUCT_(InvalidDataException);
ZEK_EXCEPTION_BASE_STRUCT_(UnsupportedFunctionException);
ZEK_EXCEPTION_BASE_STRUCT_(ToBeDoneException);
ZEK_EXCEPTION_BASE_STRUCT_(NullPointerException);
ZEK_EXCEPTION_BASE_STRUCT_(DuplicatedUnitException);
ZEK_EXCEPTION_BASE_STRUCT_(BinaryDecodeException);

namespace nbr {
ZEK_EXCEPTION_BASE_STRUCT_(DecodeException);
}  // namespace nbr

class ZEK_API Exception : public ExceptionBase {
 public:
  static char const* const name_;  // "zek::Exception"

  Exception(char const* file, unsigned int line, char const* func, char const* msg);
  Exception(Exception const&) = default;
  Exception& operator=(Exception const&) = default;
  ~Exception() override;

  char const* zek_file() const { return file(); }
  unsigned int zek_line() const { return line(); }
  char const* zek_func() const { return func(); }

  // The class's static name.
  virtual std::string zek_name() const;
  // Writes the report.
  virtual void zek_print(std::ostream& os) const;
  // A new heap copy with this object's dynamic type, made by tracked
  // creation under the clone function's own site; the caller owns it
  // (release with ZEK_DELETE).
  virtual Exception* zek_clone() const;
  // Throws a copy with this object's dynamic type.
  [[noreturn]] virtual void zek_throw() const;
};

ZEK_API std::ostream& operator<<(std::ostream& os, Exception const& e);

// Message: its name_; aborts the process when nullHandleAbort is true.
class ZEK_API NullHandleException : public Exception {
 public:
  static char const* const name_;  // "zek::NullHandleException"
  NullHandleException(char const* file, unsigned int line, char const* func);
  NullHandleException(NullHandleException const&) = default;
  NullHandleException& operator=(NullHandleException const&) = default;
  ~NullHandleException() override;
  std::string zek_name() const override;
  Exception* zek_clone() const override;
  [[noreturn]] void zek_throw() const override;
};

// A failed thread system call; carries the platform's error code.
class ZEK_API ThreadSyscallException : public Exception {
 public:
  static char const* const name_;  // "zek::ThreadSyscallException"
  ThreadSyscallException(char const* file, unsigned int line, char const* func, int error);
  ThreadSyscallException(ThreadSyscallException const&) = default;
  ThreadSyscallException& operator=(ThreadSyscallException const&) = default;
  ~ThreadSyscallException() override;
  int error() const { return error_; }
  std::string zek_name() const override;
  // The report, then (for a non-zero code) ":\nthread syscall exception: "
  // and the system's text for the code, or "unknown thread error".
  void zek_print(std::ostream& os) const override;
  Exception* zek_clone() const override;
  [[noreturn]] void zek_throw() const override;

 private:
  int error_;
};

#define ZEK_EXCEPTION_THREAD_CLASS_(Name)                        \
  class ZEK_API Name : public Exception {                        \
   public:                                                       \
    static char const* const name_;                              \
    Name(char const* file, unsigned int line, char const* func); \
    Name(Name const&) = default;                                 \
    Name& operator=(Name const&) = default;                      \
    ~Name() override;                                            \
    std::string zek_name() const override;                       \
    Exception* zek_clone() const override;                       \
    [[noreturn]] void zek_throw() const override;                \
  }

ZEK_EXCEPTION_THREAD_CLASS_(ThreadLockedException);
ZEK_EXCEPTION_THREAD_CLASS_(ThreadStartedException);
ZEK_EXCEPTION_THREAD_CLASS_(ThreadNotStartedException);
ZEK_EXCEPTION_THREAD_CLASS_(DeadlockException);

// A failed string-level Unicode conversion.  what() is "zek::Exception";
// zek_name() is "UTFConversionException".
class ZEK_API UTFConversionException : public Exception {
 public:
  static char const* const _name;  // "UTFConversionException"
  UTFConversionException(char const* file, unsigned int line, char const* func, ConversionResult r);
  UTFConversionException(UTFConversionException const&) = default;
  UTFConversionException& operator=(UTFConversionException const&) = default;
  ~UTFConversionException() override;
  ConversionResult conversionResult() const { return result_; }
  std::string zek_name() const override;
  // The report, then ": source exhausted", ": target exhausted" or
  // ": illegal source" (nothing for conversionOK).
  void zek_print(std::ostream& os) const override;
  Exception* zek_clone() const override;
  [[noreturn]] void zek_throw() const override;

 private:
  ConversionResult result_;
};

#undef ZEK_EXCEPTION_BASE_STRUCT_
#undef ZEK_EXCEPTION_THREAD_CLASS_

// The report of any exception of the hierarchy.
ZEK_API std::ostream& operator<<(std::ostream& os, ExceptionBase const& e);

}  // namespace zek

namespace std {
// "std::exception: " followed by what().
ZEK_API std::ostream& operator<<(std::ostream& os, std::exception const& e);
}  // namespace std

#endif  // ZEK_BASE_EXCEPTION_H
