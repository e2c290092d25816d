// The tracer: the per-thread table of traced call stacks and trace entries.
#include <atomic>
#include <cstdint>
#include <new>
#include <ostream>
#include <string>

#include "../base/seam.h"
#include "call_stack_source.h"
#include "traced_stack.h"
#include "zek/log/call_stack.h"
#include "zek/log/current.h"
#include "zek/log/dumper.h"
#include "zek/log/log_call.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
#include "zek/log/tracer.h"
#include "zek/mt/mt_map.h"
#include "zek/mt/thread_id.h"
#include "zek/util/singleton_T.h"
#include "zek/util/system.h"

namespace zek {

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
ThreadId currentThreadKey() { return ThreadId::current(); }

// The logger's writer of the calling thread's stack in framed records
// (traced_stack.h): makes the tracer when there is none.
void writeStack(std::ostream& os, char const* separator) {
  if (tracer* t = tracer::instance()) {
    t->separator(separator);
    t->dump(os);
  }
}
ZEK_SEAM_PROVIDER void installTracedStackWriter() { detail::setTracedStackWriter(&writeStack); }

}  // namespace

// Each thread reaches its own entry through its slot once it has looked it
// up (the inline fast path is in zek/log/tracer.h).  The generation changes
// whenever the table is destroyed, which invalidates every thread's slot at
// once; destroy_current_stack clears the calling thread's own.
namespace detail {

std::atomic<std::uint64_t> g_traceGeneration{1};
ZEK_OS_THREAD_SLOT TraceSlot t_traceSlot = {nullptr, 0};

CallStack& lookupTraceStack() {
  if (System::servicesShutDown()) {
    static thread_local CallStack late;
    return late;
  }                    // no tracer made again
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

namespace {
// The exceptions' source of the calling thread's stack (call_stack_source.h).
CallStack const& stackOfCurrent() { return currentStack(); }
ZEK_SEAM_PROVIDER void installCallStackSource() { detail::setCallStackSource(&stackOfCurrent); }
}  // namespace
}  // namespace zek
