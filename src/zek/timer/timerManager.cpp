// zek::TimerManager and zek::TimeoutThread: the process-wide timer service.
#include <ostream>

#include "zek/log/dumper.h"
#include "zek/log/log_factory.h"
#include "zek/log/report.h"
#include "zek/log/trace.h"
#include "zek/mt/scoped_lock.h"
#include "zek/timer/timer_block.h"
#include "zek/timer/timer_callback_block.h"
#include "zek/timer/timer_manager.h"
#include "zek/timer/timer_queue.h"
#include "zek/util/singleton_T.h"
#include "zek/util/system.h"

namespace zek {

namespace {
// Raised for every start that makes a queue; names the start in
// TimerManager::generation().
std::atomic<unsigned long> g_generations{0};
}  // namespace

std::atomic<TimerManager*> TimerManager::s_existing{nullptr};

// --- TimeoutThread ------------------------------------------------------------

TimeoutThread::TimeoutThread(TimerManager* owner)
    : OwnedThread<TimerManager>(owner, "timer.timeout") {}

bool TimeoutThread::onWait() {
  TimerManager* m = dynamic_cast<TimerManager*>(owner());
  if (m && m->onWait()) return true;
  // No queue to wait on (the service is being torn down): wait for the time
  // of one check, or until stopped, instead of coming back at once - the
  // run loop would spin, writing a "wait failure" record on every turn.
  wait(Time::microSeconds(ZEK_TIMER_CHECK_TIME));
  return false;
}

void TimeoutThread::onWork() {
  if (TimerManager* m = dynamic_cast<TimerManager*>(owner())) m->onWork();
}

void TimeoutThread::onStop() {
  if (TimerManager* m = dynamic_cast<TimerManager*>(owner())) m->onStop();
}

// --- TimerManager -------------------------------------------------------------

TimerManager*& TimerManager::instance() {
  if (!s_existing.load(std::memory_order_acquire)) {
    if (System::servicesShutDown()) {
      // Not made again after the shut-down (no threads started at exit).
      static thread_local TimerManager* none;
      none = nullptr;
      return none;
    }
    // The default logger starts its write-out timer when it is made; make
    // it before this singleton so that its start does not come back here
    // while the singleton is being constructed.
    detail::defaultLogger();
  }
  return Singleton_T<TimerManager>::instance(__FILE__, __LINE__, "zek::TimerManager::instance");
}

TimerManager* TimerManager::existing() { return s_existing.load(std::memory_order_acquire); }

TimerManager::TimerManager()
    : m_timerQueue(nullptr), m_bStopping(false), m_bStarting(false), m_ulGeneration(0) {
  ZEK_TRACE_AT("zek::TimerManager::TimerManager", 3, nullptr);
  s_existing.store(this, std::memory_order_release);
}

TimerManager::~TimerManager() {
  ZEK_TRACE_AT("zek::TimerManager::~TimerManager", 3, nullptr);
  TimerManager* self = this;
  s_existing.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

bool TimerManager::started() const {
  return m_timerQueue.load(std::memory_order_acquire) != nullptr;
}

long TimerManager::start() {
  if (m_timerQueue.load(std::memory_order_acquire)) return 0;
  ZEK_TRACE_AT("zek::TimerManager::start", 3, nullptr);
  ScopedLock<RecMutex> g(m_mutex);
  // m_bStarting: a report made while the queue is being built may come back
  // here on this thread (the mutex is recursive); it must not build another.
  if (!m_timerQueue.load(std::memory_order_acquire) && !m_bStopping && !m_bStarting) {
    m_bStarting = true;
    TimerQueue* q = nullptr;
    try {
      q = ZEK_NEW_AT("zek::TimerManager::start", TimerQueue)();
    } catch (...) {
      m_bStarting = false;
      throw;
    }
    m_callbackThread = q->callbackThread();
    m_ulGeneration.store(g_generations.fetch_add(1) + 1, std::memory_order_release);
    m_timerQueue.store(q, std::memory_order_release);
    m_bStarting = false;
    if (!m_timeoutThread) {
      m_timeoutThread = ZEK_NEW_AT("zek::TimerManager::start", TimeoutThread)(this);
      m_timeoutThread->start();
    }
  }
  return 0;
}

void TimerManager::stop() {
  {
    ZEK_TRACE_AT("zek::TimerManager::stop", 3, nullptr);
    Handle<TimeoutThread> t;
    {
      ScopedLock<RecMutex> g(m_mutex);
      t.swap(m_timeoutThread);
      m_bStopping = true;
    }
    // The timeout thread first, while the queue is still there: its stop
    // hook wakes the queue's wait, and it never runs without a queue.
    if (t) {
      t->stop();
      t = nullptr;
    }
    TimerQueue* q;
    {
      ScopedLock<RecMutex> g(m_mutex);
      q = m_timerQueue.exchange(nullptr, std::memory_order_acq_rel);
    }
    if (q) {
      q->stop();
      ZEK_DELETE_AT("zek::TimerManager::stop", q);
    }
    ScopedLock<RecMutex> g(m_mutex);
    m_bStopping = false;
    m_callbackThread = nullptr;
  }
  Singleton_T<TimerManager>::destroy();
}

void TimerManager::onThreadExit(Thread* thread) {
  ScopedLock<RecMutex> g(m_mutex);
  if (thread && static_cast<Thread*>(m_timeoutThread.get()) == thread) m_timeoutThread = nullptr;
}

bool TimerManager::setTimer(TimerId& id, unsigned long userTimerId, unsigned long intervalMs,
                            ITimerObject* object, unsigned long times, void* param) {
  ScopedLock<RecMutex> g(m_mutex);
  TimerQueue* q = m_timerQueue.load(std::memory_order_acquire);
  if (!q) return false;
  return q->set(id, userTimerId, intervalMs, object, times, param);
}

bool TimerManager::resetTimer(TimerId id, unsigned long intervalMs, unsigned long times) {
  ScopedLock<RecMutex> g(m_mutex);
  TimerQueue* q = m_timerQueue.load(std::memory_order_acquire);
  if (!q) return false;
  return q->reset(id, intervalMs, times);
}

void TimerManager::killTimer(TimerId id) {
  ScopedLock<RecMutex> g(m_mutex);
  if (TimerQueue* q = m_timerQueue.load(std::memory_order_acquire)) q->kill(id);
}

void TimerManager::waitCallbacks(ITimerObject* object) {
  Handle<TimerCallbackThread> cb;
  {
    ScopedLock<RecMutex> g(m_mutex);
    cb = m_callbackThread;
  }
  if (!cb) return;
  if (cb->isCurrent()) {
    cb->forget(object);
    return;
  }
  cb->waitFor(cb->ticket());
}

bool TimerManager::onWait() {
  TimerQueue* q = m_timerQueue.load(std::memory_order_acquire);
  return q ? q->wait() : false;
}

void TimerManager::onWork() {
  if (TimerQueue* q = m_timerQueue.load(std::memory_order_acquire)) q->check();
}

void TimerManager::onStop() {
  if (TimerQueue* q = m_timerQueue.load(std::memory_order_acquire)) q->wake();
}

dumper& TimerManager::dump(dumper& d) const {
  ScopedLock<RecMutex> g(m_mutex);
  TimerQueue* q = m_timerQueue.load(std::memory_order_acquire);
  if (!q) return d;
  DumpBlock b(d, "zek::TimerManager");
  d.field("*m_timerQueue", *q)
      .field("ZEK_TIMER_MAX_NUM", ZEK_TIMER_MAX_NUM)
      .field("ZEK_TIMER_CHECK_TIME", ZEK_TIMER_CHECK_TIME);
  return d;
}

std::ostream& TimerManager::dump(std::ostream& os) const { return dumpTo(os, *this, false); }

}  // namespace zek
