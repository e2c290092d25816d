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
// The thread takes all pending blocks at once (one swap under a short spin
// lock) and delivers them without any lock, and producers signal it only
// while it sleeps: appending a block costs a producer one uncontended spin
// lock, and the thread one per burst, instead of a hand-over of a mutex for
// every block.
//
// Lock order: the timer queue's monitor, then this thread's monitor, then
// the spin lock of the pending blocks.  No lock is held while a callback
// runs.
//
// Code: src/zek/timer/timerCallbackBlock.cpp.
#ifndef ZEK_TIMER_TIMER_CALLBACK_BLOCK_H
#define ZEK_TIMER_TIMER_CALLBACK_BLOCK_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "zek/base/export.h"
#include "zek/mt/monitor.h"
#include "zek/mt/mutex.h"
#include "zek/mt/owned_thread.h"
#include "zek/mt/thread_id.h"
#include "zek/timer/timer_id.h"

namespace zek {

class ITimerObject;
class TimerQueue;
struct TimerBlock;

struct ZEK_API TimerCallbackBlock {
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
class ZEK_API TimerCallbackThread : public OwnedThread<TimerQueue> {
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
  // Takes every pending block (waiting at most 1000 ms for one) and delivers
  // them in order; after an expiry, tells the queue (TimerQueue::onTimerEnd).
  void onWork() override;
  // Wakes a waiting take at once.
  void onStop() override;
  void onDeath() override;

 private:
  // The short lock of the pending blocks (m_blocks, m_pushed): a spin lock,
  // held only to append one block or to swap the vectors, so that a
  // producer never sleeps in the kernel for the thread's swap and the
  // thread never has to be woken from a mutex.
  void lockPending() const;
  void unlockPending() const;
  // Moves the pending blocks into the empty m_batch; false when there are
  // none or the thread has ended.  The emptied vector goes back to the
  // producers, so neither side allocates once both have grown to the size
  // of a burst.
  bool swapIn();
  // Waits (at most 1000 ms) for pending blocks and takes them all into
  // m_batch; false when there were none.
  bool takeBatch();
  // Adds m_unpublished to m_done and releases the waiters it satisfies.
  void publish();

  mutable std::atomic<bool> m_pendingLocked;
  std::vector<TimerCallbackBlock> m_blocks;  // pending, in order; under lockPending
  std::atomic<std::uint64_t> m_pushed;       // blocks appended so far; raised under lockPending
  std::atomic<std::size_t> m_size;           // m_blocks.size(), for a look without the lock
  // The blocks taken by the thread and not yet delivered, from m_batchPos
  // on.  Only the callback thread touches them, so they are delivered
  // without any lock.
  std::vector<TimerCallbackBlock> m_batch;
  std::size_t m_batchPos;
  // Blocks delivered but not yet counted in m_done (callback thread only).
  // The last block of a batch is counted when the next onWork() begins, so
  // that a waiter released by it goes on only after the thread has finished
  // everything it does after a batch (its run loop included), not while the
  // thread still runs the library code between two batches.
  std::uint64_t m_unpublished;
  // The thread's sleep and the waiters of waitFor share this monitor.
  // Whoever goes to sleep publishes that first and then looks once more
  // (m_sleeping / m_size for the thread, m_waiters / m_done for a waiter),
  // and whoever makes progress publishes it first and then looks whether
  // somebody sleeps; all of these are sequentially consistent, so one of
  // the two sides always sees the other, and the monitor is taken only
  // when somebody really sleeps.
  Monitor<Mutex> m_monitor;
  std::atomic<bool> m_sleeping;                  // the thread waits for blocks
  std::atomic<std::uint64_t> m_done;             // blocks delivered or dropped so far
  mutable std::atomic<std::uint32_t> m_waiters;  // threads in waitFor
  std::atomic<bool> m_ended;                     // set by finish()
};

}  // namespace zek

#endif  // ZEK_TIMER_TIMER_CALLBACK_BLOCK_H
