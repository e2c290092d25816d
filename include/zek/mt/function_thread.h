// zek/mt/function_thread.h - zek::FunctionThread, a simple thread whose work
// is a callable: a lambda, a function object or a std::function.
//
//   // Called round after round until it answers false or the thread is
//   // stopped (it is the thread's onLoop()):
//   zek::Handle<zek::SimpleThread> t = zek::FunctionThread::startLoop(
//       "app.poller", [&] { return poll(); });
//   ...
//   t->stop();
//
//   // Called once; it gets the thread to look whether it should go on:
//   zek::Handle<zek::SimpleThread> w = zek::FunctionThread::startOnce(
//       "app.worker", [&](zek::SimpleThread& self) {
//         while (self.living()) { work(); self.wait(zek::Time::milliSeconds(100)); }
//       });
//   workers.put(w);  // an AsyncThreadManager stops it at close()
//
// It is a SimpleThread like any other: the same records ("thread begin.",
// "thread end."), the same factory entry and thread-id text, the same owner
// callback (only when it ends by itself, not when stopped), the same stop()
// and stop(Time) rules.  stop() ends the loop form between two rounds; the
// once form must test living() (or block in wait(), which stop() wakes) to
// end early.  An exception of any type escaping the callable is reported by
// the start routine as uncaught ("zek::Thread::run_i(): uncaught exception:
// " and its report) and ends this thread only, as a zek::Exception escaping
// a hook does; one that is not a zek::Exception travels as a zek::Exception
// whose message is its what() (or its report, for a zek::ExceptionBase).
// The owner is not told of such an end.
//
// The callable is moved into the thread object and destroyed with it, on
// whichever thread drops the last handle.  Construct and start() the object
// yourself when it must be handed over before it runs (start() is
// Thread::start).
#ifndef ZEK_MT_FUNCTION_THREAD_H
#define ZEK_MT_FUNCTION_THREAD_H

#include <functional>

#include "zek/base/export.h"
#include "zek/mt/handle.h"
#include "zek/mt/simple_thread.h"
#include "zek/mt/thread_owner.h"

namespace zek {

class ZEK_API FunctionThread : public SimpleThread {
 public:
  // One round of work; false ends the thread.
  typedef std::function<bool()> Round;
  // The whole of the work, given the thread itself.
  typedef std::function<void(SimpleThread&)> Body;

  // The loop form: round() is called while the thread is living, as its
  // onLoop().  An empty round ends the thread at once.
  FunctionThread(const char* name, Round round, ThreadOwner* owner = nullptr);
  // The once form: body(thread) is the thread's one round of work (its
  // onLoop(), called once), between onBirth() and onDeath(); an empty body
  // does nothing.
  FunctionThread(const char* name, Body body, ThreadOwner* owner = nullptr);
  ~FunctionThread() override;

  // Makes and starts a thread of the loop form (stack size 0: the system
  // default).
  static Handle<SimpleThread> startLoop(const char* name, Round round, ThreadOwner* owner = nullptr,
                                        unsigned int stackSize = 0);
  // Makes and starts a thread of the once form.
  static Handle<SimpleThread> startOnce(const char* name, Body body, ThreadOwner* owner = nullptr,
                                        unsigned int stackSize = 0);

 protected:
  bool onLoop() override;

 private:
  Round round_;
  Body body_;
};

}  // namespace zek

#endif  // ZEK_MT_FUNCTION_THREAD_H
