// Source positions, call stacks, the per-thread table of traced call
// stacks and trace entries.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>

#include "zek/log/call_stack.h"
#include "zek/log/current.h"
#include "zek/log/dumper.h"
#include "zek/log/log_call.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
#include "zek/log/tracer.h"
#include "zek/util/system.h"
#include "zek/mt/mt_map.h"
#include "zek/mt/thread_control.h"
#include "zek/mt/thread_id.h"
#include "zek/string/string_ref.h"
#include "zek/util/singleton_T.h"

namespace zek {

// ---------------------------------------------------------------------------
// Current

namespace {

// Unsigned byte-wise comparison of two C strings; null orders first.
int compareText(char const* a, char const* b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return std::strcmp(a, b);  // strcmp compares as unsigned char
}

// Width of the ruled lines of the reports.
constexpr std::size_t kLineWidth = 118;

}  // namespace

bool Current::operator<(Current const& o) const {
  int c = compareText(file_, o.file_);
  if (c != 0) return c < 0;
  if (line_ != o.line_) return line_ < o.line_;
  return compareText(func_, o.func_) < 0;
}

char const* Current::baseName(char const* path) {
  if (!path) return "";
  char const* name = path;
  for (char const* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

std::ostream& operator<<(std::ostream& os, Current const& c) {
  std::string s(c.func() ? c.func() : "");
  if (c.file()) {
    s += '(';
    s += Current::baseName(c.file());
    s += ':';
    s += std::to_string(c.line());
    s += ')';
  }
  istr const prefix = c.prefix();
  if (prefix.empty()) return os << s;
  std::size_t const room = prefix.size() < 119 ? 119 - prefix.size() : 0;
  os.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
  if (s.size() <= room) return os << s;
  os.write(s.data(), static_cast<std::streamsize>(room));
  os << '\n';
  // The rest, right-aligned on a line of blanks and preceded by a blank; a
  // rest longer than the line keeps its last 117 characters.
  char line[kLineWidth];
  StringRef ref(line, kLineWidth);
  ref.fill(' ', kLineWidth);
  ref.right(istr(s.data() + room, s.size() - room));
  return os.write(line, static_cast<std::streamsize>(kLineWidth));
}

// ---------------------------------------------------------------------------
// CallStack

std::ostream& operator<<(std::ostream& os, CallStack const& s) {
  CallStack::container_type const& st = s.container();
  std::string const separator(s.separator());
  bool innermost = true;
  for (auto it = st.rbegin(); it != st.rend(); ++it) {
    if (innermost) {
      it->prefix(nullptr);
      innermost = false;
    } else {
      it->prefix(separator.c_str());
    }
    os << *it;
  }
  return os;
}

// ---------------------------------------------------------------------------
// Dump forms

dumper& Current::dump(dumper& d) const {
  DumpBlock block(d, "zek::Current");
  d.field("_v.file()", file_);
  d.field("_v.line()", line_);
  d.field("_v.func()", func_);
  d.field("_v.prefix()", prefix_);
  return d;
}

dumper& operator<<(dumper& d, Current const& c) { return c.dump(d); }

dumper& CallStack::dump(dumper& d) const {
  DumpBlock block(d, "zek::CallStack");
  d.field("_v.container()", container_);
  d.field("_v.separator()", separator_);
  return d;
}

dumper& operator<<(dumper& d, CallStack const& s) { return s.dump(d); }

// ---------------------------------------------------------------------------
// The table of stacks

namespace {

// The table of stacks by thread, "zek::g__tssCallStack".
typedef mt::map<ThreadId, CallStack> StackTable;

}  // namespace

// Its release is reported under the name the table has always had.
template <>
char const* detail::siteNameOf<StackTable, detail::SingletonDestroyTag>(char const*, char const*) {
  return "zek::Singleton_T<class zek::mt::map<struct zek::ThreadId,class zek::CallStack> "
         ">::destroy";
}

namespace {

StackTable& tableInstance() {
  StackTable* t = Singleton_T<StackTable>::instance(__FILE__, __LINE__, "zek::g__tssCallStack");
  if (!t) throw std::bad_alloc();
  return *t;
}

// ThreadControl::current().id(), without making a control.
ThreadId currentThreadKey() { return ThreadControl::currentId(); }

}  // namespace

// Each thread reaches its own entry through its slot once it has looked it
// up (the inline fast path is in zek/log/tracer.h).  The generation changes
// whenever the table is destroyed, which invalidates every thread's slot at
// once; destroy_current_stack clears the calling thread's own.
namespace detail {

std::atomic<std::uint64_t> g_traceGeneration{1};
ZEK_OS_THREAD_SLOT TraceSlot t_traceSlot = {nullptr, 0};

CallStack& lookupTraceStack() {
  if (System::servicesShutDown()) { static thread_local CallStack late; return late; }  // no tracer made again
  tracer::instance();  // makes sure the tracer and its table exist
  std::uint64_t const gen = g_traceGeneration.load(std::memory_order_acquire);
  // The node stays where it is while other threads add or remove entries.
  CallStack* s = &tableInstance()[currentThreadKey()];
  // A thread's first lookup that finds an entry finds one left by an ended
  // thread whose id the system has handed out again (a std::thread that never
  // called destroy_current_stack); its positions are not this thread's.
  if (t_traceSlot.generation == 0) s->container().clear();
  t_traceSlot.stack = s;
  t_traceSlot.generation = gen;
  return *s;
}

}  // namespace detail

namespace {

inline CallStack& currentStack() { return detail::currentTraceStack(); }

}  // namespace

// ---------------------------------------------------------------------------
// tracer

tracer*& tracer::instance() {
  return Singleton_T<tracer>::instance(__FILE__, __LINE__, "zek::tracer::instance");
}

void tracer::destroy() { Singleton_T<tracer>::destroy(); }

tracer::tracer() { tableInstance(); }

tracer::~tracer() {
  detail::g_traceGeneration.fetch_add(1, std::memory_order_acq_rel);
  Singleton_T<StackTable>::destroy();
}

CallStack& tracer::callStack() { return currentStack(); }
CallStack const& tracer::callStack() const { return currentStack(); }

tracer const& tracer::separator(char const* s) const {
  currentStack().separator(s);
  return *this;
}

istr tracer::separator() const { return currentStack().separator(); }

void tracer::push(char const* file, unsigned int line, char const* func) {
  currentStack().container().emplace(file, line, func);
}

void tracer::pop() {
  CallStack::container_type& c = currentStack().container();
  if (!c.empty()) c.pop();
}

void tracer::destroy_current_stack() {
  detail::t_traceSlot.stack = nullptr;
  tableInstance().erase(currentThreadKey());
}

std::ostream& tracer::dump(std::ostream& os) const { return os << currentStack(); }

dumper& tracer::dump(dumper& d) const {
  DumpBlock block(d, "zek::tracer");
  d.field("callStack()", currentStack());
  return d;
}

void printTraceStack(std::ostream& os) {
  tracer::instance();
  os << currentStack();
}

// ---------------------------------------------------------------------------
// TraceEntry

TraceEntry::TraceEntry(TraceEntry const& o)
    : log_(o.log_), type_(o.type_), info_(o.info_), pushed_(false) {}

void TraceEntry::indentString(std::string& s, unsigned long depth, char c) {
  s.append(4 * depth, c);
}

void TraceEntry::writeLog(bool entry, char const* func, char fill, unsigned long depth) {
  if (!(type_ & (entry ? logEntry : logExit)) || !log_->traceOn()) return;
  std::string a;
  detail::appendRecordPrefix(a);
  a += '[';
  a += log_->id();
  a += ']';
  std::string b("TRACE");
  b += entry ? ' ' : '~';
  b += ' ';
  std::size_t const indentAt = b.size();
  indentString(b, depth, fill);
  if (b.size() != indentAt) b += ' ';
  if (func) b += func;
  b += '(';
  if (!info_.empty()) {
    b += ' ';
    b += info_;
    b += ' ';
  }
  b += ')';
  writeEntryLog(*log_, a.c_str(), b.c_str(), "", fill);
}

namespace detail {

CallStack const& currentCallStack() { return currentStack(); }

}  // namespace detail
}  // namespace zek
