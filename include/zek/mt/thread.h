// zek/mt/thread.h - zek::Thread, an abstract reference-counted object whose
// run() executes on a thread of its own.
//
// States: not started (id 0) until start() succeeds, then started for the
// rest of its life; a second start() throws ThreadStartedException.  The
// object is held by Handle<Thread>s; the running thread holds one for the
// whole of run(), so the creator may drop its handle at once after start().
//
// The start routine ("startHook") seeds the C library's random generator
// with the low 32 bits of Time::now() in microseconds, calls run() - or the
// entry a library thread class gave to the constructor (SimpleThread's
// registration in the thread factory around run()) - and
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

#include "zek/base/export.h"
#include "zek/mt/handle.h"
#include "zek/mt/mutex.h"
#include "zek/mt/shared.h"
#include "zek/mt/thread_control.h"
#include "zek/mt/thread_id.h"

namespace zek {

namespace detail {
struct ThreadStart;
}  // namespace detail

class ZEK_API Thread : public Shared {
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

 protected:
  // What the start routine calls instead of run(), with the thread object;
  // it must call run() itself.  A function given to the constructor, not a
  // virtual: no member a subclass declares (a run_i() of its own, say) can
  // replace the library's entry by accident.
  typedef void (*Entry)(Thread& thread);
  explicit Thread(Entry entry);

 private:
  friend struct detail::ThreadStart;

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool started_ ZEK_GUARDED_BY(mutex_);
  Mutex mutex_;
  Handle<HandleWrapper> handle_ ZEK_GUARDED_BY(mutex_);
  ThreadId id_ ZEK_GUARDED_BY(mutex_);
  Entry entry_;  // null: run(); set once by the constructor
};

}  // namespace zek

#endif  // ZEK_MT_THREAD_H
