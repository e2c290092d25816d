// zek::TimerCallbackBlock and zek::TimerCallbackThread: the pending timer
// callbacks and the thread that delivers them.
#include <exception>
#include <string>
#include <thread>

#include "zek/log/report.h"
#include "zek/mt/scoped_lock.h"
#include "zek/timer/timer_block.h"
#include "zek/timer/timer_callback_block.h"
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
      m_pendingLocked(false),
      m_pushed(0),
      m_size(0),
      m_batchPos(0),
      m_unpublished(0),
      m_sleeping(false),
      m_done(0),
      m_waiters(0),
      m_ended(false) {}

void TimerCallbackThread::lockPending() const {
  while (m_pendingLocked.exchange(true, std::memory_order_acquire)) {
    // The holder only appends or swaps; should it have been preempted,
    // give it the processor.
    for (int i = 0; m_pendingLocked.load(std::memory_order_relaxed); ++i)
      if (i >= 64) std::this_thread::yield();
  }
}

void TimerCallbackThread::unlockPending() const {
  m_pendingLocked.store(false, std::memory_order_release);
}

void TimerCallbackThread::push(TimerCallbackBlock const& block) {
  lockPending();
  if (m_ended.load()) {  // nobody would deliver it
    unlockPending();
    return;
  }
  try {
    m_blocks.push_back(block);
  } catch (...) {
    unlockPending();
    throw;
  }
  m_pushed.fetch_add(1, std::memory_order_relaxed);
  m_size.store(m_blocks.size());
  unlockPending();
  // Only a sleeping thread needs the signal.  Waiters share the condition,
  // so then everybody is woken: a single signal might reach a waiter.
  if (m_sleeping.load()) {
    ScopedLock<Monitor<Mutex>> g(m_monitor);
    m_monitor.notifyAll();
  }
}

std::uint64_t TimerCallbackThread::ticket() const {
  lockPending();
  std::uint64_t const t = m_pushed.load(std::memory_order_relaxed);
  unlockPending();
  return t;
}

bool TimerCallbackThread::isCurrent() const { return started() && id() == ThreadId::current(); }

bool TimerCallbackThread::waitFor(std::uint64_t ticket) const {
  if (isCurrent()) return false;
  ScopedLock<Monitor<Mutex>> g(m_monitor);
  m_waiters.fetch_add(1);
  while (m_done.load() < ticket && !m_ended.load()) m_monitor.wait();
  m_waiters.fetch_sub(1);
  return true;
}

void TimerCallbackThread::forget(ITimerObject* object) {
  if (isCurrent()) {
    // The blocks already taken are this thread's own.
    for (std::size_t i = m_batchPos; i < m_batch.size(); ++i)
      if (m_batch[i].m_pCallBackTimerObject == object) m_batch[i].m_pCallBackTimerObject = nullptr;
  }
  lockPending();
  for (TimerCallbackBlock& b : m_blocks)
    if (b.m_pCallBackTimerObject == object) b.m_pCallBackTimerObject = nullptr;
  unlockPending();
}

void TimerCallbackThread::finish() {
  ScopedLock<Monitor<Mutex>> g(m_monitor);
  lockPending();
  m_ended.store(true);
  // Whatever was appended counts as delivered or dropped: the blocks still
  // pending, and those the thread took but will not deliver any more (it
  // stops at m_ended and clears its batch).
  m_blocks.clear();
  m_size.store(0);
  m_done.store(m_pushed.load(std::memory_order_relaxed));
  unlockPending();
  m_monitor.notifyAll();
}

void TimerCallbackThread::publish() {
  if (m_unpublished == 0) return;
  std::uint64_t const n = m_unpublished;
  m_unpublished = 0;
  if (m_ended.load()) return;  // finish() has counted them already
  m_done.fetch_add(n);
  if (m_waiters.load() != 0) {
    ScopedLock<Monitor<Mutex>> g(m_monitor);
    m_monitor.notifyAll();
  }
}

bool TimerCallbackThread::swapIn() {
  lockPending();
  bool const took = !m_blocks.empty() && !m_ended.load();
  if (took) {
    m_batch.swap(m_blocks);
    m_size.store(0);
  }
  unlockPending();
  return took;
}

bool TimerCallbackThread::takeBatch() {
  // Callbacks often come in bursts: look again for a moment before
  // sleeping, which spares the producers the wake-up call.
  for (int i = 0; i < 64 && living() && !m_ended.load(); ++i) {
    if (m_size.load(std::memory_order_acquire) != 0 && swapIn()) return true;
    std::this_thread::yield();
  }
  {
    ScopedLock<Monitor<Mutex>> g(m_monitor);
    m_sleeping.store(true);
    if (m_size.load() == 0 && living() && !m_ended.load())
      m_monitor.timedWait(Time::milliSeconds(1000));
    m_sleeping.store(false);
  }
  return swapIn();
}

void TimerCallbackThread::onWork() {
  // The last block of the previous batch is counted only now, when the
  // thread's run loop has come round (see m_unpublished).
  publish();
  if (m_ended.load()) {
    // Nothing will be delivered any more; idle until stopped.
    m_batch.clear();
    m_batchPos = 0;
    ScopedLock<Monitor<Mutex>> g(m_monitor);
    if (living()) m_monitor.timedWait(Time::milliSeconds(1000));
    return;
  }
  if (m_batchPos >= m_batch.size()) {
    m_batch.clear();
    m_batchPos = 0;
    if (!takeBatch()) return;
  }
  // Deliver the batch; a stop (or finish) in between ends the delivery, and
  // the rest is dropped as if it had still been queued.
  while (m_batchPos < m_batch.size() && living() && !m_ended.load()) {
    // A copy: a callback may call finish() or forget() on this thread,
    // which change m_batch.
    TimerCallbackBlock block = m_batch[m_batchPos++];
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
    ++m_unpublished;
    // Counted at once while more of the batch follows: a waiter must not
    // wait for callbacks appended after its ticket (one of them might need
    // a lock the waiter holds).
    if (m_batchPos < m_batch.size()) publish();
  }
}

void TimerCallbackThread::onStop() {
  ScopedLock<Monitor<Mutex>> g(m_monitor);
  m_monitor.notifyAll();
}

void TimerCallbackThread::onDeath() { finish(); }

}  // namespace zek
