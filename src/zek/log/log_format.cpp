// The formatter of the logging front door and the gates of its debug sites.
#include "zek/log/log_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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
  void repeat(char c, std::size_t k) { s.append(k, c); }
};

// A std::string that has no room yet (the text zek::format returns) gets
// the text through a buffer on the stack, so that it is allocated once, at
// its size, instead of growing through the pieces.
struct StackOut {
  std::string& s;
  std::size_t n = 0;
  char buf[240];
  explicit StackOut(std::string& str) : s(str) {}
  ~StackOut() { s.append(buf, n); }
  StackOut(StackOut const&) = delete;
  StackOut& operator=(StackOut const&) = delete;
  void spill() {
    s.append(buf, n);
    n = 0;
  }
  void append(char const* p, std::size_t k) {
    if (k == 0) return;
    if (k > sizeof buf - n) {
      spill();
      if (k > sizeof buf) return void(s.append(p, k));
    }
    std::memcpy(buf + n, p, k);
    n += k;
  }
  void push(char c) {
    if (n == sizeof buf) spill();
    buf[n++] = c;
  }
  void repeat(char c, std::size_t k) {
    if (k > sizeof buf - n) {
      spill();
      if (k > sizeof buf) return void(s.append(k, c));
    }
    std::memset(buf + n, c, k);
    n += k;
  }
};

template <class Out>
void appendArg(Out& out, FmtArg const& a) {
  char buf[64];
  switch (a.kind) {
    case FmtKind::Signed: {
      auto r = std::to_chars(buf, buf + sizeof buf, a.i);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case FmtKind::Unsigned: {
      auto r = std::to_chars(buf, buf + sizeof buf, a.u);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case FmtKind::Float: {
      auto r = std::to_chars(buf, buf + sizeof buf, a.f);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case FmtKind::Bool:
      if (a.b)
        out.append("true", 4);
      else
        out.append("false", 5);
      break;
    case FmtKind::Char:
      out.push(a.c);
      break;
    case FmtKind::Text:
      out.append(a.text.p, a.text.n);
      break;
    case FmtKind::Pointer: {
      out.append("0x", 2);
      auto r = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<std::uintptr_t>(a.ptr), 16);
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case FmtKind::Stream: {
      std::ostringstream os;
      a.stream.put(os, a.stream.obj);
      std::string const t = os.str();
      out.append(t.data(), t.size());
      break;
    }
  }
}

// --- Fields with options ---------------------------------------------------

// The UTF-8 code points of p[0, n) (the unit of width and of a text's
// precision).
std::size_t codePoints(char const* p, std::size_t n) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) k += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
  return k;
}

// The bytes of p[0, n) that hold its first `keep` code points.
std::size_t cutAt(char const* p, std::size_t n, std::size_t keep) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80 && k++ == keep) return i;
  }
  return n;
}

template <class Out>
void fill(Out& out, FmtOptions const& s, std::size_t k) {
  if (s.fillLen == 1) {
    out.repeat(s.fill[0], k);
  } else {
    for (; k; --k) out.append(s.fill, s.fillLen);
  }
}

// Writes head (sign and prefix) and body in a field of the options' width,
// aligned as the options say or as defAlign; zero padding goes between head
// and body.
template <class Out>
void writeAligned(Out& out, FmtOptions const& s, char defAlign, char const* head, std::size_t hn,
                  char const* body, std::size_t bn, bool zeroOk) {
  std::size_t const width = static_cast<std::size_t>(s.width);
  std::size_t pad = 0;
  if (width > 0) {
    std::size_t const w = hn + codePoints(body, bn);  // heads are ASCII
    pad = width > w ? width - w : 0;
  }
  if (s.zero && !s.align && zeroOk) {
    out.append(head, hn);
    out.repeat('0', pad);
    out.append(body, bn);
    return;
  }
  char const align = s.align ? s.align : defAlign;
  std::size_t const before = align == '>' ? pad : align == '^' ? pad / 2 : 0;
  fill(out, s, before);
  out.append(head, hn);
  out.append(body, bn);
  fill(out, s, pad - before);
}

template <class Out>
void writeText(Out& out, FmtOptions const& s, char const* p, std::size_t n) {
  if (s.precision >= 0) n = cutAt(p, n, static_cast<std::size_t>(s.precision));
  writeAligned(out, s, '<', nullptr, 0, p, n, false);
}

template <class Out>
void writeInteger(Out& out, FmtOptions const& s, bool negative, unsigned long long mag) {
  if (s.type == 'c') {
    char const c = static_cast<char>(negative ? 0 - mag : mag);
    writeAligned(out, s, '<', nullptr, 0, &c, 1, false);
    return;
  }
  char head[4];
  std::size_t hn = 0;
  if (negative)
    head[hn++] = '-';
  else if (s.sign == '+' || s.sign == ' ')
    head[hn++] = s.sign;
  int base = 10;
  switch (s.type) {
    case 'x':
    case 'X':
      base = 16;
      break;
    case 'o':
      base = 8;
      break;
    case 'b':
    case 'B':
      base = 2;
      break;
    default:
      break;
  }
  if (s.alt && base != 10) {
    if (base == 8) {
      if (mag != 0) head[hn++] = '0';
    } else {
      head[hn++] = '0';
      head[hn++] = s.type;
    }
  }
  char body[64];
  auto r = std::to_chars(body, body + sizeof body, mag, base);
  std::size_t const bn = static_cast<std::size_t>(r.ptr - body);
  if (s.type == 'X')
    for (std::size_t i = 0; i < bn; ++i)
      if (body[i] >= 'a') body[i] = static_cast<char>(body[i] - 'a' + 'A');
  writeAligned(out, s, '>', head, hn, body, bn, true);
}

// The decimal point of the alternate form: inserted before the exponent or
// at the end when the digits have none.
std::size_t ensurePoint(char* p, std::size_t n) {
  std::size_t e = 0;
  while (e < n && p[e] != 'e' && p[e] != 'E') {
    if (p[e] == '.') return n;
    ++e;
  }
  std::memmove(p + e + 1, p + e, n - e);
  p[e] = '.';
  return n + 1;
}

// Floating-point numbers with options: std::to_chars in the chosen form
// (locale-independent), then sign, alternate form and case.
template <class Out>
void writeFloat(Out& out, FmtOptions const& s, double v) {
  // The longest: 309 integer digits, the point, kFmtMaxWidth digits, room.
  char body[kFmtMaxWidth + 400];
  char* const end = body + sizeof body - 2;  // room for ensurePoint
  bool const negative = std::signbit(v);
  double const a = std::fabs(v);
  bool const finite = std::isfinite(v);
  char const t = s.type;
  char const lower = t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t;
  int const prec = s.precision;
  std::to_chars_result r{body, std::errc()};
  if (!finite) {
    r.ptr = std::copy_n(std::isnan(v) ? "nan" : "inf", 3, body);
  } else if (lower == 'e') {
    r = std::to_chars(body, end, a, std::chars_format::scientific, prec < 0 ? 6 : prec);
  } else if (lower == 'f') {
    r = std::to_chars(body, end, a, std::chars_format::fixed, prec < 0 ? 6 : prec);
  } else if (lower == 'g' || prec >= 0) {
    int const p = prec < 0 ? 6 : prec == 0 ? 1 : prec;
    if (s.alt) {
      // %#g: the form of %g with its trailing zeros kept.
      r = std::to_chars(body, end, a, std::chars_format::scientific, p - 1);
      char const* e = std::find(body, r.ptr, 'e');
      int x = 0;
      std::from_chars(e + 1 + (e[1] == '+'), r.ptr, x);
      if (p > x && x >= -4) r = std::to_chars(body, end, a, std::chars_format::fixed, p - 1 - x);
    } else {
      r = std::to_chars(body, end, a, std::chars_format::general, p);
    }
  } else {
    r = std::to_chars(body, end, a);
  }
  std::size_t n = static_cast<std::size_t>(r.ptr - body);
  if (s.alt && finite) n = ensurePoint(body, n);
  if (t == 'E' || t == 'F' || t == 'G')
    for (std::size_t i = 0; i < n; ++i)
      if (body[i] >= 'a' && body[i] <= 'z') body[i] = static_cast<char>(body[i] - 'a' + 'A');
  char head[1];
  std::size_t hn = 0;
  if (negative)
    head[hn++] = '-';
  else if (s.sign == '+' || s.sign == ' ')
    head[hn++] = s.sign;
  writeAligned(out, s, '>', head, hn, body, n, finite);
}

template <class Out>
void appendField(Out& out, FmtArg const& a, FmtOptions const& s) {
  bool const asInt = fmtIntegerType(s.type) || s.type == 'c';
  switch (a.kind) {
    case FmtKind::Signed:
      writeInteger(out, s, a.i < 0,
                   a.i < 0 ? 0ULL - static_cast<unsigned long long>(a.i)
                           : static_cast<unsigned long long>(a.i));
      break;
    case FmtKind::Unsigned:
      writeInteger(out, s, false, a.u);
      break;
    case FmtKind::Float:
      writeFloat(out, s, a.f);
      break;
    case FmtKind::Bool:
      if (asInt)
        writeInteger(out, s, false, a.b ? 1 : 0);
      else if (a.b)
        writeText(out, s, "true", 4);
      else
        writeText(out, s, "false", 5);
      break;
    case FmtKind::Char:
      if (asInt && s.type != 'c')
        writeInteger(out, s, a.c < 0,
                     a.c < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(a.c))
                             : static_cast<unsigned long long>(a.c));
      else
        writeText(out, s, &a.c, 1);
      break;
    case FmtKind::Text:
      writeText(out, s, a.text.p, a.text.n);
      break;
    case FmtKind::Pointer: {
      char buf[2 + 2 * sizeof(void*)] = {'0', 'x'};
      auto r =
          std::to_chars(buf + 2, buf + sizeof buf, reinterpret_cast<std::uintptr_t>(a.ptr), 16);
      writeAligned(out, s, '>', nullptr, 0, buf, static_cast<std::size_t>(r.ptr - buf), false);
      break;
    }
    case FmtKind::Stream: {
      std::ostringstream os;
      a.stream.put(os, a.stream.obj);
      std::string const t = os.str();
      writeText(out, s, t.data(), t.size());
      break;
    }
  }
}

// A field other than a plain "{}" at p (just after its '{'); answers where
// the format goes on.  Kept out of line: the loop of plain fields stays
// small.
template <class Out>
[[gnu::noinline]] char const* field(Out& out, char const* p, FmtArg const* args, std::size_t n,
                                    std::size_t& next, std::size_t& taken, int& mode) {
  FmtField f;
  fmtParseFieldInto(p, f);
  if (f.error != FmtError::None) {
    // A field that does not parse: the marker in its place, up to its '}'
    // (past one nested "{...}", as a dynamic width of the fmt library has
    // it); a '{' that no '}' closes stands for itself.  It takes no
    // argument.
    char const* q = p;
    bool nested = false;
    while (*q && *q != '}') {
      if (*q == '{') {
        if (nested) break;
        nested = true;
        while (*q && *q != '}') ++q;
        if (!*q) break;
      }
      ++q;
    }
    if (*q != '}') {
      out.push('{');
      return p;
    }
    out.append("{!invalid}", 10);
    return q + 1;
  }
  int const want = f.index < 0 ? 1 : 2;  // automatic or numbered
  if (mode && mode != want) {
    out.append("{!invalid}", 10);
    return f.end;
  }
  mode = want;
  std::size_t const i = f.index < 0 ? next++ : static_cast<std::size_t>(f.index);
  if (i >= n) {
    out.append("{!missing}", 10);
    return f.end;
  }
  if (i + 1 > taken) taken = i + 1;
  if (!fmtFits(f.opts, args[i].kind)) {
    out.append("{!invalid}", 10);
    return f.end;
  }
  appendField(out, args[i], f.opts);
  return f.end;
}

template <class Out>
void formatImpl(Out& out, char const* fmt, FmtArg const* args, std::size_t n) {
  std::size_t next = 0;   // the next automatic argument
  std::size_t taken = 0;  // arguments up to the last one a field took
  int mode = 0;           // 0: no field yet, 1: automatic, 2: numbered
  char const* p = fmt ? fmt : "";
  while (*p) {
    char const* q = p;
    while (*q && *q != '{' && *q != '}') ++q;
    if (q != p) out.append(p, static_cast<std::size_t>(q - p));
    p = q;
    if (!*p) break;
    if (p[0] == '{' && p[1] == '{') {
      out.push('{');
      p += 2;
    } else if (p[0] == '}' && p[1] == '}') {
      out.push('}');
      p += 2;
    } else if (p[0] == '{' && p[1] == '}' && mode != 2) {
      mode = 1;
      if (next < n) {
        appendArg(out, args[next++]);
        taken = next;
      } else {
        out.append("{}", 2);
      }
      p += 2;
    } else if (p[0] == '{' && fmtFieldStart(p[1])) {
      p = field(out, p + 1, args, n, next, taken, mode);
    } else {
      out.push(*p++);  // a lone brace stands for itself
    }
  }
  for (; taken < n; ++taken) {
    out.push(' ');
    appendArg(out, args[taken]);
  }
}

// The calling thread's reusable record text.
ZEK_OS_THREAD_LOCAL std::string tlsBuffer;
ZEK_OS_THREAD_LOCAL bool tlsBusy = false;

}  // namespace

void formatTo(std::string& out, char const* fmt, FmtArg const* args, std::size_t n) {
  if (out.capacity() - out.size() < 128) {
    StackOut o(out);
    formatImpl(o, fmt, args, n);
  } else {
    StringOut o{out};
    formatImpl(o, fmt, args, n);
  }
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
