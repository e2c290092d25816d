// zek/mt/simple_thread.h - zek::SimpleThread, the thread class applications
// and the library's services derive from.
//
// run() turns Thread::run into a fixed lifecycle of virtual hooks:
//
//   onBirth()                       false: "thread begin failure, won't enter
//                                   run loop.", no loop, no onDeath
//   while living():
//     onWait()                      false: test living again
//     living() still true: onWork() (default: onLoop(); false ends the loop)
//   onDeath()
//
// Around it (run_i, on the new thread): the factory entry for the thread's id
// is set to this thread, the thread-id text ("{pid.  tid}") is appended to
// the full name, "thread begin." and "thread end." are logged, the owner is
// told (onThreadExit, under the thread's lock) unless the thread was stopped
// actively or detached, and the factory entry is removed.
//
// Stopping: livingEnd() (any thread) ends the loop and wakes a thread blocked
// in wait(); stop() also marks the thread actively stopping (the owner is
// then not told), calls onStop() and joins; stop(Time) waits at most the time
// (at least 10 ms) and answers false, clearing the owner link and logging
// "thread <fullname> not stopped in N seconds.", when the thread would not
// end.  A thread never joins itself: stop() from its own hook returns.
//
// wait()/notify() use the thread's monitor.  A wait() made after livingEnd()
// returns at once, so a notify that raced with the loop test is not lost.
//
// Objects are held by Handle<SimpleThread>; the running thread holds one for
// the whole of run().  The owner pointer is read and written under the
// thread's lock; living and activeStopping are flags shared between the
// stopping and the running thread.
#ifndef ZEK_MT_SIMPLE_THREAD_H
#define ZEK_MT_SIMPLE_THREAD_H

#include <atomic>

#include "zek/base/export.h"
#include "zek/base/time.h"
#include "zek/mt/monitor.h"
#include "zek/mt/mutex.h"
#include "zek/mt/rec_mutex.h"
#include "zek/mt/thread.h"
#include "zek/mt/thread_info.h"
#include "zek/mt/thread_owner.h"
#include "zek/string/string.h"

namespace zek {

class AsyncThreadManager;
class dumper;

class ZEK_API SimpleThread : public Thread {
 public:
  // name is normalised (every run of '.' and ':' becomes one '.').  Makes
  // the thread factory when it does not exist yet.
  SimpleThread(ThreadOwner* owner, const char* name);
  // Does not stop the thread.
  ~SimpleThread() override;

  const String& name() const { return name_; }
  // The name, followed by the thread-id text once the thread runs.  Set by
  // the running thread at its start; read it from other threads after that.
  const String& fullname() const { return fullname_; }
  bool living() const { return living_.load(std::memory_order_acquire); }
  bool activeStopping() const { return activeStopping_.load(std::memory_order_acquire); }

  ThreadOwner* owner() const;
  void owner(ThreadOwner* o);
  // No owner any more: the end of the thread is told to nobody.
  void detach() { owner(nullptr); }

  // true throws zek::Exception ("living(bool) parameter could not be true,
  // use livingEnd() instead of living(false)"); false is livingEnd().
  void living(bool b);
  // Ends the run loop, from any thread, and wakes the thread in wait().
  void livingEnd();

  // Stops the thread from another thread and waits for it.
  void stop();
  // As stop(), waiting at most timeout (raised to 10 ms); false when the
  // thread did not end in time.
  bool stop(Time timeout);

  // The monitor's wait (until notify or livingEnd), timed wait (false on
  // time-out) and notify.
  void wait() const;
  bool wait(const Time& timeout) const;
  void notify();

  // The factory entry for this thread's id, refreshed (call it on this
  // thread).  ThreadNotStartedException when not started.
  const ThreadInfo& info() const;
  // The refreshed factory entry of the calling thread, whatever it is.
  static const ThreadInfo& current();
  const String& threadIdString() const;
  Time currDateTime();
  const String& currDateTimeString() const;

  static void destroyThreadFactory();

  // Block "zek::SimpleThread": refcount, id(), started(), activeStopping(),
  // living(), name(), fullname().  id() throws for a thread never started.
  virtual dumper& dump(dumper& d) const;

 protected:
  // Waits for the thread; returns at once on the thread itself.
  void join();
  // Waits at most timeout; see stop(Time).
  bool join(Time timeout);

  // The lifecycle; overridable.
  void run() override;
  virtual bool onBirth();
  virtual bool onWait();
  virtual void onWork();
  virtual bool onLoop();
  virtual void onDeath();
  virtual void onStop();

 private:
  // The thread's entry (Thread::Entry): run_i() on the thread object.
  static void entry(Thread& thread);
  // The entry's body: registration in the factory around run().  Not
  // virtual: a subclass's own run_i() is its own business.
  void run_i();

  friend class AsyncThreadManager;  // stops its threads side by side (onStop_i, join)

  bool onBirth_i();
  bool onWait_i();
  void onWork_i();
  void onDeath_i();
  void onStop_i();
  void on_thread_exit();
  String fullnameCopy() const;

  Mutex mutex_;  // guards owner_ and fullname_ changes
  ThreadOwner* owner_ ZEK_GUARDED_BY(mutex_);
  Monitor<RecMutex> monitor_;
  String name_;
  String fullname_ ZEK_GUARDED_BY(mutex_);
  std::atomic<bool> living_;
  std::atomic<bool> activeStopping_;
};

}  // namespace zek

#endif  // ZEK_MT_SIMPLE_THREAD_H
