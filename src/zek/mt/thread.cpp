// zek::ThreadId, zek::ThreadControl, zek::Thread, zek::SimpleThread,
// zek::ThreadInfo and the thread factory.
#include "zek/mt/thread.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/log/dumper.h"
#include "zek/log/report.h"
#include "zek/log/trace.h"
#include "zek/mt/simple_thread.h"
#include "zek/mt/thread_factory.h"
#include "zek/string/string_ref.h"
#include "zek/util/singleton_T.h"
#include "zek/mlc/tracked.h"
#include "zek/mt/scoped_lock.h"
#include "zek/mt/thread_throw.h"
#include "zek/os/thread_os.h"

namespace zek {

// ---------------------------------------------------------------------------
// ThreadId
// ---------------------------------------------------------------------------

dumper& ThreadId::dump(dumper& d) const { return d << static_cast<unsigned int>(id_); }

void appendKey(String& out, ThreadId id) { out += std::to_string(static_cast<unsigned int>(id.id_)); }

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

namespace detail {

struct ThreadStart {
  // The start routine of every zek thread ("startHook").  arg is the Thread,
  // with one reference added by start() for this thread.
  static void startHook(void* arg);
};

void ThreadStart::startHook(void* arg) {
  Thread* t = static_cast<Thread*>(arg);
  std::srand(static_cast<unsigned int>(
      static_cast<unsigned long long>(Time::now().toMicroSeconds()) & 0xFFFFFFFFULL));
  Handle<Thread> self(t);
  t->__decRef();
  try {
    self->run_i();
  } catch (const Exception& e) {
    std::ostringstream os;
    os << "zek::Thread::run_i(): uncaught exception: " << e;
    ZEK_LOG_ERROR_AT("startHook", os.str());
  }
  self = nullptr;  // the last reference deletes the thread object
}

}  // namespace detail

void Thread::run_i() { run(); }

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
  int const e = os::threadCreate(stackSize, &detail::ThreadStart::startHook, this, h, id);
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

// ---------------------------------------------------------------------------
// ThreadInfo and the thread factory
// ---------------------------------------------------------------------------

namespace zek {

namespace {

// Bumped whenever a factory entry is removed or the factory is destroyed;
// a thread's cached pointer to its own entry is valid only for the
// generation it was taken in.
std::atomic<unsigned long long> g_factoryGeneration{1};

struct CachedEntry {
  ThreadFactory* factory = nullptr;
  unsigned long long generation = 0;
  unsigned int id = 0;
  unsigned int pid = 0;  // a fork gives the child's thread a new id
  ThreadInfo* entry = nullptr;
};
ZEK_OS_THREAD_LOCAL CachedEntry t_entry;

void appendDecimal(String& s, unsigned int v, int width) {
  char buf[16];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < width; ++i) s += ' ';
  while (n > 0) s += buf[--n];
}

}  // namespace

ThreadInfo::ThreadInfo() : thread_(nullptr), textSecond_(-1), textForSimple_(false) {}

void ThreadInfo::updateDateTime() {
  Time const now = Time::now();
  if (now == currDateTime_) return;
  long long const us = now.toMicroSeconds();
  long long const oldMs = currDateTime_.toMilliSeconds();
  currDateTime_ = now;
  if (us >= 0 && now.toMilliSeconds() == oldMs && textSecond_ >= 0) return;  // same text
  long long const second = us >= 0 ? us / 1000000 : -1;
  if (second >= 0 && second == textSecond_ && sCurrDateTime_.size() == 23) {
    // Same second: only the milliseconds change.
    unsigned int ms = static_cast<unsigned int>((us / 1000) % 1000);
    sCurrDateTime_[22] = static_cast<char>('0' + ms % 10);
    sCurrDateTime_[21] = static_cast<char>('0' + (ms / 10) % 10);
    sCurrDateTime_[20] = static_cast<char>('0' + ms / 100);
    return;
  }
  now.toDateTime(sCurrDateTime_);
  textSecond_ = sCurrDateTime_.size() == 23 ? second : -1;
}

dumper& ThreadInfo::dump(dumper& d) const {
  DumpBlock b(d, "zek::ThreadInfo");
  d.field("sThreadId_", sThreadId_);
  d.field("currDateTime_", currDateTime_);
  d.field("sCurrDateTime_", sCurrDateTime_);
  if (thread_)
    d.field("*thread_", *thread_);
  else
    d.field("(void*)0", static_cast<void const*>(nullptr));
  return d;
}

ThreadFactory::ThreadFactory() : pid_(os::processId()) {}

ThreadFactory::~ThreadFactory() {
  g_factoryGeneration.fetch_add(1, std::memory_order_acq_rel);
}

ThreadFactory& ThreadFactory::instance() {
  ThreadFactory*& p = Singleton_T<ThreadFactory>::instance(__FILE__, __LINE__,
                                                          "zek::ThreadFactory::instance");
  if (!p) throw std::bad_alloc();
  return *p;
}

ThreadInfo& ThreadFactory::entry(ThreadId id) { return find(id); }

ThreadInfo& ThreadFactory::find(ThreadId id) {
  CachedEntry& c = t_entry;
  unsigned long long const gen = g_factoryGeneration.load(std::memory_order_acquire);
  if (c.entry && c.factory == this && c.generation == gen && c.id == id) return *c.entry;
  ThreadInfo& e = threads_[id];
  if (id == ThreadId::current()) {
    c.factory = this;
    c.generation = gen;
    c.id = id;
    c.pid = os::processId();
    c.entry = &e;
  }
  return e;
}

const ThreadInfo& ThreadFactory::lookupCurrent() {
  CachedEntry& c = t_entry;
  if (c.entry && c.factory == this &&
      c.generation == g_factoryGeneration.load(std::memory_order_acquire) &&
      c.pid == os::processId()) {
    refresh(*c.entry, c.id);
    return *c.entry;
  }
  return lookup(ThreadId::current());
}

void ThreadFactory::remove(ThreadId id) {
  g_factoryGeneration.fetch_add(1, std::memory_order_acq_rel);
  threads_.erase(id);
}

void ThreadFactory::refresh(ThreadInfo& e, ThreadId id) {
  unsigned int const pid = os::processId();
  bool const simple = e.thread_ != nullptr;
  if (e.sThreadId_.empty() || pid != pid_.load(std::memory_order_relaxed) ||
      simple != e.textForSimple_) {
    String text;
    text += simple ? '{' : '<';
    appendDecimal(text, pid, 0);
    text += '.';
    appendDecimal(text, id, 4);
    text += simple ? '}' : '>';
    e.sThreadId_.swap(text);
    e.textForSimple_ = simple;
  }
  if (pid_.load(std::memory_order_relaxed) != pid) pid_.store(pid, std::memory_order_relaxed);
  e.updateDateTime();
}

const ThreadInfo& ThreadFactory::lookup(ThreadId id) {
  ThreadInfo& e = find(id);
  refresh(e, id);
  return e;
}

dumper& ThreadFactory::dump(dumper& d) const {
  DumpBlock b(d, "zek::ThreadFactory");
  d.field("threads_", threads_);
  return d;
}

dumper& operator<<(dumper& d, const THREAD_FACTORY&) { return ThreadFactory::instance().dump(d); }

// ---------------------------------------------------------------------------
// SimpleThread
// ---------------------------------------------------------------------------

namespace {

bool tracing() { return detail::traceType(3) != 0; }

char const* traceText(const String& s) { return tracing() ? s.c_str() : nullptr; }

// Holds a handle to a thread for a call unless the object is not managed by
// handles at all (count 0: a handle would delete it on release).
class KeepAlive {
 public:
  explicit KeepAlive(SimpleThread* t) : h_(t->__getRef() > 0 ? t : nullptr) {}

 private:
  Handle<SimpleThread> h_;
};

}  // namespace

SimpleThread::SimpleThread(ThreadOwner* owner, const char* name)
    : owner_(owner),
      name_(normalizeName(istr(name))),
      fullname_(name_),
      living_(true),
      activeStopping_(false) {
  ZEK_TRACE_AT("zek::SimpleThread::SimpleThread", 3, traceText(name_));
}

SimpleThread::~SimpleThread() {
  ZEK_TRACE_AT("zek::SimpleThread::~SimpleThread", 3, traceText(fullname_));
}

ThreadOwner* SimpleThread::owner() const {
  ScopedLock<Mutex> lock(mutex_);
  return owner_;
}

void SimpleThread::owner(ThreadOwner* o) {
  ScopedLock<Mutex> lock(mutex_);
  owner_ = o;
}

String SimpleThread::fullnameCopy() const {
  ScopedLock<Mutex> lock(mutex_);
  return fullname_;
}

void SimpleThread::living(bool b) {
  if (b)
    throw Exception(__FILE__, __LINE__, "zek::SimpleThread::living",
                    "living(bool) parameter could not be true, use livingEnd() instead of "
                    "living(false)");
  livingEnd();
}

void SimpleThread::livingEnd() {
  ZEK_TRACE_AT("zek::SimpleThread::livingEnd", 3, nullptr);
  KeepAlive keep(this);
  living_.store(false, std::memory_order_release);
  monitor_.lock();
  monitor_.notify();
  monitor_.unlock();
  onStop();
}

void SimpleThread::onStop_i() {
  ZEK_TRACE_AT("zek::SimpleThread::onStop_i", 3, nullptr);
  activeStopping_.store(true, std::memory_order_release);
  livingEnd();
}

void SimpleThread::stop() {
  ZEK_TRACE_AT("zek::SimpleThread::stop", 3, tracing() ? fullnameCopy().c_str() : nullptr);
  KeepAlive keep(this);
  onStop_i();
  if (started()) {
    if (getThreadControl().isAlive()) os::sleepMilliseconds(10);
    join();
  }
}

bool SimpleThread::stop(Time timeout) {
  std::string info;
  if (tracing()) {
    std::ostringstream os;
    os << fullnameCopy() << "(" << timeout << ")";
    info = os.str();
  }
  ZEK_TRACE_AT("zek::SimpleThread::stop", 3, info.empty() ? nullptr : info.c_str());
  KeepAlive keep(this);
  onStop_i();
  if (!started()) return true;
  if (timeout < Time::milliSeconds(10)) timeout = Time::milliSeconds(10);
  return join(timeout);
}

void SimpleThread::join() {
  ZEK_TRACE_AT("zek::SimpleThread::join", 3, nullptr);
  ThreadControl control = getThreadControl();
  if (control.id() == ThreadId::current()) return;  // a thread never joins itself
  control.join();
}

bool SimpleThread::join(Time timeout) {
  std::string info;
  if (tracing()) {
    std::ostringstream os;
    os << fullnameCopy() << "(" << timeout << ")";
    info = os.str();
  }
  ZEK_TRACE_AT("zek::SimpleThread::join", 3, info.empty() ? nullptr : info.c_str());
  ThreadControl control = getThreadControl();
  if (control.id() == ThreadId::current()) return true;  // it ends when its hook returns
  long long const deadline = os::monotonicMilliseconds() + timeout.toMilliSeconds();
  while (os::monotonicMilliseconds() < deadline) {
    if (!control.isAlive()) {
      control.join();
      return true;
    }
    os::sleepMilliseconds(30);
  }
  String name;
  {
    ScopedLock<Mutex> lock(mutex_);
    owner_ = nullptr;  // the owner is no longer told of a late exit
    name = fullname_;
  }
  std::ostringstream os;
  os << "thread " << name << " not stopped in " << timeout.toSeconds() << " seconds.";
  ZEK_LOG_INFO_AT("zek::SimpleThread::join", os.str());
  return false;
}

void SimpleThread::wait() const {
  monitor_.lock();
  try {
    if (living()) monitor_.wait();
  } catch (...) {
    monitor_.unlock();
    throw;
  }
  monitor_.unlock();
}

bool SimpleThread::wait(const Time& timeout) const {
  bool ok = true;
  monitor_.lock();
  try {
    if (living()) ok = monitor_.timedWait(timeout);
  } catch (...) {
    monitor_.unlock();
    throw;
  }
  monitor_.unlock();
  return ok;
}

void SimpleThread::notify() {
  monitor_.lock();
  monitor_.notify();
  monitor_.unlock();
}

const ThreadInfo& SimpleThread::info() const { return ThreadFactory::instance().lookup(id()); }

const ThreadInfo& SimpleThread::current() { return ThreadFactory::instance().lookupCurrent(); }

const String& SimpleThread::threadIdString() const { return info().sThreadId_; }

Time SimpleThread::currDateTime() { return info().currDateTime_; }

const String& SimpleThread::currDateTimeString() const { return info().sCurrDateTime_; }

void SimpleThread::destroyThreadFactory() { Singleton_T<ThreadFactory>::destroy(); }

dumper& SimpleThread::dump(dumper& d) const {
  DumpBlock b(d, "zek::SimpleThread");
  d.field("refcount", __getRef());
  d.field("id()", id());
  d.field("started()", started());
  d.field("activeStopping()", activeStopping());
  d.field("living()", living());
  d.field("name()", name_);
  d.field("fullname()", fullnameCopy());
  return d;
}

bool SimpleThread::onBirth() { return true; }
bool SimpleThread::onWait() { return true; }
void SimpleThread::onWork() {
  if (!onLoop()) living_.store(false, std::memory_order_release);
}
bool SimpleThread::onLoop() { return true; }
void SimpleThread::onDeath() {}
void SimpleThread::onStop() {}

bool SimpleThread::onBirth_i() {
  ZEK_TRACE_AT("zek::SimpleThread::onBirth_i", 3, nullptr);
  if (!onBirth()) {
    ZEK_LOG_INFO_AT("zek::SimpleThread::onBirth_i", "thread begin failure, won't enter run loop.");
    living_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

bool SimpleThread::onWait_i() {
  ZEK_TRACE_AT("zek::SimpleThread::onWait_i", 3, nullptr);
  bool const ok = onWait();
  if (!ok) ZEK_LOG_TRACE_AT("zek::SimpleThread::onWait_i", "wait failure, won't exec onWork().");
  return ok;
}

void SimpleThread::onWork_i() {
  ZEK_TRACE_AT("zek::SimpleThread::onWork_i", 3, nullptr);
  onWork();
}

void SimpleThread::onDeath_i() {
  ZEK_TRACE_AT("zek::SimpleThread::onDeath_i", 3, nullptr);
  onDeath();
}

void SimpleThread::run() {
  ZEK_TRACE_AT("zek::SimpleThread::run", 3, traceText(name_));
  if (!onBirth_i()) return;
  while (living()) {
    if (onWait_i()) {
      if (!living()) break;
      onWork_i();
    }
  }
  onDeath_i();
}

void SimpleThread::on_thread_exit() {
  ScopedLock<Mutex> lock(mutex_);
  if (owner_ && !activeStopping()) owner_->onThreadExit(this);
}

void SimpleThread::run_i() {
  ZEK_TRACE_AT("zek::SimpleThread::run_i", 3, nullptr);
  ThreadFactory& factory = ThreadFactory::instance();
  ThreadId const self = id();
  factory.entry(self).thread_ = this;
  String const idText = factory.lookup(self).sThreadId_;
  {
    ScopedLock<Mutex> lock(mutex_);
    fullname_ += idText;
  }
  ZEK_LOG_INFO_AT("zek::SimpleThread::run_i", "thread begin.");
  try {
    run();
  } catch (...) {
    // The entry must not keep pointing at a thread object that is about to
    // go; the owner is not told and "thread end." is not written.
    ThreadFactory::instance().remove(self);
    throw;
  }
  living_.store(false, std::memory_order_release);
  on_thread_exit();
  ZEK_LOG_INFO_AT("zek::SimpleThread::run_i", "thread end.");
  ThreadFactory::instance().remove(self);
}

}  // namespace zek
