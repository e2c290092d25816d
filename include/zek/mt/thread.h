// zek/mt/thread.h - zek::Thread, an abstract reference-counted object whose
// run() executes on a thread of its own.
//
// States: not started (id 0) until start() succeeds, then started for the
// rest of its life; a second start() throws ThreadStartedException.  The
// object is held by Handle<Thread>s; the running thread holds one for the
// whole of run(), so the creator may drop its handle at once after start().
//
// The start routine ("startHook") seeds the C library's random generator
// with the low 32 bits of Time::now() in microseconds, calls run(), and
// writes a zek::Exception that escapes run() as one error record
// "zek::Thread::run_i(): uncaught exception: " + the exception's report;
// other exception types are not caught.  The thread then ends with code 0.
//
// Members that read or change the handle, the id or the started flag do so
// under the object's lock.  Comparisons read the other thread's id first and
// then take this one's lock (never both locks at once); they throw
// ThreadNotStartedException when either thread is not started.
#ifndef ZEK_MT_THREAD_H
#define ZEK_MT_THREAD_H

#include "zek/mt/handle.h"
#include "zek/mt/mutex.h"
#include "zek/mt/shared.h"
#include "zek/mt/thread_control.h"
#include "zek/mt/thread_id.h"

namespace zek {

namespace detail {
struct ThreadStart;
}  // namespace detail

class Thread : public Shared {
 public:
  Thread();
  ~Thread() override;

  // Starts run() on a new thread with the given stack size (0: the system
  // default).  Throws ThreadStartedException when already started,
  // ThreadSyscallException when the thread cannot be created.
  ThreadControl start(unsigned int stackSize = 0);
  // A control for the running thread; ThreadNotStartedException when not
  // started.
  ThreadControl getThreadControl() const;
  // The thread's id; ThreadNotStartedException when not started.
  ThreadId id() const;
  bool started() const;

  bool operator==(const Thread& o) const;
  bool operator!=(const Thread& o) const { return !(*this == o); }
  bool operator<(const Thread& o) const;

  // The thread's body.
  virtual void run() = 0;

 private:
  friend struct detail::ThreadStart;
  // What the start routine calls: run() here; SimpleThread registers the
  // thread in the thread factory around it.
  virtual void run_i();

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool started_ ZEK_GUARDED_BY(mutex_);
  Mutex mutex_;
  Handle<HandleWrapper> handle_ ZEK_GUARDED_BY(mutex_);
  ThreadId id_ ZEK_GUARDED_BY(mutex_);
};

}  // namespace zek

#endif  // ZEK_MT_THREAD_H
