// zek/timer/timer_callback_block.h - one pending timer callback
// (zek::TimerCallbackBlock) and the thread that runs them
// (zek::TimerCallbackThread, "timer.callback").
//
// The timer queue appends a block for every expiry and every end of a timer;
// the callback thread takes them in order and calls the timer's object, so a
// slow callback delays other callbacks but never the expiry checks.  Because
// the queue is first in, first out and a timer's end block is appended after
// all of its expiry blocks, the end callback is the last callback of a timer.
//
// Lock order: the timer queue's monitor, then this thread's monitor.  No lock
// is held while a callback runs.
#ifndef ZEK_TIMER_TIMER_CALLBACK_BLOCK_H
#define ZEK_TIMER_TIMER_CALLBACK_BLOCK_H

#include <atomic>
#include <cstdint>
#include <deque>

#include "zek/mt/monitor.h"
#include "zek/mt/mutex.h"
#include "zek/mt/owned_thread.h"
#include "zek/mt/thread_id.h"
#include "zek/timer/timer_id.h"

namespace zek {

class ITimerObject;
class TimerQueue;
struct TimerBlock;

struct TimerCallbackBlock {
  enum Event : std::uint32_t { EXPIRED = 0, END = 1 };

  // Event 0xFFFFFFFF, nothing else set.
  TimerCallbackBlock()
      : m_event(0xFFFFFFFFu),
        m_nTimerID(),
        m_pCallBackTimerObject(nullptr),
        m_nUserTimerID(0),
        m_pParam(nullptr),
        m_tb(nullptr) {}
  // Copies the block's identifier, callback object, user timer id and
  // parameter.
  TimerCallbackBlock(std::uint32_t event, TimerBlock* tb);

  // Delivers the callback.  EXPIRED: the object's onTimer, unless there is no
  // object or the process is closing; answers true (the queue must then be
  // told that the callback has run).  END: the object's onTimerEnd when there
  // is an object; answers false.  Any other event: a warning record
  // "unknown timer callback event type" and false.
  bool exec();

  std::uint32_t m_event;
  TimerId m_nTimerID;
  ITimerObject* m_pCallBackTimerObject;  // not owned
  unsigned long m_nUserTimerID;
  void* m_pParam;
  TimerBlock* m_tb;  // the slot, not owned
};

// The callback thread.  Owned by its TimerQueue (the thread's owner), which
// makes it by tracked creation, starts it and stops it.
class TimerCallbackThread : public OwnedThread<TimerQueue> {
 public:
  explicit TimerCallbackThread(TimerQueue* owner);

  // Appends a block and wakes the thread (any thread; the queue calls it
  // under its own lock).
  void push(TimerCallbackBlock const& block);

  // Callbacks appended so far: a ticket for waitFor().
  std::uint64_t ticket() const;
  // Blocks until every callback appended before `ticket` was taken was
  // delivered, or dropped because the thread ended.  Must not be called on
  // this thread (it would wait for itself); answers false there and does
  // nothing.
  bool waitFor(std::uint64_t ticket) const;
  // Turns every queued block for `object` into a block without object, so
  // none of them reaches it; the blocks still run for the queue's
  // bookkeeping.  For the thread itself, which cannot wait for itself.
  void forget(ITimerObject* object);
  // True on the callback thread itself.
  bool isCurrent() const;
  // The thread no longer runs callbacks: queued blocks are dropped and
  // waiters released.  Called when the thread ends and by the queue after it
  // joined the thread.
  void finish();

 protected:
  // Takes the next block (waiting at most 1000 ms) and delivers it; after an
  // expiry, tells the queue (TimerQueue::onTimerEnd).
  void onWork() override;
  // Wakes a waiting take at once.
  void onStop() override;
  void onDeath() override;

 private:
  std::deque<TimerCallbackBlock> m_blocks;
  Monitor<Mutex> m_monitor;     // guards everything below and m_blocks
  std::uint64_t m_pushed;       // blocks appended so far
  std::uint64_t m_done;         // blocks delivered or dropped so far
  mutable std::uint32_t m_waiters;  // threads in waitFor
  bool m_ended;
  bool m_sleeping;              // the thread waits for blocks
  std::atomic<std::size_t> m_size;  // m_blocks.size(), for a look without the lock
};

}  // namespace zek

#endif  // ZEK_TIMER_TIMER_CALLBACK_BLOCK_H
