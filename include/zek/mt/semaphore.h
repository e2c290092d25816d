// zek/mt/semaphore.h - zek::Semaphore, a counting semaphore.
//
// One operating-system counting semaphore with the creator's initial count
// and a maximum of 0x7FFFFFFF.  The building block of zek::Cond.  Timed waits
// run against the monotonic clock, so changing the wall clock neither
// stretches nor cuts them.  Every failed system call throws
// ThreadSyscallException with the error code (function names
// "zek::Semaphore::Semaphore", "::wait", "::timedWait", "::post").
#ifndef ZEK_MT_SEMAPHORE_H
#define ZEK_MT_SEMAPHORE_H

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/os/sync_semaphore.h"

namespace zek {

class Time;

class ZEK_API Semaphore : noncopyable {
 public:
  explicit Semaphore(int initial = 0);
  ~Semaphore();

  // Blocks until the count is positive and takes one.
  void wait() const;
  // Waits at most the timeout's whole milliseconds; false on time-out, true
  // when one was taken.
  bool timedWait(const Time& timeout) const;
  // Adds count.
  void post(int count = 1) const;

  // As wait() and timedWait(), but looking for a post `spins` times before
  // sleeping (see os::Semaphore): for hand-overs whose post usually follows
  // within microseconds (zek::Cond).  Failures are reported as by wait()
  // and timedWait().
  void spinWait(unsigned spins) const;
  bool spinTimedWait(const Time& timeout, unsigned spins) const;
  // The same, looking for up to `micros` microseconds (while another
  // processor is free for the thread that will post; see os::Semaphore).
  void spinWaitMicros(unsigned micros) const;
  bool spinTimedWaitMicros(const Time& timeout, unsigned micros) const;

 private:
  mutable os::Semaphore sem_;
};

}  // namespace zek

#endif  // ZEK_MT_SEMAPHORE_H
