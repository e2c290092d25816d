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
// The debug forms test the switches before any argument is evaluated, and
// each site keeps a gate with its logger's answer (cleared by every change
// of any logger's switches or categories), so a site whose category is off
// costs a few loads, on every logger - not only the default one.
//
// Formatting: each "{}" takes the next argument; "{{" and "}}" write one
// brace.  Arguments are formatted by type, checked at compile time:
// integers in decimal, floating-point numbers in their shortest form that
// reads back the same, bool as true/false, a char as itself, C strings
// (null as "(null)"), std::string, zek::String and istr as their text,
// other pointers as 0x and hex digits, and any other type that has an
// operator<< for std::ostream through that operator.  Nothing is lost or
// thrown on a mismatch: a "{}" without argument stays "{}", and arguments
// without a "{}" are appended, each after a blank.
//
// Why our own formatter and not the fmt library: the macros are in a public
// header, so fmt would become a dependency of every program that includes
// it (its headers and its package found by consumers' builds, and its
// version pinned against theirs).  Records need only "{}" with the types
// above, which is a few dozen lines, and the text is built in the calling
// thread's reusable buffer with no allocation once it has grown.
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
  enum Kind { Signed, Unsigned, Float, Bool, Char, Text, Pointer, Stream } kind;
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
  a.kind = FmtArg::Bool;
  a.b = v;
  return a;
}
inline FmtArg fmtArg(char v) {
  FmtArg a;
  a.kind = FmtArg::Char;
  a.c = v;
  return a;
}
inline FmtArg fmtArg(char const* v) {
  FmtArg a;
  a.kind = FmtArg::Text;
  a.text.p = v ? v : "(null)";
  a.text.n = std::char_traits<char>::length(a.text.p);
  return a;
}
inline FmtArg fmtArg(char* v) { return fmtArg(static_cast<char const*>(v)); }
inline FmtArg fmtArg(std::string const& v) {
  FmtArg a;
  a.kind = FmtArg::Text;
  a.text.p = v.data();
  a.text.n = v.size();
  return a;
}
inline FmtArg fmtArg(istr const& v) {
  FmtArg a;
  a.kind = FmtArg::Text;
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
    a.kind = FmtArg::Signed;
    a.i = static_cast<long long>(v);
  } else if constexpr (std::is_integral_v<T>) {
    a.kind = FmtArg::Unsigned;
    a.u = static_cast<unsigned long long>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    a.kind = FmtArg::Float;
    a.f = static_cast<double>(v);
  } else if constexpr (std::is_convertible_v<T const&, std::string const&>) {
    return fmtArg(static_cast<std::string const&>(v));
  } else if constexpr (std::is_pointer_v<T>) {
    a.kind = FmtArg::Pointer;
    a.ptr = static_cast<void const*>(v);
  } else {
    static_assert(Streamable<T>::value,
                  "a log format argument needs a known type or an operator<< for std::ostream");
    a.kind = FmtArg::Stream;
    a.stream.obj = &v;
    a.stream.put = &streamPut<T>;
  }
  return a;
}

// Appends fmt with its "{}" replaced by the arguments (rules above).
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
template <class... A>
std::string format(char const* fmt, A const&... a) {
  std::string s;
  detail::formatArgs(s, fmt, a...);
  return s;
}

}  // namespace zek

#define ZEK_LOGF_TEXT_(buf, ...) \
  ::zek::detail::FmtBuffer buf;  \
  ::zek::detail::formatArgs(buf.str(), __VA_ARGS__)

#define ZEK_LOGF_FRAMED_(log, mark, ...)                                                     \
  do {                                                                                       \
    ZEK_LOGF_TEXT_(zek_logf_text_, __VA_ARGS__);                                             \
    ::zek::writeErrorLog((log), __FILE__, __LINE__, ZEK_FUNC, zek_logf_text_.c_str(), mark); \
  } while (0)
#define ZEK_LOGF_INFO_(log, mark, ...)                                                      \
  do {                                                                                      \
    ZEK_LOGF_TEXT_(zek_logf_text_, __VA_ARGS__);                                            \
    ::zek::writeInfoLog((log), __FILE__, __LINE__, ZEK_FUNC, zek_logf_text_.c_str(), mark); \
  } while (0)

#define ZEK_LOGF_ERROR(log, ...) ZEK_LOGF_FRAMED_(log, "<ERROR>", __VA_ARGS__)
#define ZEK_LOGF_WARNING(log, ...) ZEK_LOGF_FRAMED_(log, "<WARNING>", __VA_ARGS__)
#define ZEK_LOGF_INFO(log, ...) ZEK_LOGF_INFO_(log, "INFO", __VA_ARGS__)
#define ZEK_LOGF_NOTICE(log, ...) ZEK_LOGF_INFO_(log, "NOTICE", __VA_ARGS__)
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
#define ZEK_LOGF_DEBUG(log, cat, ...)                                                           \
  do {                                                                                          \
    static ::zek::detail::LoggerGate zek_logf_gate_;                                            \
    ::zek::logger& zek_logf_log_ = (log);                                                       \
    char const* const zek_logf_cat_ = (cat);                                                    \
    if (ZEK_LOGF_RARELY_(                                                                       \
            ::zek::detail::loggerGateOn(zek_logf_gate_, zek_logf_log_, zek_logf_cat_))) {       \
      static char const* const zek_logf_func_ = ZEK_FUNC;                                       \
      ::zek::detail::writeDebugArgs(zek_logf_log_, zek_logf_func_, zek_logf_cat_, __VA_ARGS__); \
    }                                                                                           \
  } while (0)
#define ZEK_LOGF_TRACE(log, ...)                                                                 \
  do {                                                                                           \
    static ::zek::detail::LoggerGate zek_logf_gate_;                                             \
    ::zek::logger& zek_logf_log_ = (log);                                                        \
    if (ZEK_LOGF_RARELY_(::zek::detail::loggerGateOn(zek_logf_gate_, zek_logf_log_, nullptr))) { \
      static char const* const zek_logf_func_ = ZEK_FUNC;                                        \
      ::zek::detail::writeDebugArgs(zek_logf_log_, zek_logf_func_, "TRACE", __VA_ARGS__);        \
    }                                                                                            \
  } while (0)

#endif  // ZEK_LOG_LOG_FORMAT_H
