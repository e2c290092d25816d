// zek/mt/async_thread_manager.h - zek::AsyncThreadManager, a named set of
// running simple threads that work on their own.
//
// An application makes one manager per group of worker threads, starts each
// worker and hands it over with put().  A worker that ends by itself tells
// the manager (onThreadExit, as its owner) and leaves the set.  close() -
// also run by the destructor - refuses later puts, takes every remaining
// worker out of the set, asks all of them to stop (as SimpleThread::stop
// does: the owner is then not told) and waits up to 10 seconds for each
// (so they end side by side, not one after the other), reporting how
// many there were ("N <name> threads still living, try stop them...") and,
// when some would not stop, how many did ("S <name> threads stopped, R
// remaning").  A worker that does not stop in time has its owner link
// cleared, so it never calls back into the manager.
//
// The set is ordered by thread id, so every thread given to put() must have
// been started (an unstarted one makes put() throw ThreadNotStartedException
// once the set is not empty).  put(), onThreadExit() and close() may run on
// different threads: the set's own lock guards every change, and close()
// works on a private copy.
//
// Code: src/zek/mt/threadUtil.cpp.
#ifndef ZEK_MT_ASYNC_THREAD_MANAGER_H
#define ZEK_MT_ASYNC_THREAD_MANAGER_H

#include <atomic>

#include "zek/base/export.h"
#include "zek/mt/handle.h"
#include "zek/mt/mt_set.h"
#include "zek/mt/simple_thread.h"
#include "zek/mt/thread_owner.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

class ZEK_API AsyncThreadManager : public ThreadOwner {
 public:
  explicit AsyncThreadManager(const istr& name);
  // Takes the other's set (under its lock), name and closing flag.
  AsyncThreadManager(const AsyncThreadManager& o);
  AsyncThreadManager& operator=(const AsyncThreadManager& o);
  // Closes the manager.
  virtual ~AsyncThreadManager();

  // Keeps a started thread until it ends or the manager closes; a thread
  // without an owner gets the manager as its owner.  A null handle throws
  // NullHandleException.  After close() the thread is refused with the
  // warning "closing <name> thread manager, not put new thread into it".
  void put(Handle<SimpleThread> thread);
  // The thread ended by itself: forget it.
  void onThreadExit(Thread* thread) override;
  // Stops every thread still kept; see above.
  void close();

  const String& name() const { return name_; }
  bool closing() const { return closing_.load(std::memory_order_acquire); }

  // Block "zek::AsyncThreadManager": name_, threads_, closing_.
  dumper& dump(dumper& d) const;

 private:
  mt::set<Handle<SimpleThread>> threads_;
  String name_;
  std::atomic<bool> closing_;
};

}  // namespace zek

#endif  // ZEK_MT_ASYNC_THREAD_MANAGER_H
