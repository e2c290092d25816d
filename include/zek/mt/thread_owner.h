// zek/mt/thread_owner.h - how an owner learns that one of its threads ended.
//
// onThreadExit(thread) is called on the exiting thread itself, at the end of
// the simple-thread run loop, while that thread's own lock is held, and only
// when the thread has an owner and is not being stopped actively.  The
// implementation must therefore not stop or join that thread from inside the
// call.  Owners are not deleted through this interface (no virtual
// destructor).
#ifndef ZEK_MT_THREAD_OWNER_H
#define ZEK_MT_THREAD_OWNER_H

#include "zek/base/export.h"

namespace zek {

class Thread;

class ZEK_API ThreadOwner {
 public:
  virtual void onThreadExit(Thread* thread) = 0;

 protected:
  ThreadOwner() = default;
  ThreadOwner(ThreadOwner const&) = default;
  ThreadOwner& operator=(ThreadOwner const&) = default;
  ~ThreadOwner() = default;
};

}  // namespace zek

#endif  // ZEK_MT_THREAD_OWNER_H
