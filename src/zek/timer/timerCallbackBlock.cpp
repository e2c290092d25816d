// zek::TimerCallbackBlock and zek::TimerCallbackThread: the pending timer
// callbacks and the thread that delivers them.
#include "zek/timer/timer_callback_block.h"

#include <exception>
#include <string>
#include <thread>

#include "zek/log/report.h"
#include "zek/mt/scoped_lock.h"
#include "zek/timer/timer_block.h"
#include "zek/timer/timer_object.h"
#include "zek/timer/timer_queue.h"
#include "zek/util/system.h"

namespace zek {

TimerCallbackBlock::TimerCallbackBlock(std::uint32_t event, TimerBlock* tb)
    : m_event(event),
      m_nTimerID(tb->m_nTimerID),
      m_pCallBackTimerObject(tb->m_pCallBackTimerObject),
      m_nUserTimerID(tb->m_nUserTimerID),
      m_pParam(tb->m_pParam),
      m_tb(tb) {}

bool TimerCallbackBlock::exec() {
  switch (m_event) {
    case EXPIRED:
      if (m_pCallBackTimerObject && !System::closing())
        m_pCallBackTimerObject->onTimer(m_nTimerID, m_nUserTimerID, m_pParam);
      return true;
    case END:
      if (m_pCallBackTimerObject)
        m_pCallBackTimerObject->onTimerEnd(m_nTimerID, m_nUserTimerID, m_pParam);
      return false;
    default:
      ZEK_LOG_WARNING_AT("zek::TimerCallbackBlock::exec", "unknown timer callback event type");
      return false;
  }
}

TimerCallbackThread::TimerCallbackThread(TimerQueue* owner)
    : OwnedThread<TimerQueue>(owner, "timer.callback"),
      m_pushed(0),
      m_done(0),
      m_waiters(0),
      m_ended(false),
      m_sleeping(false),
      m_size(0) {}

void TimerCallbackThread::push(TimerCallbackBlock const& block) {
  ScopedLock<Monitor<Mutex>> g(m_monitor);
  if (m_ended) return;  // nobody would deliver it
  m_blocks.push_back(block);
  m_size.store(m_blocks.size(), std::memory_order_relaxed);
  ++m_pushed;
  // Only a sleeping thread needs the signal (it sleeps on an empty queue).
  if (m_sleeping) m_waiters ? m_monitor.notifyAll() : m_monitor.notify();
}

std::uint64_t TimerCallbackThread::ticket() const {
  ScopedLock<Monitor<Mutex>> g(m_monitor);
  return m_pushed;
}

bool TimerCallbackThread::isCurrent() const {
  return started() && id() == ThreadId::current();
}

bool TimerCallbackThread::waitFor(std::uint64_t ticket) const {
  if (isCurrent()) return false;
  ScopedLock<Monitor<Mutex>> g(m_monitor);
  ++m_waiters;
  while (m_done < ticket && !m_ended) m_monitor.wait();
  --m_waiters;
  return true;
}

void TimerCallbackThread::forget(ITimerObject* object) {
  ScopedLock<Monitor<Mutex>> g(m_monitor);
  for (TimerCallbackBlock& b : m_blocks)
    if (b.m_pCallBackTimerObject == object) b.m_pCallBackTimerObject = nullptr;
}

void TimerCallbackThread::finish() {
  ScopedLock<Monitor<Mutex>> g(m_monitor);
  m_ended = true;
  m_done += m_blocks.size();
  m_blocks.clear();
  m_size.store(0, std::memory_order_relaxed);
  m_monitor.notifyAll();
}

void TimerCallbackThread::onWork() {
  TimerCallbackBlock block;
  {
    ScopedLock<Monitor<Mutex>> g(m_monitor);
    if (m_blocks.empty() && living()) {
      // Callbacks often come in bursts: look again for a moment before
      // sleeping, which spares the producers the wake-up call.
      g.release();
      for (int i = 0; i < 64 && m_size.load(std::memory_order_relaxed) == 0 && living(); ++i)
        std::this_thread::yield();
      g.acquire();
      if (m_blocks.empty() && living()) {
        m_sleeping = true;
        m_monitor.timedWait(Time::milliSeconds(1000));
        m_sleeping = false;
      }
    }
    if (m_blocks.empty()) return;
    block = m_blocks.front();
    m_blocks.pop_front();
    m_size.store(m_blocks.size(), std::memory_order_relaxed);
  }
  bool ended = false;
  try {
    ended = block.exec();
  } catch (std::exception const& e) {
    // One failing callback must not end the delivery of all the others.
    ZEK_LOG_ERROR_AT("zek::TimerCallbackThread::onWork",
                     std::string("timer callback failed: ") + e.what());
    ended = block.m_event == TimerCallbackBlock::EXPIRED;
  } catch (...) {
    ZEK_LOG_ERROR_AT("zek::TimerCallbackThread::onWork",
                     "timer callback failed: unknown exception");
    ended = block.m_event == TimerCallbackBlock::EXPIRED;
  }
  if (ended && living()) {
    if (TimerQueue* q = dynamic_cast<TimerQueue*>(owner())) q->onTimerEnd(block.m_nTimerID);
  }
  ScopedLock<Monitor<Mutex>> g(m_monitor);
  ++m_done;
  if (m_waiters) m_monitor.notifyAll();
}

void TimerCallbackThread::onStop() {
  ScopedLock<Monitor<Mutex>> g(m_monitor);
  m_monitor.notifyAll();
}

void TimerCallbackThread::onDeath() { finish(); }

}  // namespace zek
