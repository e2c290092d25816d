// zek::FunctionThread: a simple thread whose work is a callable.
#include "zek/mt/function_thread.h"

#include <exception>
#include <sstream>
#include <utility>

#include "zek/base/exception.h"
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
  try {
    if (round_) return round_();
    if (body_) body_(*this);
  } catch (Exception const&) {
    throw;  // the start routine reports it and ends this thread
  } catch (ExceptionBase const& e) {
    // Any other exception is handed on as a zek::Exception with its text,
    // so that it too is reported as uncaught and ends this thread only,
    // instead of ending the process.
    std::ostringstream os;
    os << e;
    throw Exception(__FILE__, __LINE__, "zek::FunctionThread::onLoop", os.str().c_str());
  } catch (std::exception const& e) {
    throw Exception(__FILE__, __LINE__, "zek::FunctionThread::onLoop", e.what());
  } catch (...) {
    throw Exception(__FILE__, __LINE__, "zek::FunctionThread::onLoop",
                    "an exception that is not a std::exception");
  }
  return false;  // the once form (or nothing to do) ends after one round
}

}  // namespace zek
