// The formatter of the logging front door and the gates of its debug sites.
#include "zek/log/log_format.h"

#include <charconv>
#include <cstring>
#include <sstream>

#include "zek/os/thread_os.h"

namespace zek {
namespace detail {

namespace {

void appendArg(std::string& out, FmtArg const& a) {
  char buf[64];
  switch (a.kind) {
    case FmtArg::Signed: {
      auto r = std::to_chars(buf, buf + sizeof buf, a.i);
      out.append(buf, r.ptr);
      break;
    }
    case FmtArg::Unsigned: {
      auto r = std::to_chars(buf, buf + sizeof buf, a.u);
      out.append(buf, r.ptr);
      break;
    }
    case FmtArg::Float: {
      auto r = std::to_chars(buf, buf + sizeof buf, a.f);
      out.append(buf, r.ptr);
      break;
    }
    case FmtArg::Bool:
      out += a.b ? "true" : "false";
      break;
    case FmtArg::Char:
      out += a.c;
      break;
    case FmtArg::Text:
      out.append(a.text.p, a.text.n);
      break;
    case FmtArg::Pointer: {
      out += "0x";
      auto r = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<std::uintptr_t>(a.ptr), 16);
      out.append(buf, r.ptr);
      break;
    }
    case FmtArg::Stream: {
      std::ostringstream os;
      a.stream.put(os, a.stream.obj);
      out += os.str();
      break;
    }
  }
}

// The calling thread's reusable record text.
ZEK_OS_THREAD_LOCAL std::string tlsBuffer;
ZEK_OS_THREAD_LOCAL bool tlsBusy = false;

}  // namespace

void formatTo(std::string& out, char const* fmt, FmtArg const* args, std::size_t n) {
  std::size_t next = 0;
  char const* p = fmt ? fmt : "";
  while (*p) {
    char const* q = p;
    while (*q && *q != '{' && *q != '}') ++q;
    out.append(p, q);
    p = q;
    if (!*p) break;
    if (p[0] == '{' && p[1] == '{') {
      out += '{';
      p += 2;
    } else if (p[0] == '}' && p[1] == '}') {
      out += '}';
      p += 2;
    } else if (p[0] == '{' && p[1] == '}') {
      if (next < n)
        appendArg(out, args[next++]);
      else
        out += "{}";
      p += 2;
    } else {
      out += *p++;  // a lone brace stands for itself
    }
  }
  for (; next < n; ++next) {
    out += ' ';
    appendArg(out, args[next]);
  }
}

FmtBuffer::FmtBuffer() {
  if (!tlsBusy) {
    tlsBusy = true;
    s_ = &tlsBuffer;
    s_->clear();
  } else {
    s_ = &own_;
  }
}

FmtBuffer::~FmtBuffer() {
  if (s_ == &tlsBuffer) {
    if (tlsBuffer.capacity() > 65536) std::string().swap(tlsBuffer);  // no hoarding
    tlsBusy = false;
  }
}

bool loggerGateRefresh(LoggerGate& g, logger& log, char const* category) {
  std::uint32_t const gen = reportGeneration.load(std::memory_order_acquire);
  bool const on = category ? log.debugOn() && log.logOn(String(category)) : log.traceLogOn();
  debugGateStore(g.gate, gen, loggerGateKey(log, category) | (on ? 1u : 0u), nullptr, nullptr);
  return on;
}

}  // namespace detail
}  // namespace zek
