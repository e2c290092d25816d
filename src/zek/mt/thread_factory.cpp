// zek::ThreadFactory: the process-wide table of ThreadInfo by thread id.
#include "zek/mt/thread_factory.h"

#include <atomic>
#include <new>

#include "zek/log/dumper.h"
#include "zek/os/thread_os.h"
#include "zek/util/singleton_T.h"
#include "zek/util/system.h"

namespace zek {

namespace {

// Bumped whenever a factory entry is removed or the factory is destroyed;
// a thread's cached pointer to its own entry is valid only for the
// generation it was taken in.
std::atomic<unsigned long long> g_factoryGeneration{1};

// The singleton while it exists (null before its first use and after its
// destroy), readable without making it.
std::atomic<ThreadFactory*> g_singleton{nullptr};

struct CachedEntry {
  ThreadFactory* factory = nullptr;
  unsigned long long generation = 0;
  unsigned int id = 0;
  unsigned int pid = 0;  // a fork gives the child's thread a new id
  ThreadInfo* entry = nullptr;
};
ZEK_OS_THREAD_LOCAL CachedEntry t_entry;

void appendDecimal(String& s, unsigned int v, int width) {
  char buf[16];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < width; ++i) s += ' ';
  while (n > 0) s += buf[--n];
}

}  // namespace

ThreadFactory::ThreadFactory() : pid_(os::processId()) {}

ThreadFactory::~ThreadFactory() {
  g_factoryGeneration.fetch_add(1, std::memory_order_acq_rel);
  ThreadFactory* self = this;
  g_singleton.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

ThreadFactory& ThreadFactory::instance() {
  if (ThreadFactory* p = g_singleton.load(std::memory_order_acquire)) return *p;
  if (System::servicesShutDown()) {
    // The services are shut down: lookups still answer, from a table that
    // is not a tracked service and is never destroyed (threads that end
    // after the shut-down, and late static destructors, may use it).
    static ThreadFactory* const late = new ThreadFactory();
    return *late;
  }
  ThreadFactory*& p =
      Singleton_T<ThreadFactory>::instance(__FILE__, __LINE__, "zek::ThreadFactory::instance");
  if (!p) throw std::bad_alloc();
  g_singleton.store(p, std::memory_order_release);
  return *p;
}

ThreadInfo& ThreadFactory::entry(ThreadId id) { return find(id); }

ThreadInfo& ThreadFactory::find(ThreadId id) {
  CachedEntry& c = t_entry;
  unsigned long long const gen = g_factoryGeneration.load(std::memory_order_acquire);
  if (c.entry && c.factory == this && c.generation == gen && c.id == id) return *c.entry;
  ThreadInfo& e = threads_[id];
  if (id == ThreadId::current()) {
    c.factory = this;
    c.generation = gen;
    c.id = id;
    c.pid = os::processId();
    c.entry = &e;
  }
  return e;
}

const ThreadInfo& ThreadFactory::lookupCurrent() {
  CachedEntry& c = t_entry;
  if (c.entry && c.factory == this &&
      c.generation == g_factoryGeneration.load(std::memory_order_acquire) &&
      c.pid == os::processId()) {
    refresh(*c.entry, c.id);
    return *c.entry;
  }
  // A thread's first record (or its first after an entry went) passes
  // here: a thread of the application that logs gets its alternate signal
  // stack, so that an overflow of its stack still writes the records.
  os::ensureAltSignalStack();
  return lookup(ThreadId::current());
}

void ThreadFactory::remove(ThreadId id) {
  g_factoryGeneration.fetch_add(1, std::memory_order_acq_rel);
  threads_.erase(id);
}

void ThreadFactory::refresh(ThreadInfo& e, ThreadId id) {
  unsigned int const pid = os::processId();
  bool const simple = e.thread_ != nullptr;
  if (e.sThreadId_.empty() || pid != pid_.load(std::memory_order_relaxed) ||
      simple != e.textForSimple_) {
    String text;
    text += simple ? '{' : '<';
    appendDecimal(text, pid, 0);
    text += '.';
    appendDecimal(text, id, 4);
    text += simple ? '}' : '>';
    e.sThreadId_.swap(text);
    e.textForSimple_ = simple;
  }
  if (pid_.load(std::memory_order_relaxed) != pid) pid_.store(pid, std::memory_order_relaxed);
  e.updateDateTime();
}

const ThreadInfo& ThreadFactory::lookup(ThreadId id) {
  ThreadInfo& e = find(id);
  refresh(e, id);
  return e;
}

dumper& ThreadFactory::dump(dumper& d) const {
  DumpBlock b(d, "zek::ThreadFactory");
  d.field("threads_", threads_);
  return d;
}

dumper& operator<<(dumper& d, const THREAD_FACTORY&) { return ThreadFactory::instance().dump(d); }

}  // namespace zek
