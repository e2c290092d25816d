// zek::Thread and the start routine of every zek thread.
#include "zek/mt/thread.h"

#include <cstdlib>
#include <sstream>

#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/log/report.h"
#include "zek/mlc/tracked.h"
#include "zek/mt/scoped_lock.h"
#include "zek/mt/thread_throw.h"
#include "zek/os/thread_os.h"

namespace zek {

namespace detail {

// Runs an entry function or run() on a new OS thread and keeps the Thread object alive while that
// thread uses it. start() adds a reference, passes the raw pointer to startHook() and publishes
// the OS handle, id_ and started_ under mutex_. The id and control getters and the comparisons
// read those fields under the same mutex and throw until start() has succeeded.
struct ThreadStart {
  // The start routine of every zek thread ("startHook").  arg is the Thread,
  // with one reference added by start() for this thread.
  static void startHook(void* arg);
};

void ThreadStart::startHook(void* arg) {
  Thread* t = static_cast<Thread*>(arg);
  // The mask keeps the low 32 bits of the microsecond clock, so seeds repeat after about 71.6
  // minutes.
  std::srand(static_cast<unsigned int>(
      static_cast<unsigned long long>(Time::now().toMicroSeconds()) & 0xFFFFFFFFULL));
  // self must take its own reference before start()'s is dropped; the other order could delete the
  // object in between.
  Handle<Thread> self(t);
  t->__decRef();
  try {
    Thread& thread = *self.get();
    // A non-null entry_ takes precedence, and run() is then not called.
    if (thread.entry_) {
      thread.entry_(thread);
    } else {
      thread.run();
    }
  } catch (const Exception& e) {
    std::ostringstream os;
    os << "zek::Thread::run_i(): uncaught exception: " << e;
    ZEK_LOG_ERROR_AT("startHook", os.str());
  }
  self = nullptr;  // the last reference deletes the thread object
}

}  // namespace detail

Thread::Thread() : Thread(nullptr) {}

Thread::Thread(Entry entry) : started_(false), id_(0), entry_(entry) {
  ScopedLock<Mutex> lock(mutex_);
  handle_ = ZEK_NEW_AT("zek::Thread::Thread", HandleWrapper)(nullptr, true);
}

Thread::~Thread() = default;

ThreadControl Thread::start(unsigned int stackSize) {
  Handle<Thread> keep(this);  // the object cannot vanish while starting
  ScopedLock<Mutex> lock(mutex_);
  if (started_) detail::throwThreadStarted(__FILE__, __LINE__, "zek::Thread::start");
  // Added before threadCreate() because the new thread may drop it before that call returns.
  __incRef();  // dropped by the new thread
  os::ThreadHandle h = nullptr;
  unsigned int id = 0;
  int const e = os::threadCreate(stackSize, &detail::ThreadStart::startHook, this, h, id);
  if (e != 0 || !h) {
    // No thread will drop the reference now; keep still holds one, so the object survives until
    // the throw.
    __decRef();
    detail::throwThreadSyscall(__FILE__, __LINE__, "zek::Thread::start", e);
  }
  handle_->handle_ = h;
  id_ = id;
  started_ = true;
  ThreadControl control(handle_, id_);
  lock.release();
  return control;
}

ThreadControl Thread::getThreadControl() const {
  ScopedLock<Mutex> lock(mutex_);
  if (!started_) detail::throwThreadNotStarted(__FILE__, __LINE__, "zek::Thread::getThreadControl");
  return ThreadControl(handle_, id_);
}

ThreadId Thread::id() const {
  ScopedLock<Mutex> lock(mutex_);
  if (!started_) detail::throwThreadNotStarted(__FILE__, __LINE__, "zek::Thread::id");
  return id_;
}

bool Thread::started() const {
  ScopedLock<Mutex> lock(mutex_);
  return started_;
}

// Reads the other id before locking mutex_, so two mutexes are not held together and a == b beside
// b == a cannot deadlock.
bool Thread::operator==(const Thread& o) const {
  unsigned int const other = o.id();
  ScopedLock<Mutex> lock(mutex_);
  if (!started_) detail::throwThreadNotStarted(__FILE__, __LINE__, "zek::Thread::operator`=='");
  return static_cast<unsigned int>(id_) == other;
}

bool Thread::operator<(const Thread& o) const {
  unsigned int const other = o.id();
  ScopedLock<Mutex> lock(mutex_);
  if (!started_) detail::throwThreadNotStarted(__FILE__, __LINE__, "zek::Thread::operator`<'");
  return static_cast<unsigned int>(id_) < other;
}

}  // namespace zek
