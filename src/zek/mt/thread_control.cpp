// zek::ThreadControl and the sleep helpers.
#include "zek/mt/thread_control.h"

#include "zek/base/time.h"
#include "zek/mlc/tracked.h"
#include "zek/mt/scoped_lock.h"
#include "zek/mt/thread_throw.h"
#include "zek/os/thread_os.h"

namespace zek {

ThreadControl::ThreadControl()
    : handle_(ZEK_NEW_AT("zek::ThreadControl::ThreadControl", HandleWrapper)(
          os::currentThreadHandle(), false)),
      id_(os::currentThreadId()) {}

ThreadControl::ThreadControl(const Handle<HandleWrapper>& handle, ThreadId id) {
  ScopedLock<Mutex> lock(mutex_);
  handle_ = handle;
  id_ = id;
}

// Takes both fields in one locked step, so handle and id match, and unlocks o before locking this
// object.
ThreadControl::ThreadControl(const ThreadControl& o) {
  Handle<HandleWrapper> h;
  ThreadId id;
  {
    ScopedLock<Mutex> lock(o.mutex_);
    h = o.handle_;
    id = o.id_;
  }
  ScopedLock<Mutex> lock(mutex_);
  handle_ = h;
  id_ = id;
}

// Holds one mutex at a time, so a = b beside b = a cannot deadlock.
ThreadControl& ThreadControl::operator=(const ThreadControl& o) {
  if (this == &o) return *this;
  Handle<HandleWrapper> h;
  ThreadId id;
  {
    ScopedLock<Mutex> lock(o.mutex_);
    h = o.handle_;
    id = o.id_;
  }
  {
    ScopedLock<Mutex> lock(mutex_);
    handle_.swap(h);  // the old handle is released below, outside the lock
    id_ = id;
  }
  return *this;
}

ThreadControl::~ThreadControl() = default;

void ThreadControl::join() {
  // The local reference keeps the wrapper alive during the wait, while other calls on this object
  // can still take mutex_.
  Handle<HandleWrapper> h;
  {
    ScopedLock<Mutex> lock(mutex_);
    h = handle_;
  }
  int const e = os::threadJoin(h->handle_);
  if (e != 0) detail::throwThreadSyscall(__FILE__, __LINE__, "zek::ThreadControl::join", e);
}

bool ThreadControl::isAlive() const {
  Handle<HandleWrapper> h;
  {
    ScopedLock<Mutex> lock(mutex_);
    h = handle_;
  }
  return os::threadIsAlive(h->handle_);
}

// Leaves handle_ and id_ unchanged, so join() and isAlive() work the same afterwards.
void ThreadControl::detach() {}

ThreadId ThreadControl::id() const {
  ScopedLock<Mutex> lock(mutex_);
  return id_;
}

bool ThreadControl::operator==(const ThreadControl& o) const {
  unsigned int const other = o.id();
  return static_cast<unsigned int>(id()) == other;
}

bool ThreadControl::operator<(const ThreadControl& o) const {
  unsigned int const other = o.id();
  return static_cast<unsigned int>(id()) < other;
}

ThreadControl ThreadControl::current() { return ThreadControl(); }

void ThreadControl::sleep(const Time& t) {
  long long const ms = t.toMilliSeconds();
  // The test also protects the cast: -1 would turn into a wait of 2^64 - 1 ms.
  if (ms > 0) os::sleepMilliseconds(static_cast<unsigned long long>(ms));
}

// Passes the zero wait on to the OS layer, which sleep(const Time&) would skip.
void ThreadControl::yield() { os::sleepMilliseconds(0); }

void sleep(unsigned long milliseconds) { os::sleepMilliseconds(milliseconds); }

}  // namespace zek
