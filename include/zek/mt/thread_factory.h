// zek/mt/thread_factory.h - zek::ThreadFactory, the process-wide table of
// ThreadInfo by thread id, and the THREAD_FACTORY dump tag.
//
// A Singleton_T made on first use - at the latest by the constructor of the
// first SimpleThread, so that it exists before any simple thread runs -
// and destroyed by SimpleThread::destroyThreadFactory().  Once
// System::shutdownServices() has begun, a lookup without a factory uses a
// table of the process that is never destroyed and not tracked.  Simple threads register in it
// while they run (their entry's thread_ is set); any other thread gets an entry on its first
// lookup, which stays.  The map is locked only for element access and removal; an entry is changed
// only by lookups, which run on the entry's own thread.
//
// lookup(id) is the call behind every log record's prefix: it answers the
// entry with its thread-id text checked (rebuilt after a fork or when the
// entry changed between simple and other thread) and its date-time refreshed.
// For the calling thread's own id it skips the map (a per-thread pointer to
// the entry, dropped whenever any entry is removed or the factory is
// destroyed), so it costs a clock read and a few compares.
//
//   dumper << zek::THREAD_FACTORY()   dumps the factory.
#ifndef ZEK_MT_THREAD_FACTORY_H
#define ZEK_MT_THREAD_FACTORY_H

#include <atomic>

#include "zek/base/export.h"
#include "zek/mt/mt_map.h"
#include "zek/mt/thread_id.h"
#include "zek/mt/thread_info.h"

namespace zek {

class dumper;

class ZEK_API ThreadFactory {
 public:
  ThreadFactory();
  ~ThreadFactory();
  ThreadFactory(const ThreadFactory&) = delete;
  ThreadFactory& operator=(const ThreadFactory&) = delete;

  // The singleton (made at this file's site, "zek::ThreadFactory::instance").
  static ThreadFactory& instance();

  // The entry for id, created empty when absent (not refreshed).
  ThreadInfo& entry(ThreadId id);
  // Removes the entry for id.
  void remove(ThreadId id);
  // The refreshed entry for id (see above).
  const ThreadInfo& lookup(ThreadId id);
  // The refreshed entry of the calling thread.
  const ThreadInfo& lookupCurrent();

  // The process id read when the factory was made (updated by lookups).
  unsigned int processId() const { return pid_.load(std::memory_order_relaxed); }

  // Block "zek::ThreadFactory" with the field "threads_".
  dumper& dump(dumper& d) const;

 private:
  ThreadInfo& find(ThreadId id);
  void refresh(ThreadInfo& e, ThreadId id);

  mt::map<ThreadId, ThreadInfo> threads_;
  std::atomic<unsigned int> pid_;
};

// Writing it to a dumper dumps the thread factory.
struct ZEK_API THREAD_FACTORY {};
ZEK_API dumper& operator<<(dumper& d, const THREAD_FACTORY&);

}  // namespace zek

#endif  // ZEK_MT_THREAD_FACTORY_H
