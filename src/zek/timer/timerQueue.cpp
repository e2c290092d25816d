// zek::TimerQueue, zek::TimerBlock, zek::TimeoutBlock and zek::TimerId: the
// pool of timers, their expiry queue and the identifiers.
#include <ostream>
#include <string>

#include "zek/log/dumper.h"
#include "zek/log/report.h"
#include "zek/mlc/tracked.h"
#include "zek/mt/scoped_lock.h"
#include "zek/timer/timer_object.h"
#include "zek/timer/timer_queue.h"

namespace zek {

namespace {

// One pointer per category, so that every debug site of a category shares
// the same key.
char const kTimerDebug[] = "TIMER.DEBUG";
char const kTimerTrace[] = "TIMER.TRACE";

// Interval limit: the product with 1000 and the sum with any instant of the
// next hundred thousand years stay inside the 64-bit microsecond count.
constexpr unsigned long kMaxIntervalMs = 3000000000000000UL;  // about 95 000 years
// Both set() and reset() narrow the count to 32 bits, so larger values are refused: 0x100000000
// would otherwise become 0, which means "without end".
constexpr unsigned long kMaxTimes = 0xFFFFFFFFUL;

std::string idText(TimerId const& id) {
  return "(" + std::to_string(id.index) + ", " + std::to_string(id.sequence) + ")";
}

// "(index, sequence)" without quotes in a dump field.
struct IdStatusText {
  // Borrowed, not copied: the array must outlive the dump call. TimerQueue::dump() passes
  // m_idleBeginPos as the count, so just the slots in use are printed.
  std::int32_t const* ids;
  std::uint32_t count;
  dumper& dump(dumper& d) const {
    std::string s = "(";
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i) s += ", ";
      s += std::to_string(ids[i]);
    }
    s += ")";
    return d.raw(istr(s.data(), s.size()));
  }
};

// A duration in its text form, quoted like other texts of a dump.
struct DurationText {
  Time t;
  dumper& dump(dumper& d) const { return d << t.toDuration(); }
};

}  // namespace

// --- TimerId ------------------------------------------------------------------

std::ostream& TimerId::dump(std::ostream& os) const {
  return os << "(" << index << ", " << sequence << ")";
}

dumper& TimerId::dump(dumper& d) const {
  std::string const s = idText(*this);
  return d.raw(istr(s.data(), s.size()));
}

std::ostream& operator<<(std::ostream& os, TimerId const& id) { return id.dump(os); }

// --- TimerBlock, TimeoutBlock -------------------------------------------------

char const* TimerBlock::statusText(int status) {
  switch (status) {
    case IDLE:
      return "IDLE";
    case BUSY:
      return "BUSY";
    case PAUSED:
      return "PAUSED";
    default:
      return "UNKNOWN";
  }
}

String TimerBlock::traceText() const {
  String s(idText(m_nTimerID));
  s += "(";
  s += m_nInterval.toDuration();
  s += ", ";
  s += std::to_string(m_unTimes);
  s += ")";
  return s;
}

dumper& TimerBlock::dump(dumper& d) const {
  DumpBlock b(d, "zek::TimerBlock");
  d.field("m_nTimerID", m_nTimerID)
      .field("m_statusPos", m_statusPos)
      .field("m_expiredTime", m_expiredTime)
      .field("m_unTimes", m_unTimes)
      .field("m_nInterval", DurationText{m_nInterval});
  // Calls into the user's object, so an object given to a timer must still exist when the timer is
  // dumped.
  if (m_pCallBackTimerObject) {
    d.indent();
    if (!d.compact()) d.raw(istr("*m_pCallBackTimerObject = "));
    m_pCallBackTimerObject->dump(d);
    d.endline();
  } else {
    d.field("(void*)0", static_cast<void const*>(nullptr));
  }
  d.field("m_nUserTimerID", m_nUserTimerID)
      .field("m_pParam", static_cast<void const*>(m_pParam))
      .field("m_status", statusText(m_status));
  return d;
}

dumper& TimeoutBlock::dump(dumper& d) const {
  DumpBlock b(d, "zek::TimeoutBlock");
  d.field("m_expiredTime", m_expiredTime).field("m_nTimerID", m_nTimerID);
  if (m_tb) {
    d.field("*m_tb", *m_tb);
  } else {
    d.field("(void*)0", static_cast<void const*>(nullptr));
  }
  return d;
}

// --- TimerQueue ---------------------------------------------------------------

TimerQueue::TimerQueue()
    : m_idleBeginPos(0),
      m_expiredCount(0),
      m_currTime(Time::now()),
      m_lastTime(m_currTime),
      m_waitTime(Time::microSeconds(ZEK_TIMER_CHECK_TIME)),
      m_running(false),
      m_woken(false),
      m_steadyStart(std::chrono::steady_clock::now()) {
  for (std::int32_t i = 0; i < ZEK_TIMER_MAX_NUM; ++i) {
    TimerBlock& tb = m_timerBlocks[i];
    // The sequence is the first argument here, while the text form prints the index first. set()
    // raises the sequence before it hands an id out.
    tb.m_nTimerID = TimerId(0xFFFFFFFFUL, static_cast<unsigned long>(i));
    tb.m_statusPos = i;
    tb.m_status = TimerBlock::IDLE;
    // From here on m_idStatus is a permutation of the slots, and m_idStatus[tb.m_statusPos] is the
    // slot of tb. set() and freeIdAt() rely on both.
    m_idStatus[i] = i;
  }
  m_callbackThread = ZEK_NEW_AT("zek::TimerQueue::TimerQueue", TimerCallbackThread)(this);
  m_callbackThread->start();
  // Raised last: until then the entry points that test running() turn callers away, the new
  // callback thread included.
  m_running.store(true, std::memory_order_release);
}

TimerQueue::~TimerQueue() {
  // Harmless after an earlier stop(): the thread handle is gone by then and the call returns
  // early.
  stop();
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  m_timeoutQueue.clear();
}

// Wall-clock start plus elapsed steady time, so setting the system clock neither fires nor delays
// timers. Five seconds after construction this gives m_lastTime + 5 s, even if the system clock
// was put back an hour meanwhile.
Time TimerQueue::clockNow() const {
  auto const elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - m_steadyStart);
  return m_lastTime + Time::microSeconds(static_cast<long long>(elapsed.count()));
}

// The sequence tells apart the successive users of a slot: once slot 3 is taken again and goes
// from sequence 7 to 8, the id (3, 7) is refused. A released slot keeps its sequence until set()
// takes it again, so a killed id can still pass here; callers therefore test m_status as well.
bool TimerQueue::validId(TimerId id) const {
  return id.index < ZEK_TIMER_MAX_NUM && m_timerBlocks[id.index].m_nTimerID.sequence == id.sequence;
}

bool TimerQueue::set(TimerId& id, unsigned long userTimerId, unsigned long intervalMs,
                     ITimerObject* object, unsigned long times, void* param) {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  if (!running()) return false;
  if (m_idleBeginPos >= ZEK_TIMER_MAX_NUM) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::set", "setTimer: timer queue full, no available timer");
    return false;
  }
  if (intervalMs > kMaxIntervalMs) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::set",
                     "setTimer: interval out of range " + std::to_string(intervalMs));
    return false;
  }
  if (times > kMaxTimes) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::set",
                     "setTimer: number of expiries out of range " + std::to_string(times));
    return false;
  }
  // Positions below m_idleBeginPos hold the slots in use, the rest the idle ones. With
  // m_idleBeginPos at 2, the slot is m_idStatus[2] and the boundary moves to 3; m_statusPos of
  // that slot is already 2.
  std::int32_t const slot = m_idStatus[m_idleBeginPos];
  ++m_idleBeginPos;
  TimerBlock& tb = m_timerBlocks[slot];
  // Makes every id handed out earlier for this slot stale.
  ++tb.m_nTimerID.sequence;
  tb.m_nUserTimerID = userTimerId;
  tb.m_nInterval = Time::milliSeconds(static_cast<long long>(intervalMs));
  tb.m_pCallBackTimerObject = object;
  tb.m_unTimes = static_cast<std::uint32_t>(times);
  tb.m_pParam = param;
  tb.m_status = TimerBlock::BUSY;
  // Counted from the time of the last check, not from this call: with the last check at 100 ms and
  // a call at 104 ms, an interval of 50 ms expires at 150 ms and is noticed by the first check at
  // or after that.
  tb.m_expiredTime = m_currTime + tb.m_nInterval;
  ZEK_LOG_DEBUG_AT("zek::TimerQueue::set", kTimerDebug, tb.traceText());
  m_timeoutQueue.insert(TimeoutBlock(&tb));
  id = tb.m_nTimerID;
  return true;
}

bool TimerQueue::reset(TimerId id, unsigned long intervalMs, unsigned long times) {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  if (!running()) return false;
  if (!validId(id)) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::reset", "resetTimer: invalid timer " + idText(id));
    return false;
  }
  TimerBlock& tb = m_timerBlocks[id.index];
  if (tb.m_status == TimerBlock::IDLE) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::reset", "resetTimer: idle timer " + tb.traceText());
    return false;
  }
  if (intervalMs > kMaxIntervalMs) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::reset",
                     "resetTimer: interval out of range " + std::to_string(intervalMs));
    return false;
  }
  if (times > kMaxTimes) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::reset",
                     "resetTimer: number of expiries out of range " + std::to_string(times));
    return false;
  }
  // The entry is found through a key built from tb, so it must go before m_expiredTime changes;
  // afterwards the old entry could not be found. A paused timer has no entry.
  m_timeoutQueue.erase(TimeoutBlock(&tb));
  tb.m_unTimes = static_cast<std::uint32_t>(times);
  tb.m_nInterval = Time::milliSeconds(static_cast<long long>(intervalMs));
  // This also revives a paused timer whose last callback has not finished: onTimerEnd() then finds
  // it BUSY and leaves it alone. A callback can thus keep its own timer going by resetting it.
  tb.m_status = TimerBlock::BUSY;
  tb.m_expiredTime = m_currTime + tb.m_nInterval;
  ZEK_LOG_DEBUG_AT("zek::TimerQueue::reset", kTimerDebug, tb.traceText());
  m_timeoutQueue.insert(TimeoutBlock(&tb));
  return true;
}

// Expiries already handed to the callback thread are not withdrawn; the END event is queued behind
// them, so the object may still be called after this returns.
void TimerQueue::kill(TimerId id) {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  if (!running()) return;
  if (!validId(id)) {
    ZEK_LOG_WARNING_AT("zek::TimerQueue::kill", "killTimer: invalid timer " + idText(id));
    return;
  }
  TimerBlock& tb = m_timerBlocks[id.index];
  if (tb.m_status == TimerBlock::IDLE) {
    ZEK_LOG_WARNING_AT("zek::TimerQueue::kill", "killTimer: idle timer " + tb.traceText());
    return;
  }
  ZEK_LOG_DEBUG_AT("zek::TimerQueue::kill", kTimerDebug, tb.traceText());
  release(tb);
}

void TimerQueue::release(TimerBlock& tb) {
  // First, because the push may throw: the timer then still has its slot, status and queue entry.
  // The callback block copies what it needs from tb, so the slot may be reused before the event is
  // delivered.
  pushCallback(TimerCallbackBlock::END, tb);
  m_timeoutQueue.erase(TimeoutBlock(&tb));
  freeIdAt(tb.m_statusPos);
  tb.m_status = TimerBlock::IDLE;
}

// Frees a position in constant time by swapping it with the last one in use. With m_idStatus = 4,
// 7, 2 and three in use, freeing position 0 gives 2, 7, 4 with two in use; slot 2 now records
// position 0 and slot 4 position 2. The slot just freed is the next one set() takes.
void TimerQueue::freeIdAt(std::int32_t pos) {
  if (pos < 0 || static_cast<std::uint32_t>(pos) >= m_idleBeginPos) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::freeIdAt",
                     "killTimer: already free pos " + std::to_string(pos));
    return;
  }
  --m_idleBeginPos;
  std::int32_t const last = static_cast<std::int32_t>(m_idleBeginPos);
  if (pos != last) {
    std::int32_t const freed = m_idStatus[pos];
    std::int32_t const other = m_idStatus[last];
    m_idStatus[pos] = other;
    m_idStatus[last] = freed;
    m_timerBlocks[other].m_statusPos = pos;
    m_timerBlocks[freed].m_statusPos = last;
  }
}

void TimerQueue::pushCallback(std::uint32_t event, TimerBlock& tb) {
  // A missing thread is a broken queue: the handle throws
  // NullHandleException.
  m_callbackThread->push(TimerCallbackBlock(event, &tb));
}

void TimerQueue::check() {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  if (!running()) return;
  auto const t0 = std::chrono::steady_clock::now();
  m_currTime = clockNow();
  doCheck();
  auto const cost =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  m_tc.go(Time::microSeconds(static_cast<long long>(cost.count())));
}

void TimerQueue::doCheck() {
  m_expiredCount = 0;
  auto it = m_timeoutQueue.begin();
  // The queue is ordered by expiry time, so the first entry still in the future ends the search.
  // Entries beyond the limit stay queued for the next check.
  while (it != m_timeoutQueue.end() && it->m_expiredTime <= m_currTime &&
         m_expiredCount < ZEK_TIMER_MAX_NUM) {
    m_expired[m_expiredCount++] = it->m_nTimerID;
    ++it;
  }
  // Expired entries are removed before any is handled, because onTimer() inserts new ones. A timer
  // with interval 0 is due again at this same check time; handled inside the loop above it would
  // be found over and over, whereas now it fires once per check.
  m_timeoutQueue.erase(m_timeoutQueue.begin(), it);
  if (m_expiredCount == 0) return;
  ZEK_LOG_DEBUG_AT("zek::TimerQueue::doCheck", kTimerTrace,
                   "expired timers = " + std::to_string(m_expiredCount));
  Time const checkTime = m_currTime;
  for (std::uint32_t i = 0; i < m_expiredCount; ++i) onTimer(m_expired[i], checkTime);
}

void TimerQueue::onTimer(TimerId id, Time const& checkTime) {
  if (id.index >= ZEK_TIMER_MAX_NUM) return;  // never armed: an expiry entry holds a slot's id
  TimerBlock& tb = m_timerBlocks[id.index];
  ZEK_LOG_DEBUG_AT("zek::TimerQueue::onTimer", kTimerTrace, "onTimer: " + tb.traceText());
  if (tb.m_status != TimerBlock::BUSY) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::onTimer", "onTimer: already free timer " + tb.traceText());
    return;
  }
  if (!tb.m_pCallBackTimerObject) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::onTimer",
                     "onTimer: null callback object for timer " + tb.traceText());
    return;
  }
  // A count of 0 means without end. With 2, the first expiry leaves 1 and the timer stays BUSY;
  // the second leaves 0 and pauses it. The slot is not freed here but in onTimerEnd(), after a
  // callback has been delivered.
  if (tb.m_unTimes != 0 && --tb.m_unTimes == 0) {
    tb.m_status = TimerBlock::PAUSED;
    ZEK_LOG_DEBUG_AT("zek::TimerQueue::onTimer", kTimerTrace, "set to paused " + tb.traceText());
  }
  pushCallback(TimerCallbackBlock::EXPIRED, tb);
  if (tb.m_status == TimerBlock::BUSY) {
    ZEK_LOG_DEBUG_AT("zek::TimerQueue::onTimer", kTimerTrace, "more times " + tb.traceText());
    // The next expiry counts from this check, not from the planned time: due at 100 ms, noticed at
    // 108 ms, interval 50 ms gives 158 ms. A late check therefore causes no burst of catch-up
    // expiries, but the delays add up.
    tb.m_expiredTime = checkTime + tb.m_nInterval;
    m_timeoutQueue.insert(TimeoutBlock(&tb));
  }
}

// Called on the callback thread after each delivered expiry, and only a paused timer is released.
// If several expiries were pending, the first one delivered may already release it; END still
// comes after the others, being appended last, and their own calls find the slot IDLE and do
// nothing.
void TimerQueue::onTimerEnd(TimerId id) {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  if (!running()) return;
  if (!validId(id)) {
    ZEK_LOG_ERROR_AT("zek::TimerQueue::onTimerEnd",
                     "onTimerEnd: already killed timer " + idText(id));
    return;
  }
  TimerBlock& tb = m_timerBlocks[id.index];
  if (tb.m_status == TimerBlock::PAUSED) {
    ZEK_LOG_DEBUG_AT("zek::TimerQueue::onTimerEnd", kTimerTrace, "release " + tb.traceText());
    release(tb);
  }
}

bool TimerQueue::wait() {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  // The flag keeps a wake() that came before the wait, which the notification alone would lose. A
  // timeout returns true as well, so that the caller goes on to check().
  if (!m_woken) m_monitor.timedWait(m_waitTime);
  m_woken = false;
  return true;
}

void TimerQueue::wake() {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  m_woken = true;
  m_monitor.notifyAll();
}

void TimerQueue::stop() {
  // Cleared before anything else, so that new calls are refused while the thread is being stopped.
  m_running.store(false, std::memory_order_release);
  Handle<TimerCallbackThread> t;
  {
    ScopedLock<Monitor<RecMutex>> g(m_monitor);
    // Taken out under the monitor, so that of several callers just one gets the thread and the
    // others return below.
    t.swap(m_callbackThread);
  }
  if (!t) return;
  // The queue may be deleted as soon as this returns: the thread must not
  // reach it any more, even when it is the caller and cannot be joined.
  t->detach();
  // Outside the monitor: the callback thread may be waiting for it in onTimerEnd(), and stopping
  // the thread with the monitor held could then deadlock.
  t->stop();
  // Drops the callbacks still pending and releases those blocked in waitFor().
  t->finish();
}

void TimerQueue::onThreadExit(Thread*) {}

// Null once stop() has taken the thread.
Handle<TimerCallbackThread> TimerQueue::callbackThread() const {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  return m_callbackThread;
}

// Includes paused timers, which keep their slot until released; armedCount() does not, as they
// have no queue entry.
unsigned int TimerQueue::busyCount() const {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  return m_idleBeginPos;
}

std::size_t TimerQueue::armedCount() const {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  return m_timeoutQueue.size();
}

dumper& TimerQueue::dump(dumper& d) const {
  ScopedLock<Monitor<RecMutex>> g(m_monitor);
  DumpBlock b(d, "zek::TimerQueue");
  d.field("m_idleBeginPos", m_idleBeginPos)
      .field("m_idStatus", IdStatusText{m_idStatus, m_idleBeginPos})
      .field("m_tc", m_tc)
      .field("m_currTime", m_currTime)
      .field("m_lastTime", m_lastTime)
      .field("m_waitTime", DurationText{m_waitTime})
      .field("m_timeoutQueue", m_timeoutQueue);
  return d;
}

std::ostream& TimerQueue::dump(std::ostream& os) const { return dumpTo(os, *this, false); }

}  // namespace zek
