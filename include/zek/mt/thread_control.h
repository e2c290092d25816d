// zek/mt/thread_control.h - zek::ThreadControl, a copyable name for one
// running thread, and the sleep helpers.
//
// A ThreadControl holds a Handle<HandleWrapper> (the operating-system handle,
// shared by every copy) and the thread's id, both under its own lock, so one
// thread may copy a control while another copies or assigns it.
//
//   ThreadControl()         the calling thread: a wrapper (tracked creation)
//                           around the pseudo handle that stands for the
//                           calling thread, close flag false.
//   join()                  waits without limit for the thread to end; a
//                           second join returns at once.  Joining the calling
//                           thread itself fails with ThreadSyscallException
//                           (EDEADLK) instead of hanging.
//   isAlive()               true while the thread's routine has not returned;
//                           never throws for a failed query (false).
//
// current() makes a control (one allocation); currentId() answers the
// calling thread's id without one.  sleep() and zek::sleep() suspend for
// whole milliseconds; yield() gives up the rest of the time slice.
#ifndef ZEK_MT_THREAD_CONTROL_H
#define ZEK_MT_THREAD_CONTROL_H

#include "zek/base/export.h"
#include "zek/mt/handle.h"
#include "zek/mt/mutex.h"
#include "zek/mt/thread_id.h"

namespace zek {

class Time;

class ZEK_API ThreadControl {
 public:
  ThreadControl();
  ThreadControl(const Handle<HandleWrapper>& handle, ThreadId id);
  ThreadControl(const ThreadControl& o);
  ThreadControl& operator=(const ThreadControl& o);
  ~ThreadControl();

  // Waits until the thread has ended.  Throws NullHandleException for a null
  // handle, ThreadSyscallException ("zek::ThreadControl::join") when the wait
  // fails.
  void join();
  // True exactly while the thread runs.  Throws NullHandleException for a
  // null handle.
  bool isAlive() const;
  // Does nothing: the handle is released with the last control.
  void detach();

  ThreadId id() const;

  bool operator==(const ThreadControl& o) const;
  bool operator!=(const ThreadControl& o) const { return !(*this == o); }
  bool operator<(const ThreadControl& o) const;

  // A control for the calling thread.
  static ThreadControl current();
  // The calling thread's id (no allocation, no lock).
  static ThreadId currentId() { return ThreadId::current(); }
  // Suspends the caller for the time's whole milliseconds (nothing when
  // negative).
  static void sleep(const Time& t);
  // Gives up the rest of the time slice.
  static void yield();

 private:
  Mutex mutex_;
  Handle<HandleWrapper> handle_ ZEK_GUARDED_BY(mutex_);
  ThreadId id_ ZEK_GUARDED_BY(mutex_);
};

// Suspends the calling thread for the given milliseconds.
ZEK_API void sleep(unsigned long milliseconds);

}  // namespace zek

#endif  // ZEK_MT_THREAD_CONTROL_H
