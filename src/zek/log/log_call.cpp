// The log-call functions: record layouts and delivery to the logger.
#include "zek/log/log_call.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "../base/seam.h"
#include "log_internal.h"
#include "log_text.h"
#include "thread_labels.h"
#include "traced_stack.h"
#include "zek/log/current.h"
#include "zek/log/log_format.h"
#include "zek/os/thread_os.h"
#include "zek/string/string_ref.h"

namespace zek {
namespace detail {

namespace {
Seam<ThreadLabelsSource> g_labels;
Seam<TracedStackWriter> g_stack;

ThreadLabels noLabels() {
  static String const empty;
  return ThreadLabels{empty, empty, nullptr};
}
}  // namespace

void setThreadLabelsSource(ThreadLabelsSource source) noexcept { g_labels.set(source); }

ThreadLabels currentThreadLabels() {
  ThreadLabelsSource const f = g_labels.get();
  return f ? f() : noLabels();
}

void setTracedStackWriter(TracedStackWriter writer) noexcept { g_stack.set(writer); }

void writeTracedStack(std::ostream& os, char const* separator) {
  if (TracedStackWriter const f = g_stack.get()) f(os, separator);
}

}  // namespace detail

namespace {

// P and N from one lookup of the calling thread's factory entry (which also
// refreshes its date-time text).
void appendPrefixOf(std::string& out, detail::ThreadLabels const& ti) {
  out += ti.dateTime;
  out += ti.id;
}

void appendNameOf(std::string& out, detail::ThreadLabels const& ti) {
  if (ti.name) {
    out += '{';
    out += *ti.name;
    out += '}';
  }
}

}  // namespace

namespace detail {

void appendRecordPrefix(std::string& out) { appendPrefixOf(out, currentThreadLabels()); }

void appendOpeningPrefix(std::string& out) { appendPrefixOf(out, currentThreadLabels()); }

void appendThreadName(std::string& out) { appendNameOf(out, currentThreadLabels()); }

}  // namespace detail

namespace {

char const* safe(char const* p) { return p ? p : ""; }

// The level of a record by its mark ("INFO", "NOTICE", "<WARNING>",
// "<ERROR>", with or without the angle brackets, any case); other marks
// take fallback.
LogLevel levelOfMark(char const* mark, LogLevel fallback) {
  if (!mark) return fallback;
  std::size_t n = std::strlen(mark);
  if (n >= 2 && mark[0] == '<' && mark[n - 1] == '>') ++mark, n -= 2;
  LogLevel l;
  if (logLevelFromName(istr(mark, n), l)) return l;
  return fallback;
}

// The record's description for the sinks.
LogRecord recordOf(LogLevel level, char const* file, unsigned int line, char const* func) {
  LogRecord r;
  r.level = level;
  r.file = file;
  r.line = file ? line : 0;
  r.function = func;
  return r;
}

// The calling thread's reusable record text (initial-exec: no call to reach
// it) and whether a record is being built in it.
ZEK_OS_THREAD_LOCAL std::string tlsRecord;
ZEK_OS_THREAD_LOCAL bool tlsRecordBusy = false;

// The text of one record under construction: the calling thread's reusable
// buffer, or a buffer of its own when a record is built while another one
// is (a callback or the console that logs).
class RecordText {
 public:
  // keep: the thread's buffer is handed over as it is (its size is room
  // for a TextOut, which writes over it), not cleared.
  explicit RecordText(bool keep = false) {
    if (!tlsRecordBusy) {
      tlsRecordBusy = true;
      s_ = &tlsRecord;
      if (!keep) s_->clear();
    } else {
      s_ = &own_;
    }
  }
  ~RecordText() {
    if (s_ != &own_) {
      if (s_->capacity() > 65536) std::string().swap(*s_);  // no hoarding
      tlsRecordBusy = false;
    }
  }
  RecordText(RecordText const&) = delete;
  RecordText& operator=(RecordText const&) = delete;
  std::string& str() { return *s_; }

 private:
  std::string* s_;
  std::string own_;
};

// One 118-character ruled line of fill with left text at the left (followed
// by a blank) and right text at the right (preceded by a blank); the last
// column stays a blank when right is empty.  Appended with its line end.
void appendRuled(std::string& out, char fill, istr left, istr right) {
  char buf[detail::RULE_WIDTH];
  std::memset(buf, ' ', sizeof buf);
  StringRef r(buf, sizeof buf);
  r.fill(static_cast<unsigned char>(fill), detail::RULE_WIDTH - 1);
  if (!left.empty()) r.left(left);
  if (!right.empty()) r.right(right);
  out.append(buf, sizeof buf);
  out += '\n';
}

void appendRuledMark(std::string& out, char mark, unsigned long n) {
  char buf[detail::RULE_WIDTH];
  std::memset(buf, ' ', sizeof buf);
  StringRef r(buf, sizeof buf);
  if (n) r.right(mark, n);
  out.append(buf, sizeof buf);
  out += '\n';
}

// The site of a framed report: the position and the calling thread's stack.
void appendSite(std::string& out, char const* file, unsigned int line, char const* func) {
  std::ostringstream os;
  Current here(file, line, func);
  here.prefix("\n        AT: ");
  os << here << "\nCALL STACK: ";
  detail::writeTracedStack(os, "\n            ");
  out += os.str();
}

void framed(logger& log, char const* head, char const* title, std::string const& text,
            char const* foot, char const* tail, LogRecord rec = LogRecord()) {
  std::string s;
  s.reserve(text.size() + 6 * (detail::RULE_WIDTH + 1) + 4);
  if (head) {
    detail::ThreadLabels const ti = detail::currentThreadLabels();
    std::string r;
    appendPrefixOf(r, ti);
    r += '[';
    log.appendId(r);
    r += ']';
    if (title && *title) {
      r += '[';
      r += title;
      r += ']';
    }
    appendNameOf(r, ti);
    s += '\n';
    appendRuled(s, '-', istr(head), istr(r));
  }
  if (title && *title) {
    appendRuled(s, ' ', istr(), istr(title));
    appendRuledMark(s, '=', std::strlen(title));
  }
  s += text;
  s += '\n';
  if (foot && *foot) {
    appendRuledMark(s, '_', std::strlen(foot));
    appendRuled(s, ' ', istr(), istr(foot));
  }
  if (tail) appendRuled(s, '-', istr(), istr(tail));
  s += '\n';
  rec.text = istr(s);
  log.writeAndPrint(rec);
  log.flush();
}

void siteReport(logger& log, char const* title, char const* lead, char const* msg, char const* file,
                unsigned int line, char const* func, char const* after1, char const* after2,
                LogLevel level = LogLevel::error) {
  std::string text(lead);
  text += safe(msg);
  appendSite(text, file, line, func);
  if (after1) text += after1;
  if (after2) text += after2;
  framed(log, "", title, text, "", "", recordOf(level, file, line, func));
}

void assertReport(logger& log, char const* title, char const* cond, char const* file,
                  unsigned int line, char const* func, char const* willDo) {
  if (willDo && *willDo)
    siteReport(log, title, " CONDITION: ", cond, file, line, func, "\n   WILL DO: ", willDo);
  else
    siteReport(log, title, " CONDITION: ", cond, file, line, func, nullptr, nullptr);
}

}  // namespace

namespace {

char* put(char* d, char const* p, std::size_t n) {
  std::memcpy(d, p, n);
  return d + n;
}

// P I [mark] N [func] " " of a debug record (P and N the pieces of
// appendPrefixOf and appendNameOf), sized first and copied in one
// pass (the thread name, of simple threads only, is written on its own).
void putDebugHead(detail::TextOut& o, logger& log, detail::ThreadLabels const& ti, char const* func,
                  char const* mark) {
  istr const id = log.idView();
  char const* const m = safe(mark);
  char const* const f = safe(func);
  std::size_t const mn = std::strlen(m);
  std::size_t const fn = std::strlen(f);
  std::size_t const dn = ti.dateTime.size();
  std::size_t const tn = ti.id.size();
  std::size_t const total = dn + tn + id.size() + mn + 4;
  char* d = o.room(total + fn + 3);
  d = put(d, ti.dateTime.data(), dn);
  d = put(d, ti.id.data(), tn);
  *d++ = '[';
  d = put(d, id.data(), id.size());
  *d++ = ']';
  *d++ = '[';
  d = put(d, m, mn);
  *d++ = ']';
  o.advance(total);
  if (ti.name) {
    String const& name = *ti.name;
    o.push('{');
    o.append(name.data(), name.size());
    o.push('}');
    d = o.room(fn + 3);
  }
  *d++ = '[';
  d = put(d, f, fn);
  *d++ = ']';
  *d = ' ';
  o.advance(fn + 3);
}

}  // namespace

void writeDebugLog(logger& log, char const* file, unsigned int line, char const* func,
                   char const* msg, char const* mark) {
  std::size_t const msgLen = msg ? std::strlen(msg) : 0;
  detail::ThreadLabels const ti = detail::currentThreadLabels();
  RecordText text(true);
  detail::TextOut o(text.str());
  putDebugHead(o, log, ti, func, mark);
  o.append(safe(msg), msgLen);
  o.push('\n');
  LogRecord r = recordOf(LogLevel::debug, file, line, func);
  r.text = istr(o.data(), o.size());
  log.writeOrPrint(r);
}

namespace detail {

void writeDebugLogFormatted(logger& log, char const* func, char const* mark, char const* fmt,
                            FmtArg const* args, std::size_t n) {
  detail::ThreadLabels const ti = detail::currentThreadLabels();
  RecordText text(true);
  TextOut o(text.str());
  putDebugHead(o, log, ti, func, mark);
  std::size_t const head = o.size();
  formatInto(o, fmt, args, n);
  // The message ends at its first NUL, as a C string handed to
  // writeDebugLog does.
  if (void const* z = std::memchr(o.data() + head, '\0', o.size() - head))
    o.cut(static_cast<std::size_t>(static_cast<char const*>(z) - o.data()));
  o.push('\n');
  LogRecord r = recordOf(LogLevel::debug, nullptr, 0, func);
  r.text = istr(o.data(), o.size());
  log.writeOrPrint(r);
}

}  // namespace detail

void writeInfoLog(logger& log, char const* file, unsigned int line, char const* func,
                  char const* msg, char const* mark) {
  LogLevel const level = levelOfMark(mark, LogLevel::info);
  if (!log.levelOn(level)) return;
  detail::ThreadLabels const ti = detail::currentThreadLabels();
  RecordText text;
  std::string& s = text.str();
  appendPrefixOf(s, ti);
  s += '[';
  log.appendId(s);
  s += ']';
  if (mark && *mark) {
    s += '[';
    s += mark;
    s += ']';
  }
  appendNameOf(s, ti);
  s += ' ';
  if (msg) s += msg;
  s += '\n';
  LogRecord r = recordOf(level, file, line, func);
  r.text = istr(s);
  log.writeAndPrint(r);
  log.flush();
}

void writeDataLog(logger& log, char const*, unsigned int, char const*, char const* msg) {
  RecordText text;
  std::string& s = text.str();
  s += safe(msg);
  s += '\n';
  log.writeAndPrint(istr(s));
}

void writeEntryLog(logger& log, char const* a, char const* b, char const* c, char fill) {
  std::string s(safe(a));
  s += ' ';
  s += safe(b);
  std::size_t const cn = std::strlen(safe(c));
  std::string out;
  if (s.size() + cn < detail::RULE_WIDTH) {
    appendRuled(out, fill, istr(s), istr(safe(c), cn));
  } else {
    out = s;
    if (cn) {
      out += ' ';
      out += c;
    }
    out += '\n';
  }
  log.writeAndPrint(istr(out));
}

void writeLog(logger& log, char const* head, char const* title, char const* text, char const* foot,
              char const* tail) {
  framed(log, head, title, std::string(safe(text)), foot, tail);
}

void writeErrorLog(logger& log, char const* file, unsigned int line, char const* func,
                   char const* msg, char const* mark) {
  LogLevel const level = levelOfMark(mark, LogLevel::error);
  if (!log.levelOn(level)) return;
  siteReport(log, safe(mark), "     CAUSE: ", msg, file, line, func, nullptr, nullptr, level);
}

void writeExcptLog(logger& log, char const* file, unsigned int line, char const* func,
                   char const* what) {
  siteReport(log, "EXCEPTION", "     CAUSE: ", "Catch a exception.", file, line, func, "\n\n",
             safe(what));
}

void exceptionThrown(logger& log, char const* file, unsigned int line, char const* func,
                     char const* msg) {
  siteReport(log, "THROWING", "     CAUSE: ", msg, file, line, func, nullptr, nullptr);
}

void assertFailure(logger& log, char const* cond, char const* file, unsigned int line,
                   char const* func, char const* willDo) {
  assertReport(log, "ASSERT FAILURE", cond, file, line, func, willDo);
}

void ensureFailure(logger& log, char const* cond, char const* file, unsigned int line,
                   char const* func, char const* willDo) {
  assertReport(log, "ENSURE FAILURE", cond, file, line, func, willDo);
}

}  // namespace zek
