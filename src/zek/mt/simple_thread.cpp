// zek::SimpleThread: the lifecycle of hooks, stopping and joining, and the
// registration in the thread factory.
#include "zek/mt/simple_thread.h"

#include <chrono>
#include <ostream>
#include <sstream>
#include <string>

#include "../base/seam.h"
#include "../log/thread_labels.h"
#include "zek/base/exception.h"
#include "zek/log/dumper.h"
#include "zek/log/report.h"
#include "zek/log/trace.h"
#include "zek/mt/scoped_lock.h"
#include "zek/mt/thread_factory.h"
#include "zek/os/thread_os.h"
#include "zek/string/string_ref.h"
#include "zek/util/singleton_T.h"

namespace zek {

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
    : Thread(&SimpleThread::entry),
      owner_(owner),
      name_(normalizeName(istr(name))),
      fullname_(name_),
      living_(true),
      activeStopping_(false) {
  ZEK_TRACE_AT("zek::SimpleThread::SimpleThread", 3, traceText(name_));
  // The thread registers in the factory when it runs; the factory is made
  // here, on the creating thread, so that it exists before the thread
  // starts.  Whether it is made before or after a leak checker begins to
  // count is then decided by the program's order, never by how soon the new
  // thread gets to run.
  ThreadFactory::instance();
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
  // The deadline on the steady clock, to the nanosecond: a deadline cut to
  // whole milliseconds let the wait end up to 1 ms before the time-out.
  auto const deadline =
      std::chrono::steady_clock::now() + std::chrono::microseconds(timeout.toMicroSeconds());
  // Polls at 1, 2, 4, ... up to every 30 ms: a thread that ends at once is
  // seen at once, one that takes long costs few looks.
  long long pause = 1;
  for (;;) {
    if (!control.isAlive()) {
      control.join();
      return true;
    }
    auto const now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    long long const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    os::sleepMilliseconds(static_cast<unsigned long long>(left < pause ? left : pause));
    if (pause < 30) pause = pause * 2 < 30 ? pause * 2 : 30;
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

namespace {
// The logger's source of the calling thread's labels (thread_labels.h).
detail::ThreadLabels labelsOfCurrent() {
  ThreadInfo const& ti = SimpleThread::current();
  return detail::ThreadLabels{ti.sCurrDateTime_, ti.sThreadId_,
                              ti.thread_ ? &ti.thread_->name() : nullptr};
}
ZEK_SEAM_PROVIDER void installThreadLabels() { detail::setThreadLabelsSource(&labelsOfCurrent); }
}  // namespace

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

void SimpleThread::entry(Thread& thread) { static_cast<SimpleThread&>(thread).run_i(); }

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
