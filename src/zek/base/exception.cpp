// The exception hierarchy: construction with the thread's stack snapshot,
// the report, names, cloning and re-throwing by dynamic type.
#include "zek/base/exception.h"

#include <cstdlib>
#include <ostream>

#include "../os/errno_posix.h"
#include "zek/mlc/tracked.h"

namespace zek {

// Implements exceptions that remember where they were made and can be printed, copied and thrown
// again through a base reference. The ExceptionBase constructor stores the message, the source
// position and the thread's current call stack, and writeReport prints all three. Each class
// derived from Exception supplies its own zek_name(), zek_clone() and zek_throw(), so a handler
// holding only an Exception reference still gets the dynamic type. Classes with extra data also
// extend zek_print(), which the stream operator for Exception calls.
bool nullHandleAbort = false;

namespace {

// The report shared by ExceptionBase's operator<< and Exception::zek_print.
void writeReport(std::ostream& os, ExceptionBase const& e) {
  os << "{\n EXCEPTION: " << e.what();
  os << e.info().prefix("\n        AT: ");
  os << "\nCALL STACK: " << e.stack().separator("\n            ");
  os << "}\n";
}

}  // namespace

// ---------------------------------------------------------------------------
// ExceptionBase

ExceptionBase::ExceptionBase(char const* file, unsigned int line, char const* func, char const* msg)
    : std::logic_error(msg ? msg : ""),
      info_(file, line, func),
      stack_(detail::currentCallStack()) {}

// Copies the stored stack instead of taking a new snapshot, so a clone or a rethrown copy still
// reports the place where the first exception was constructed.
ExceptionBase::ExceptionBase(ExceptionBase const& o)
    : std::logic_error(o), info_(o.info_), stack_(o.stack_) {}

ExceptionBase& ExceptionBase::operator=(ExceptionBase const& o) {
  if (this != &o) {
    std::logic_error::operator=(o);
    info_ = o.info_;
    stack_ = o.stack_;
  }
  return *this;
}

ExceptionBase::~ExceptionBase() = default;

OutOfRangeException::~OutOfRangeException() = default;
EmptyDataException::~EmptyDataException() = default;
InvalidDataException::~InvalidDataException() = default;
UnsupportedFunctionException::~UnsupportedFunctionException() = default;
ToBeDoneException::~ToBeDoneException() = default;
NullPointerException::~NullPointerException() = default;
DuplicatedUnitException::~DuplicatedUnitException() = default;
BinaryDecodeException::~BinaryDecodeException() = default;
nbr::DecodeException::~DecodeException() = default;

// Calls writeReport directly, without virtual dispatch: an object printed through an ExceptionBase
// reference shows the common report only, without the lines that a zek_print() override adds.
std::ostream& operator<<(std::ostream& os, ExceptionBase const& e) {
  writeReport(os, e);
  return os;
}

// ---------------------------------------------------------------------------
// Exception

char const* const Exception::name_ = "zek::Exception";

Exception::Exception(char const* file, unsigned int line, char const* func, char const* msg)
    : ExceptionBase(file, line, func, msg) {}

Exception::~Exception() = default;

std::string Exception::zek_name() const { return name_; }

void Exception::zek_print(std::ostream& os) const { writeReport(os, *this); }

// The copy is made by tracked creation and belongs to the caller. Each derived class overrides
// this; without an override the copy would be sliced to the nearest base that has one.
Exception* Exception::zek_clone() const {
  return ZEK_NEW_AT("zek::Exception::zek_clone", Exception)(*this);
}

// A throw expression uses the static type of its operand, here Exception. That is why the same
// one-line body is repeated in each derived class: inheriting this one would throw a sliced object
// that handlers for the derived type do not catch.
void Exception::zek_throw() const { throw *this; }

// Goes through the virtual zek_print(), so a derived object prints its extra data even when held
// as an Exception reference.
std::ostream& operator<<(std::ostream& os, Exception const& e) {
  e.zek_print(os);
  return os;
}

// ---------------------------------------------------------------------------
// NullHandleException

char const* const NullHandleException::name_ = "zek::NullHandleException";

// The class name doubles as the message, so what() returns "zek::NullHandleException".
NullHandleException::NullHandleException(char const* file, unsigned int line, char const* func)
    : Exception(file, line, func, name_) {
  // With the flag set, the process ends inside the constructor, before the throw and any
  // unwinding, so the stack of the failing call is still in place for a debugger or a core dump.
  if (nullHandleAbort) std::abort();
}

NullHandleException::~NullHandleException() = default;
std::string NullHandleException::zek_name() const { return name_; }
Exception* NullHandleException::zek_clone() const {
  return ZEK_NEW_AT("zek::NullHandleException::zek_clone", NullHandleException)(*this);
}
void NullHandleException::zek_throw() const { throw *this; }

// ---------------------------------------------------------------------------
// ThreadSyscallException

char const* const ThreadSyscallException::name_ = "zek::ThreadSyscallException";

ThreadSyscallException::ThreadSyscallException(char const* file, unsigned int line,
                                               char const* func, int error)
    : Exception(file, line, func, name_), error_(error) {}

ThreadSyscallException::~ThreadSyscallException() = default;
std::string ThreadSyscallException::zek_name() const { return name_; }

// The common report comes first and ends with a newline after its closing brace; the error text
// follows it. An error of 0 adds nothing, and a code that errnoText does not know gets the fixed
// fallback text.
void ThreadSyscallException::zek_print(std::ostream& os) const {
  Exception::zek_print(os);
  if (error_ != 0) {
    std::string text;
    if (!os::errnoText(error_, text)) text = "unknown thread error";
    os << ":\nthread syscall exception: " << text;
  }
}

Exception* ThreadSyscallException::zek_clone() const {
  return ZEK_NEW_AT("zek::ThreadSyscallException::zek_clone", ThreadSyscallException)(*this);
}
void ThreadSyscallException::zek_throw() const { throw *this; }

// ---------------------------------------------------------------------------
// The thread family without extra data

#define ZEK_THREAD_EXCEPTION_IMPL_(Name)                            \
  char const* const Name::name_ = "zek::" #Name;                    \
  Name::Name(char const* file, unsigned int line, char const* func) \
      : Exception(file, line, func, name_) {}                       \
  Name::~Name() = default;                                          \
  std::string Name::zek_name() const { return name_; }              \
  Exception* Name::zek_clone() const {                              \
    return ZEK_NEW_AT("zek::" #Name "::zek_clone", Name)(*this);    \
  }                                                                 \
  void Name::zek_throw() const { throw *this; }

// Each use defines the whole class body from one name: ThreadLockedException gets the name and
// message "zek::ThreadLockedException" plus its own clone and throw. None of them overrides
// zek_print(), so they print the common report; a class that gains a data member needs its
// definitions written out, as ThreadSyscallException has.
ZEK_THREAD_EXCEPTION_IMPL_(ThreadLockedException)
ZEK_THREAD_EXCEPTION_IMPL_(ThreadStartedException)
ZEK_THREAD_EXCEPTION_IMPL_(ThreadNotStartedException)
ZEK_THREAD_EXCEPTION_IMPL_(DeadlockException)

#undef ZEK_THREAD_EXCEPTION_IMPL_

// ---------------------------------------------------------------------------
// UTFConversionException

char const* const UTFConversionException::_name = "UTFConversionException";

// The message passed on is the base class name, so what() gives "zek::Exception" while zek_name()
// gives "UTFConversionException". Tell this type apart by zek_name() or by its catch clause, not
// by what().
UTFConversionException::UTFConversionException(char const* file, unsigned int line,
                                               char const* func, ConversionResult r)
    : Exception(file, line, func, Exception::name_), result_(r) {}

UTFConversionException::~UTFConversionException() = default;
std::string UTFConversionException::zek_name() const { return _name; }

void UTFConversionException::zek_print(std::ostream& os) const {
  Exception::zek_print(os);
  switch (result_) {
    case sourceExhausted:
      os << ": source exhausted";
      break;
    case targetExhausted:
      os << ": target exhausted";
      break;
    case sourceIllegal:
      os << ": illegal source";
      break;
    case conversionOK:
      break;
  }
}

Exception* UTFConversionException::zek_clone() const {
  return ZEK_NEW_AT("zek::UTFConversionException::zek_clone", UTFConversionException)(*this);
}
void UTFConversionException::zek_throw() const { throw *this; }

}  // namespace zek

namespace std {
// Placed in std so that argument-dependent lookup finds it for standard exceptions from any
// namespace. For the library's own types the overloads taking ExceptionBase or Exception are
// closer matches and win, so this short form without position or stack serves the other
// exceptions.
std::ostream& operator<<(std::ostream& os, std::exception const& e) {
  return os << "std::exception: " << e.what();
}
}  // namespace std
