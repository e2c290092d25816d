// zek/timer/timer_block.h - the timer queue's records: one zek::TimerBlock
// per slot of the pool, and the zek::TimeoutBlock entries of the ordered
// expiry queue.
//
// Slot states (m_status):
//
//   from          event                                  to
//   IDLE          set                                    BUSY
//   BUSY          expiry that uses up m_unTimes          PAUSED
//   PAUSED        end of its last callback               IDLE
//   BUSY, PAUSED  reset                                  BUSY
//   BUSY, PAUSED  kill                                   IDLE
//
// A BUSY slot has exactly one entry in the expiry queue while it waits for
// its next expiry; a PAUSED slot has none.  Both records belong to the
// TimerQueue and are read and changed only under its lock.
//
// Code: src/zek/timer/timerQueue.cpp.
#ifndef ZEK_TIMER_TIMER_BLOCK_H
#define ZEK_TIMER_TIMER_BLOCK_H

#include <cstdint>

#include "zek/base/export.h"
#include "zek/base/time.h"
#include "zek/string/string.h"
#include "zek/timer/timer_id.h"

// The number of timer slots: the capacity of the timer service.
#define ZEK_TIMER_MAX_NUM 300
// Microseconds between two expiry checks of the timeout thread (50 ms).
#define ZEK_TIMER_CHECK_TIME 50000

namespace zek {

class dumper;
class ITimerObject;

struct ZEK_API TimerBlock {
  enum Status { IDLE = 0, BUSY = 1, PAUSED = 2 };

  TimerBlock()
      : m_nTimerID(),
        m_statusPos(0),
        m_expiredTime(),
        m_nInterval(),
        m_unTimes(1),
        m_pCallBackTimerObject(nullptr),
        m_nUserTimerID(0),
        m_pParam(nullptr),
        m_status(IDLE) {}

  // "IDLE", "BUSY", "PAUSED", or "UNKNOWN" for any other value.
  static char const* statusText(int status);

  // The block's trace text: "(index, sequence)(interval as duration, times)".
  String traceText() const;

  // Block "zek::TimerBlock" with every member; the callback object by its
  // own dump, or a "(void*)0" line when null.
  dumper& dump(dumper& d) const;

  TimerId m_nTimerID;                    // index: the slot, for life; sequence: its use count
  std::int32_t m_statusPos;              // this slot's position in the queue's m_idStatus
  Time m_expiredTime;                    // the next expiry
  Time m_nInterval;                      // the period
  std::uint32_t m_unTimes;               // expiries still to deliver; 0: without limit
  ITimerObject* m_pCallBackTimerObject;  // not owned
  unsigned long m_nUserTimerID;
  void* m_pParam;
  std::int32_t m_status;  // a Status
};

struct ZEK_API TimeoutBlock {
  TimeoutBlock() : m_expiredTime(), m_nTimerID(), m_tb(nullptr) {}
  // The block's expiry time and identifier.
  explicit TimeoutBlock(TimerBlock* tb)
      : m_expiredTime(tb->m_expiredTime), m_nTimerID(tb->m_nTimerID), m_tb(tb) {}

  // By expiry time; equal times by packed identifier, ascending.
  bool operator<(TimeoutBlock const& o) const {
    if (m_expiredTime != o.m_expiredTime) return m_expiredTime < o.m_expiredTime;
    return m_nTimerID.get() < o.m_nTimerID.get();
  }
  bool operator==(TimeoutBlock const& o) const {
    return m_expiredTime == o.m_expiredTime && m_nTimerID == o.m_nTimerID;
  }
  bool operator!=(TimeoutBlock const& o) const { return !(*this == o); }

  // Block "zek::TimeoutBlock": m_expiredTime, m_nTimerID and "*m_tb" (the
  // slot's dump) or a "(void*)0" line.
  dumper& dump(dumper& d) const;

  Time m_expiredTime;
  TimerId m_nTimerID;
  TimerBlock* m_tb;  // not owned: a slot of the queue
};

}  // namespace zek

#endif  // ZEK_TIMER_TIMER_BLOCK_H
