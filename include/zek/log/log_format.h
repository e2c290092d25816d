// zek/log/log_format.h - the logging front door: formatted records from any
// logger's sites.
//
//   zek::logger& log = zek::logger_factory::instance("APP");
//   ZEK_LOGF_INFO(log, "listening on {}:{}", host, port);
//   ZEK_LOGF_DEBUG(log, "APP.NET", "read {} bytes from {}", n, peer);
//
// The macros capture the site (file, line, qualified function name) and
// hand the formatted text to the log-call functions (zek/log/log_call.h), so
// a record has exactly the bytes of the same call written by hand:
//
//   ZEK_LOGF_ERROR(log, fmt, ...)        writeErrorLog, mark "<ERROR>"
//   ZEK_LOGF_WARNING(log, fmt, ...)      writeErrorLog, mark "<WARNING>"
//   ZEK_LOGF_INFO(log, fmt, ...)         writeInfoLog,  mark "INFO"
//   ZEK_LOGF_NOTICE(log, fmt, ...)       writeInfoLog,  mark "NOTICE"
//   ZEK_LOGF_DEBUG(log, cat, fmt, ...)   writeDebugLog, mark cat,
//                                        when log.debugOn() && log.logOn(cat)
//   ZEK_LOGF_TRACE(log, fmt, ...)        writeDebugLog, mark "TRACE",
//                                        when log.traceLogOn()
//
// The information, notice, warning and error forms write only when their
// level is at or above the logger's threshold (logger::minLevel, "info"
// unless set), tested before any argument is evaluated.
//
// The debug forms test the switches before any argument is evaluated, and
// each site keeps a gate with its logger's answer (cleared by every change
// of any logger's switches or categories), so a site whose category is off
// costs a few loads, on every logger - not only the default one.
//
// Formatting: the replacement fields of the fmt library - "{}", "{0}",
// "{:>8}", "{:*^9}", "{:+.2f}", "{:#x}", "{:08.3e}", "{{" ... (the full
// list is in zek/log/format_options.h).  Arguments are formatted by type:
// integers in decimal, floating-point numbers in their shortest form that
// reads back the same, bool as true/false, a char as itself, C strings
// (null as "(null)"), std::string, zek::String and istr as their text,
// other pointers as 0x and hex digits, and any other type that has an
// operator<< for std::ostream through that operator.
//
// A literal format is checked where it is written, against the types of
// the arguments: a lone brace, a field that does not parse, an unknown type
// character, a type or option that does not fit its argument, a field
// without an argument or an argument without a field do not compile, and
// the error names the mistake ("zek format: ...").  The macros check their
// format; zek::format is a function, so its literal formats are checked
// when it is called through ZEK_FORMAT(fmt, ...), which returns the same
// text.  A format made at run time (a pointer, or a char array filled at
// run time) is not checked; its mistakes are written in place and nothing is
// thrown or read past the arguments: a field without its argument writes
// "{!missing}" (a plain "{}" stays "{}"), a field that does not parse or
// fit its argument writes "{!invalid}", a brace that begins no field stands
// for itself, and arguments after the last one a field takes are appended,
// each after a blank.
//
// Why our own formatter and not the fmt library: the macros are in a public
// header, so fmt would become a dependency of every program that includes
// it (its headers and its package found by consumers' builds, and its
// version pinned against theirs).  Records need only the types
// and the fields above, and the text is built in the calling thread's
// reusable buffer with no allocation once it has grown.
#ifndef ZEK_LOG_LOG_FORMAT_H
#define ZEK_LOG_LOG_FORMAT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "zek/base/export.h"
#include "zek/base/site.h"
#include "zek/log/format_options.h"
#include "zek/log/log_call.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
#include "zek/string/istr.h"

namespace zek {
namespace detail {

struct FmtText {
  char const* p;
  std::size_t n;
};
struct FmtStream {
  void const* obj;
  void (*put)(std::ostream&, void const*);
};

// One argument of a formatted record, by kind (no copy of the value).
struct FmtArg {
  FmtKind kind;
  union {
    long long i;
    unsigned long long u;
    double f;
    bool b;
    char c;
    FmtText text;
    void const* ptr;
    FmtStream stream;
  };
};

template <class T, class = void>
struct Streamable : std::false_type {};
template <class T>
struct Streamable<T, decltype(void(std::declval<std::ostream&>() << std::declval<T const&>()))>
    : std::true_type {};

template <class T>
void streamPut(std::ostream& os, void const* p) {
  os << *static_cast<T const*>(p);
}

inline FmtArg fmtArg(bool v) {
  FmtArg a;
  a.kind = FmtKind::Bool;
  a.b = v;
  return a;
}
inline FmtArg fmtArg(char v) {
  FmtArg a;
  a.kind = FmtKind::Char;
  a.c = v;
  return a;
}
inline FmtArg fmtArg(char const* v) {
  FmtArg a;
  a.kind = FmtKind::Text;
  a.text.p = v ? v : "(null)";
  a.text.n = std::char_traits<char>::length(a.text.p);
  return a;
}
inline FmtArg fmtArg(char* v) { return fmtArg(static_cast<char const*>(v)); }
inline FmtArg fmtArg(std::string const& v) {
  FmtArg a;
  a.kind = FmtKind::Text;
  a.text.p = v.data();
  a.text.n = v.size();
  return a;
}
inline FmtArg fmtArg(istr const& v) {
  FmtArg a;
  a.kind = FmtKind::Text;
  a.text.p = v.data() ? v.data() : "";
  a.text.n = v.data() ? v.size() : 0;
  return a;
}
template <class T>
FmtArg fmtArg(T const& v) {
  FmtArg a;
  if constexpr (std::is_enum_v<T> && !Streamable<T>::value) {
    return fmtArg(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    a.kind = FmtKind::Signed;
    a.i = static_cast<long long>(v);
  } else if constexpr (std::is_integral_v<T>) {
    a.kind = FmtKind::Unsigned;
    a.u = static_cast<unsigned long long>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    a.kind = FmtKind::Float;
    a.f = static_cast<double>(v);
  } else if constexpr (std::is_convertible_v<T const&, std::string const&>) {
    return fmtArg(static_cast<std::string const&>(v));
  } else if constexpr (std::is_pointer_v<T>) {
    a.kind = FmtKind::Pointer;
    a.ptr = static_cast<void const*>(v);
  } else {
    static_assert(Streamable<T>::value,
                  "a log format argument needs a known type or an operator<< for std::ostream");
    a.kind = FmtKind::Stream;
    a.stream.obj = &v;
    a.stream.put = &streamPut<T>;
  }
  return a;
}

// The kind fmtArg gives an argument of type T (the same choices, for the
// check of a literal format).
template <class T>
constexpr FmtKind fmtKind() {
  using D = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_same_v<D, bool>) {
    return FmtKind::Bool;
  } else if constexpr (std::is_same_v<D, char>) {
    return FmtKind::Char;
  } else if constexpr (std::is_array_v<D>) {
    if constexpr (std::is_same_v<std::remove_cv_t<std::remove_extent_t<D>>, char>)
      return FmtKind::Text;
    else
      return FmtKind::Stream;
  } else if constexpr (std::is_same_v<D, char const*> || std::is_same_v<D, char*> ||
                       std::is_same_v<D, std::string> || std::is_same_v<D, istr>) {
    return FmtKind::Text;
  } else if constexpr (std::is_enum_v<D> && !Streamable<D>::value) {
    return fmtKind<std::underlying_type_t<D>>();
  } else if constexpr (std::is_integral_v<D>) {
    return std::is_signed_v<D> ? FmtKind::Signed : FmtKind::Unsigned;
  } else if constexpr (std::is_floating_point_v<D>) {
    return FmtKind::Float;
  } else if constexpr (std::is_convertible_v<D const&, std::string const&>) {
    return FmtKind::Text;
  } else if constexpr (std::is_pointer_v<D>) {
    return FmtKind::Pointer;
  } else {
    return FmtKind::Stream;
  }
}

// Checks a literal format where it is written: Get is a lambda answering
// the macro's format expression; when that is an array whose text the
// compiler knows (a literal, or a constexpr array) it is read at compile
// time, and its first mistake stops the build with the message of a
// static_assert below.  Anything else (a pointer, an array filled at run
// time) is left to the formatter's own markers.  With clang, a static const
// array that is not constexpr counts as known but cannot be read: make it
// constexpr or pass it as a pointer (+fmt).
template <class... A>
struct FmtTypes {};

template <class Types>
struct FmtLiteral;
template <class... A>
struct FmtLiteral<FmtTypes<A...>> {
  template <class Get>
  static void check(Get get) {
    using R = std::remove_reference_t<decltype(get())>;
    if constexpr (std::is_array_v<R>) {
#if defined(__GNUC__)
      // A char array filled at run time is no literal: GCC and clang answer
      // here whether the compiler knows its text.
      if constexpr (__builtin_constant_p(get()[0])) checkConstant(get);
#else
      checkConstant(get);
#endif
    }
  }

 private:
  template <class Get>
  static void checkConstant(Get get) {
    constexpr FmtKind kinds[sizeof...(A) + 1] = {fmtKind<A>()..., FmtKind::Stream};
    constexpr FmtError e = fmtCheck(get(), kinds, sizeof...(A));
    static_assert(e != FmtError::LoneBrace,
                  "zek format: a lone '{' or '}' (write \"{{\" or \"}}\" for a brace)");
    static_assert(e != FmtError::BadField,
                  "zek format: a field does not parse (fields: {} {N} {:opts} {N:opts}; opts: "
                  "[[fill]align][sign][#][0][width][.precision][type], width and precision at "
                  "most 4096)");
    static_assert(e != FmtError::UnknownType,
                  "zek format: unknown type character (known: d x X o b B c s p e E f F g G)");
    static_assert(e != FmtError::TypeMismatch,
                  "zek format: a field's type or option does not fit its argument's type");
    static_assert(e != FmtError::Missing,
                  "zek format: too few arguments (a field has no argument)");
    static_assert(e != FmtError::Unused,
                  "zek format: too many arguments (an argument has no field)");
    static_assert(e != FmtError::Mixed,
                  "zek format: numbered {N} and automatic {} fields are mixed");
  }
};

// Appends fmt with its fields replaced by the arguments (rules above).
ZEK_API void formatTo(std::string& out, char const* fmt, FmtArg const* args, std::size_t n);

// The calling thread's reusable text of one record (a nested record, built
// while another one is, gets a buffer of its own).
class ZEK_API FmtBuffer {
 public:
  FmtBuffer();
  ~FmtBuffer();
  FmtBuffer(FmtBuffer const&) = delete;
  FmtBuffer& operator=(FmtBuffer const&) = delete;
  std::string& str() { return *s_; }
  char const* c_str() const { return s_->c_str(); }

 private:
  std::string* s_;
  std::string own_;
};

template <class... A>
void formatArgs(std::string& out, char const* fmt, A const&... a) {
  if constexpr (sizeof...(A) == 0) {
    formatTo(out, fmt, nullptr, 0);
  } else {
    FmtArg const args[] = {fmtArg(a)...};
    formatTo(out, fmt, args, sizeof...(A));
  }
}

// writeDebugLog(log, ..., func, format(fmt, args...), mark) with the text
// formatted in place, after the prefix, in the record's one buffer (the
// debug site macros; the record's bytes are the same, the message ending at
// a NUL as writeDebugLog's does).
ZEK_API void writeDebugLogFormatted(logger& log, char const* func, char const* mark,
                                    char const* fmt, FmtArg const* args, std::size_t n);

template <class... A>
void writeDebugArgs(logger& log, char const* func, char const* mark, char const* fmt,
                    A const&... a) {
  if constexpr (sizeof...(A) == 0) {
    writeDebugLogFormatted(log, func, mark, fmt, nullptr, 0);
  } else {
    FmtArg const args[] = {fmtArg(a)...};
    writeDebugLogFormatted(log, func, mark, fmt, args, sizeof...(A));
  }
}

// The macros' calls: formatArgs and writeDebugArgs after the check of the
// format (get answers the macro's format expression; see FmtLiteral).
template <class Get, class... A>
void formatArgsChecked(Get get, std::string& out, char const* fmt, A const&... a) {
  FmtLiteral<FmtTypes<A...>>::check(get);
  formatArgs(out, fmt, a...);
}
template <class Get, class... A>
std::string formatChecked(Get get, char const* fmt, A const&... a) {
  FmtLiteral<FmtTypes<A...>>::check(get);
  std::string s;
  formatArgs(s, fmt, a...);
  return s;
}
template <class Get, class... A>
void writeDebugArgsChecked(Get get, logger& log, char const* func, char const* mark,
                           char const* fmt, A const&... a) {
  FmtLiteral<FmtTypes<A...>>::check(get);
  writeDebugArgs(log, func, mark, fmt, a...);
}

// The gate of one debug site of any logger: the answer of the logger it
// last asked for its category, in one word - the category tag (the low 32
// bits of its address, as the default logger's gates have it), the
// logger's gate serial, a valid bit and the answer - so that the test is one
// load and a compare, and a site whose logger varies never takes another
// logger's answer.
struct LoggerGate {
  DebugGate gate;
};

inline std::uint64_t loggerGateKey(logger const& log, char const* category) {
  return (static_cast<std::uint64_t>(
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(category)))
          << 32) |
         log.gateBits();
}

// Computes the answer of log for category (null: the trace category) and
// stores it in the gate.
ZEK_API bool loggerGateRefresh(LoggerGate& g, logger& log, char const* category);

inline bool loggerGateOn(LoggerGate& g, logger& log, char const* category) {
  std::uint64_t const s = g.gate.state.load(std::memory_order_relaxed);
  if ((s & ~std::uint64_t(1)) == loggerGateKey(log, category)) return (s & 1) != 0;
  return loggerGateRefresh(g, log, category);
}

}  // namespace detail

// The formatted text alone (for callers that build their own record).
// ZEK_FORMAT(fmt, ...) is the same call with a literal format checked at
// compile time.
template <class... A>
std::string format(char const* fmt, A const&... a) {
  std::string s;
  detail::formatArgs(s, fmt, a...);
  return s;
}

}  // namespace zek

// The format expression of a macro's arguments (the first one), as a lambda
// for the check of a literal format; it is called only at compile time.
#define ZEK_LOGF_FIRST_(f, ...) f
#define ZEK_LOGF_FORMAT_(...) [&]() -> decltype(auto) { return (ZEK_LOGF_FIRST_(__VA_ARGS__, 0)); }

#define ZEK_FORMAT(...) ::zek::detail::formatChecked(ZEK_LOGF_FORMAT_(__VA_ARGS__), __VA_ARGS__)

#define ZEK_LOGF_TEXT_(buf, ...) \
  ::zek::detail::FmtBuffer buf;  \
  ::zek::detail::formatArgsChecked(ZEK_LOGF_FORMAT_(__VA_ARGS__), buf.str(), __VA_ARGS__)

// A site below its logger's level (logger::minLevel) costs a load and a
// compare: neither the text nor any argument is made.
#define ZEK_LOGF_FRAMED_(log, level, mark, ...)                                                 \
  do {                                                                                          \
    ::zek::logger& zek_logf_log_ = (log);                                                       \
    if (zek_logf_log_.levelOn(level)) {                                                         \
      ZEK_LOGF_TEXT_(zek_logf_text_, __VA_ARGS__);                                              \
      ::zek::writeErrorLog(zek_logf_log_, __FILE__, __LINE__, ZEK_FUNC, zek_logf_text_.c_str(), \
                           mark);                                                               \
    }                                                                                           \
  } while (0)
#define ZEK_LOGF_INFO_(log, level, mark, ...)                                                  \
  do {                                                                                         \
    ::zek::logger& zek_logf_log_ = (log);                                                      \
    if (zek_logf_log_.levelOn(level)) {                                                        \
      ZEK_LOGF_TEXT_(zek_logf_text_, __VA_ARGS__);                                             \
      ::zek::writeInfoLog(zek_logf_log_, __FILE__, __LINE__, ZEK_FUNC, zek_logf_text_.c_str(), \
                          mark);                                                               \
    }                                                                                          \
  } while (0)

#define ZEK_LOGF_ERROR(log, ...) \
  ZEK_LOGF_FRAMED_(log, ::zek::LogLevel::error, "<ERROR>", __VA_ARGS__)
#define ZEK_LOGF_WARNING(log, ...) \
  ZEK_LOGF_FRAMED_(log, ::zek::LogLevel::warning, "<WARNING>", __VA_ARGS__)
#define ZEK_LOGF_INFO(log, ...) ZEK_LOGF_INFO_(log, ::zek::LogLevel::info, "INFO", __VA_ARGS__)
#define ZEK_LOGF_NOTICE(log, ...) \
  ZEK_LOGF_INFO_(log, ::zek::LogLevel::notice, "NOTICE", __VA_ARGS__)
// The record's code is laid out away from the test of a debug site, so that
// a site that is off runs straight through (the record costs hundreds of
// nanoseconds; the jump to it does not count there).
#if defined(__GNUC__) || defined(__clang__)
#define ZEK_LOGF_RARELY_(x) __builtin_expect(static_cast<bool>(x), 0)
#else
#define ZEK_LOGF_RARELY_(x) (x)
#endif
// The debug sites keep their function name (ZEK_FUNC interns it on every
// call) and format straight into the record.
#define ZEK_LOGF_DEBUG(log, cat, ...)                                                     \
  do {                                                                                    \
    static ::zek::detail::LoggerGate zek_logf_gate_;                                      \
    ::zek::logger& zek_logf_log_ = (log);                                                 \
    char const* const zek_logf_cat_ = (cat);                                              \
    if (ZEK_LOGF_RARELY_(                                                                 \
            ::zek::detail::loggerGateOn(zek_logf_gate_, zek_logf_log_, zek_logf_cat_))) { \
      static char const* const zek_logf_func_ = ZEK_FUNC;                                 \
      ::zek::detail::writeDebugArgsChecked(ZEK_LOGF_FORMAT_(__VA_ARGS__), zek_logf_log_,  \
                                           zek_logf_func_, zek_logf_cat_, __VA_ARGS__);   \
    }                                                                                     \
  } while (0)
#define ZEK_LOGF_TRACE(log, ...)                                                                 \
  do {                                                                                           \
    static ::zek::detail::LoggerGate zek_logf_gate_;                                             \
    ::zek::logger& zek_logf_log_ = (log);                                                        \
    if (ZEK_LOGF_RARELY_(::zek::detail::loggerGateOn(zek_logf_gate_, zek_logf_log_, nullptr))) { \
      static char const* const zek_logf_func_ = ZEK_FUNC;                                        \
      ::zek::detail::writeDebugArgsChecked(ZEK_LOGF_FORMAT_(__VA_ARGS__), zek_logf_log_,         \
                                           zek_logf_func_, "TRACE", __VA_ARGS__);                \
    }                                                                                            \
  } while (0)

#endif  // ZEK_LOG_LOG_FORMAT_H
