// The formatter of the logging front door and the gates of its debug sites.
#include "zek/log/log_format.h"

#include <charconv>
#include <cstring>
#include <sstream>

#include "log_text.h"
#include "zek/os/thread_os.h"

namespace zek {
namespace detail {

namespace {

// A std::string as formatter output.
struct StringOut {
  std::string& s;
  void append(char const* p, std::size_t k) { s.append(p, k); }
  void push(char c) { s += c; }
};

// Numbers go through the stack buffer. to_chars writes no terminating NUL, so the length comes
// from r.ptr.
template <class Out>
void appendArg(Out& out, FmtArg const& a) {
  char buf[64];
  switch (a.kind) {
    case FmtArg::Signed: {
      auto r = std::to_chars(buf, buf + sizeof buf, a.i);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case FmtArg::Unsigned: {
      auto r = std::to_chars(buf, buf + sizeof buf, a.u);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case FmtArg::Float: {
      // Without a precision, to_chars gives the shortest text that reads back as the same value:
      // 0.1 stays "0.1".
      auto r = std::to_chars(buf, buf + sizeof buf, a.f);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case FmtArg::Bool:
      if (a.b)
        out.append("true", 4);
      else
        out.append("false", 5);
      break;
    case FmtArg::Char:
      out.push(a.c);
      break;
    case FmtArg::Text:
      out.append(a.text.p, a.text.n);
      break;
    case FmtArg::Pointer: {
      out.append("0x", 2);
      auto r = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<std::uintptr_t>(a.ptr), 16);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case FmtArg::Stream: {
      // A fresh stream per argument keeps one argument's manipulators from changing the next one.
      std::ostringstream os;
      a.stream.put(os, a.stream.obj);
      std::string const t = os.str();
      out.append(t.data(), t.size());
      break;
    }
  }
}

// Arguments fill the "{}" marks in order and surplus ones follow at the end, each after a space:
// "a {} b" with 1 and 2 gives "a 1 b 2". A null fmt counts as empty.
template <class Out>
void formatImpl(Out& out, char const* fmt, FmtArg const* args, std::size_t n) {
  std::size_t next = 0;
  char const* p = fmt ? fmt : "";
  while (*p) {
    char const* q = p;
    while (*q && *q != '{' && *q != '}') ++q;
    if (q != p) out.append(p, static_cast<std::size_t>(q - p));
    p = q;
    if (!*p) break;
    // Doubled braces are tested before "{}", so "{{}}" yields "{}" and uses up no argument.
    if (p[0] == '{' && p[1] == '{') {
      out.push('{');
      p += 2;
    } else if (p[0] == '}' && p[1] == '}') {
      out.push('}');
      p += 2;
    } else if (p[0] == '{' && p[1] == '}') {
      // A mark without an argument left stays in the text as "{}".
      if (next < n)
        appendArg(out, args[next++]);
      else
        out.append("{}", 2);
      p += 2;
    } else {
      out.push(*p++);  // a lone brace stands for itself
    }
  }
  for (; next < n; ++next) {
    out.push(' ');
    appendArg(out, args[next]);
  }
}

// The calling thread's reusable record text.
ZEK_OS_THREAD_LOCAL std::string tlsBuffer;
ZEK_OS_THREAD_LOCAL bool tlsBusy = false;

}  // namespace

// Appends to out; what it already holds stays.
void formatTo(std::string& out, char const* fmt, FmtArg const* args, std::size_t n) {
  StringOut o{out};
  formatImpl(o, fmt, args, n);
}

void formatInto(TextOut& out, char const* fmt, FmtArg const* args, std::size_t n) {
  formatImpl(out, fmt, args, n);
}

// The first live buffer on a thread borrows the shared string. One made meanwhile, say by an
// argument's stream operator that logs, gets its own, so the outer text is not overwritten.
FmtBuffer::FmtBuffer() {
  if (!tlsBusy) {
    tlsBusy = true;
    s_ = &tlsBuffer;
    // clear() keeps the capacity, which spares later records the allocation.
    s_->clear();
  } else {
    s_ = &own_;
  }
}

FmtBuffer::~FmtBuffer() {
  // Only the borrower may end the loan; a nested buffer leaves tlsBusy set.
  if (s_ == &tlsBuffer) {
    if (tlsBuffer.capacity() > 65536) std::string().swap(tlsBuffer);  // no hoarding
    tlsBusy = false;
  }
}

bool loggerGateRefresh(LoggerGate& g, logger& log, char const* category) {
  // Read before the switches: if one changes meanwhile, the answer is stored under the older
  // generation and does not pass for current.
  std::uint32_t const gen = reportGeneration.load(std::memory_order_acquire);
  // A category that was never set counts as off.
  bool const on = category ? log.debugOn() && log.logOn(String(category)) : log.traceLogOn();
  debugGateStore(g.gate, gen, loggerGateKey(log, category) | (on ? 1u : 0u), nullptr, nullptr);
  return on;
}

}  // namespace detail
}  // namespace zek
