// zek/mt/owned_thread.h - zek::OwnedThread<T>, a simple thread whose hooks
// call member functions of its owner.
//
// T derives from ThreadOwner.  Six optional bindings to member functions of
// T taking no argument, each unbound at first and set by its own setter:
//
//   binding   type             unbound / owner not a T
//   birth     bool (T::*)()    onBirth() answers true
//   wait      bool (T::*)()    onWait() answers true
//   work      void (T::*)()    onWork() does nothing
//   death     void (T::*)()    onDeath() does nothing
//   stop      void (T::*)()    onStop() does nothing
//   run       void (T::*)()    run() is SimpleThread::run() / does nothing
//
// The owner is down-cast with a checked cast on every call.  onLoop() is
// not overridden.  Bind before start(); the bindings are not locked.
//
//   zek::Handle<zek::OwnedThread<Service>> t(
//       new zek::OwnedThread<Service>(this, "service.worker"));
//   t->bindWait(&Service::waitForJob).bindWork(&Service::doJob);
//   t->start();
#ifndef ZEK_MT_OWNED_THREAD_H
#define ZEK_MT_OWNED_THREAD_H

#include "zek/mt/simple_thread.h"
#include "zek/mt/thread_owner.h"

namespace zek {

template <class T>
class OwnedThread : public SimpleThread {
 public:
  typedef bool (T::*BoolFn)();
  typedef void (T::*VoidFn)();

  OwnedThread(T* owner, const char* name)
      : SimpleThread(owner, name),
        birth_(nullptr),
        wait_(nullptr),
        work_(nullptr),
        death_(nullptr),
        stop_(nullptr),
        run_(nullptr) {}

  OwnedThread& bindBirth(BoolFn f) {
    birth_ = f;
    return *this;
  }
  OwnedThread& bindWait(BoolFn f) {
    wait_ = f;
    return *this;
  }
  OwnedThread& bindWork(VoidFn f) {
    work_ = f;
    return *this;
  }
  OwnedThread& bindDeath(VoidFn f) {
    death_ = f;
    return *this;
  }
  OwnedThread& bindStop(VoidFn f) {
    stop_ = f;
    return *this;
  }
  OwnedThread& bindRun(VoidFn f) {
    run_ = f;
    return *this;
  }

 protected:
  bool onBirth() override { return callBool(birth_); }
  bool onWait() override { return callBool(wait_); }
  void onWork() override { callVoid(work_); }
  void onDeath() override { callVoid(death_); }
  void onStop() override { callVoid(stop_); }
  void run() override {
    if (!run_) {
      SimpleThread::run();
      return;
    }
    callVoid(run_);
  }

 private:
  T* target() const { return dynamic_cast<T*>(owner()); }
  bool callBool(BoolFn f) {
    if (!f) return true;
    T* t = target();
    return t ? (t->*f)() : true;
  }
  void callVoid(VoidFn f) {
    if (!f) return;
    if (T* t = target()) (t->*f)();
  }

  BoolFn birth_;
  BoolFn wait_;
  VoidFn work_;
  VoidFn death_;
  VoidFn stop_;
  VoidFn run_;
};

}  // namespace zek

#endif  // ZEK_MT_OWNED_THREAD_H
