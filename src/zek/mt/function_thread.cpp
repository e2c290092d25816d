// zek::FunctionThread: a simple thread whose work is a callable.
#include "zek/mt/function_thread.h"

#include <utility>

#include "zek/mlc/tracked.h"

namespace zek {

// Only round_ is filled here and body_ keeps its default; onLoop tells the two forms apart by
// which callable is set.
FunctionThread::FunctionThread(const char* name, Round round, ThreadOwner* owner)
    : SimpleThread(owner, name), round_(std::move(round)) {}

FunctionThread::FunctionThread(const char* name, Body body, ThreadOwner* owner)
    : SimpleThread(owner, name), body_(std::move(body)) {}

FunctionThread::~FunctionThread() = default;

Handle<SimpleThread> FunctionThread::startLoop(const char* name, Round round, ThreadOwner* owner,
                                               unsigned int stackSize) {
  // The handle holds the thread before start runs, so a throw from start still releases it.
  Handle<SimpleThread> t(
      ZEK_NEW_AT("zek::FunctionThread::startLoop", FunctionThread)(name, std::move(round), owner));
  t->start(stackSize);
  return t;
}

Handle<SimpleThread> FunctionThread::startOnce(const char* name, Body body, ThreadOwner* owner,
                                               unsigned int stackSize) {
  Handle<SimpleThread> t(
      ZEK_NEW_AT("zek::FunctionThread::startOnce", FunctionThread)(name, std::move(body), owner));
  t->start(stackSize);
  return t;
}

bool FunctionThread::onLoop() {
  // The answer goes to onWork, which clears living_ on false: answers true, true, false give three
  // rounds unless a stop comes first.
  if (round_) return round_();
  // run checks living() only between rounds, so a long body must watch it through the reference it
  // gets, or stop() blocks in join until the body returns.
  if (body_) body_(*this);
  return false;  // the once form (or nothing to do) ends after one round
}

}  // namespace zek
