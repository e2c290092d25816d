// zek::ThreadId, zek::ThreadControl and zek::Thread; zek::SimpleThread and
// the thread factory are in simple_thread.cpp.
#include "zek/mt/thread.h"

#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/log/dumper.h"
#include "zek/log/report.h"
#include "zek/mlc/tracked.h"
#include "zek/mt/scoped_lock.h"
#include "zek/mt/thread_throw.h"
#include "zek/os/thread_os.h"

namespace zek {

// ---------------------------------------------------------------------------
// ThreadId
// ---------------------------------------------------------------------------

dumper& ThreadId::dump(dumper& d) const { return d << static_cast<unsigned int>(id_); }

std::ostream& operator<<(std::ostream& os, ThreadId id) {
  std::ios_base::fmtflags const flags = os.flags();
  char const fill = os.fill(' ');
  os << std::right << std::dec << std::setw(4) << static_cast<unsigned int>(id.id_);
  os.fill(fill);
  os.flags(flags);
  return os;
}

// ---------------------------------------------------------------------------
// ThreadControl
// ---------------------------------------------------------------------------

ThreadControl::ThreadControl()
    : handle_(ZEK_NEW_AT("zek::ThreadControl::ThreadControl",
                         HandleWrapper)(os::currentThreadHandle(), false)),
      id_(os::currentThreadId()) {}

ThreadControl::ThreadControl(const Handle<HandleWrapper>& handle, ThreadId id) {
  ScopedLock<Mutex> lock(mutex_);
  handle_ = handle;
  id_ = id;
}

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
  if (ms > 0) os::sleepMilliseconds(static_cast<unsigned long long>(ms));
}

void ThreadControl::yield() { os::sleepMilliseconds(0); }

void sleep(unsigned long milliseconds) { os::sleepMilliseconds(milliseconds); }

// ---------------------------------------------------------------------------
// Thread
// ---------------------------------------------------------------------------

namespace {

// The start routine of every zek thread.  arg is the Thread, with one
// reference added by start() for this thread.
void startHook(void* arg) {
  Thread* t = static_cast<Thread*>(arg);
  std::srand(static_cast<unsigned int>(
      static_cast<unsigned long long>(Time::now().toMicroSeconds()) & 0xFFFFFFFFULL));
  Handle<Thread> self(t);
  t->__decRef();
  try {
    self->run();
  } catch (const Exception& e) {
    std::ostringstream os;
    os << "zek::Thread::run_i(): uncaught exception: " << e;
    ZEK_LOG_ERROR_AT("startHook", os.str());
  }
  self = nullptr;  // the last reference deletes the thread object
}

}  // namespace

Thread::Thread() : started_(false), id_(0) {
  ScopedLock<Mutex> lock(mutex_);
  handle_ = ZEK_NEW_AT("zek::Thread::Thread", HandleWrapper)(nullptr, true);
}

Thread::~Thread() = default;

ThreadControl Thread::start(unsigned int stackSize) {
  Handle<Thread> keep(this);  // the object cannot vanish while starting
  ScopedLock<Mutex> lock(mutex_);
  if (started_) detail::throwThreadStarted(__FILE__, __LINE__, "zek::Thread::start");
  __incRef();  // dropped by the new thread
  os::ThreadHandle h = nullptr;
  unsigned int id = 0;
  int const e = os::threadCreate(stackSize, &startHook, this, h, id);
  if (e != 0 || !h) {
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
  if (!started_)
    detail::throwThreadNotStarted(__FILE__, __LINE__, "zek::Thread::getThreadControl");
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
