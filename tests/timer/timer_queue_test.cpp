// The timer identifiers and the timer queue, driven by hand: each check()
// is one round of the timeout thread, so the expiries are deterministic
// (interval 0 expires at the next check); the callbacks still arrive on the
// queue's own callback thread.
#include "zek/timer/timer_queue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "timer_fixture.h"
#include "zek/log/dumper.h"
#include "zek/timer/timer_block.h"
#include "zek/timer/timer_callback_block.h"
#include "zek/util/system.h"

namespace {

using zek::TimerId;
using zek::TimerQueue;
using namespace zek_timer_test;

// The packed form is the low 15 bits of the sequence shifted left by 17, or-ed with the slot
// index, so (seq 1, idx 3) gives 131072 + 3 = 131075. The text form prints the index first and the
// sequence uncut.
TEST(TimerId, PackingAndTextForm) {
  struct Case {
    unsigned long seq, idx, packed;
    char const* text;
  } const cases[] = {
      {0, 0, 0, "(0, 0)"},
      {0, 1, 1, "(1, 0)"},
      {1, 3, (1UL << 17) | 3, "(3, 1)"},
      {0x7FFF, 299, (0x7FFFUL << 17) | 299, "(299, 32767)"},
      // Only the low 15 bits of the sequence are packed.
      {0x8001, 5, (1UL << 17) | 5, "(5, 32769)"},
  };
  for (Case const& c : cases) {
    TimerId const id(c.seq, c.idx);
    EXPECT_EQ(c.packed, id.get()) << c.text;
    std::ostringstream os;
    os << id;
    EXPECT_EQ(c.text, os.str());
    zek::dumper d;
    d << id;
    EXPECT_EQ(c.text, std::string(d.str()));
    // An identifier rebuilt from its packed value has lost the high sequence bits: 0x8001 comes
    // back as sequence 1, although the first identifier still prints 32769.
    TimerId const back(c.packed);
    EXPECT_EQ(c.packed, back.get());
    EXPECT_EQ(c.idx, back.index);
    EXPECT_EQ(c.seq & 0x7FFF, back.sequence);
  }
  // Empty is marked by all-ones fields and not by zero, because (0, 0) packs to 0 and is the real
  // identifier of the first timer a new queue hands out.
  TimerId e;
  EXPECT_TRUE(e.empty());
  EXPECT_EQ(0xFFFFFFFFu, e.sequence);
  EXPECT_EQ(0xFFFFFFFFu, e.index);
  EXPECT_FALSE(TimerId(0, 0).empty());
  TimerId r(4, 2);
  r.reset();
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(0xFFFFFFFFUL, TimerId::INVALID);
  // Comparisons use the packed values: (seq 0, slot 5) < (seq 1, slot 0).
  EXPECT_LT(TimerId(0, 5), TimerId(1, 0));
  EXPECT_GT(TimerId(1, 0), TimerId(0, 5));
  // Equality also uses the packed value, so sequences that differ by 32768 compare equal: 0x8000 &
  // 0x7FFF is 0, and both sides pack to 1.
  EXPECT_EQ(TimerId(0x8000, 1), TimerId(0, 1));
  EXPECT_NE(TimerId(0, 1), TimerId(0, 2));
  EXPECT_LE(TimerId(0, 1), TimerId(0, 1));
  EXPECT_GE(TimerId(0, 2), TimerId(0, 1));
}

TEST(TimerBlock, StatusTextAndTraceText) {
  EXPECT_STREQ("IDLE", zek::TimerBlock::statusText(0));
  EXPECT_STREQ("BUSY", zek::TimerBlock::statusText(1));
  EXPECT_STREQ("PAUSED", zek::TimerBlock::statusText(2));
  EXPECT_STREQ("UNKNOWN", zek::TimerBlock::statusText(3));
  EXPECT_STREQ("UNKNOWN", zek::TimerBlock::statusText(-1));
  zek::TimerBlock b;
  b.m_nTimerID = TimerId(2, 7);
  b.m_nInterval = zek::Time::milliSeconds(1500);
  b.m_unTimes = 4;
  // The trace text is the identifier, then the interval and the number of times. The duration is
  // formatted by the same Time call, so the check does not depend on how a duration is written.
  EXPECT_EQ("(7, 2)(" + std::string(zek::Time::milliSeconds(1500).toDuration()) + ", 4)",
            std::string(b.traceText()));
}

TEST(TimeoutBlock, OrderByTimeThenIdentifier) {
  zek::TimerBlock a, b, c;
  a.m_nTimerID = TimerId(1, 0);  // packed 1 << 17
  b.m_nTimerID = TimerId(0, 9);  // packed 9
  c.m_nTimerID = TimerId(0, 1);
  a.m_expiredTime = b.m_expiredTime = zek::Time(100);
  c.m_expiredTime = zek::Time(200);
  zek::TimeoutBlock const ta(&a), tb(&b), tc(&c);
  // Both expire at 100, so the identifier decides: 9 comes before 131072.
  EXPECT_TRUE(tb < ta);
  EXPECT_FALSE(ta < tb);
  // The time outranks the identifier: c has the smallest identifier, 1, but expires at 200 and
  // therefore sorts after a.
  EXPECT_TRUE(ta < tc);
  EXPECT_TRUE(ta == zek::TimeoutBlock(&a));
  EXPECT_TRUE(ta != tb);
}

TEST(TimerCallbackBlock, ExecByEventType) {
  Records rec;
  Recorder obj;
  zek::TimerBlock tb;
  tb.m_nTimerID = TimerId(1, 2);
  tb.m_pCallBackTimerObject = &obj;
  tb.m_nUserTimerID = 9;
  int param = 0;
  tb.m_pParam = &param;
  zek::TimerCallbackBlock expiry(zek::TimerCallbackBlock::EXPIRED, &tb);
  zek::TimerCallbackBlock end(zek::TimerCallbackBlock::END, &tb);
  EXPECT_TRUE(expiry.exec());  // the queue is told after an expiry
  EXPECT_FALSE(end.exec());
  std::vector<Event> ev = obj.events();
  ASSERT_EQ(2u, ev.size());
  EXPECT_EQ(EXPIRY, ev[0].kind);
  EXPECT_EQ(END, ev[1].kind);
  EXPECT_EQ(TimerId(1, 2), ev[1].id);
  EXPECT_EQ(9ul, ev[1].user);
  EXPECT_EQ(&param, ev[1].param);
  // Without object nothing is called; the answers stay.
  expiry.m_pCallBackTimerObject = end.m_pCallBackTimerObject = nullptr;
  EXPECT_TRUE(expiry.exec());
  EXPECT_FALSE(end.exec());
  EXPECT_EQ(2u, obj.events().size());
  // A default-made block carries an event that is neither EXPIRED nor END. exec() then logs a
  // warning and answers false, so the queue is not told of an expiry.
  zek::TimerCallbackBlock unknown;
  EXPECT_EQ(0xFFFFFFFFu, unknown.m_event);
  EXPECT_FALSE(unknown.exec());
  EXPECT_TRUE(rec.has("unknown timer callback event type"));
  EXPECT_TRUE(rec.has("<WARNING>"));
}

// The pool: identifiers, exhaustion, re-use of the freed slot.
TEST(TimerQueue, PoolHandsOutAndReusesSlots) {
  Records rec;
  Recorder obj;
  // Locals are destroyed in reverse order, so the queue goes before the recorder that its callback
  // thread calls. Keep the recorder declared first; otherwise it would be gone while the queue
  // still exists.
  TimerQueue q;
  std::vector<TimerId> ids(ZEK_TIMER_MAX_NUM);
  // Times 0 means no limit, and nothing here calls check(), so the timers hold their slots until
  // they are killed.
  for (int i = 0; i < ZEK_TIMER_MAX_NUM; ++i)
    ASSERT_TRUE(q.set(ids[i], 1, 60000, &obj, 0, nullptr)) << i;
  EXPECT_EQ(0u, ids[0].sequence);
  EXPECT_EQ(0u, ids[0].index);
  EXPECT_EQ(0ul, ids[0].get());
  EXPECT_EQ(1u, ids[1].index);
  EXPECT_EQ(299u, ids[299].index);
  // Busy counts the slots in use, armed the timers waiting for an expiry. They can differ: a timer
  // that has fired and was not re-armed is busy but no longer armed.
  EXPECT_EQ(300u, q.busyCount());
  EXPECT_EQ(300u, q.armedCount());

  TimerId extra;
  EXPECT_FALSE(q.set(extra, 1, 10, &obj, 0, nullptr));
  EXPECT_TRUE(extra.empty());  // untouched
  EXPECT_TRUE(rec.has("setTimer: timer queue full, no available timer"));
  EXPECT_TRUE(rec.has("<ERROR>"));

  // Last freed, first re-used, with a sequence one higher.
  q.kill(ids[137]);
  q.kill(ids[42]);
  TimerId a, b;
  ASSERT_TRUE(q.set(a, 1, 60000, &obj, 0, nullptr));
  ASSERT_TRUE(q.set(b, 1, 60000, &obj, 0, nullptr));
  // Slot 137 was freed first and 42 last, so a gets 42 and b gets 137. Both had sequence 0 and now
  // carry 1.
  EXPECT_EQ(42u, a.index);
  EXPECT_EQ(1u, a.sequence);
  EXPECT_EQ(137u, b.index);
  EXPECT_EQ(1u, b.sequence);
  EXPECT_FALSE(q.set(extra, 1, 10, &obj, 0, nullptr));

  // ids[42] and ids[137] are stale by now, since their slots belong to a and b. Killing them would
  // only log a warning, so those two slots are freed through the new identifiers.
  for (int i = 0; i < ZEK_TIMER_MAX_NUM; ++i)
    if (i != 42 && i != 137) q.kill(ids[i]);
  q.kill(a);
  q.kill(b);
  EXPECT_EQ(0u, q.busyCount());
  EXPECT_EQ(0u, q.armedCount());
  // 302 is the 300 first timers plus a and b, one end callback for each kill. The counts above
  // drop inside kill() itself, while the end callbacks arrive later on the other thread and must
  // be waited for.
  EXPECT_TRUE(obj.waitUntil([&] { return obj.count(END) == 302; }));
  EXPECT_EQ(0, obj.count(EXPIRY));
}

// Stale, out-of-range and idle identifiers are refused with their records.
TEST(TimerQueue, StaleIdentifiersAreRefused) {
  Records rec;
  Recorder obj;
  TimerQueue q;
  TimerId old, now;
  ASSERT_TRUE(q.set(old, 1, 60000, &obj, 0, nullptr));
  q.kill(old);
  ASSERT_TRUE(q.set(now, 1, 60000, &obj, 0, nullptr));
  ASSERT_EQ(old.index, now.index);  // the same slot, handed out again
  // Setting and killing may have logged as well; clearing makes sure that the texts found below
  // come from the refused calls.
  rec.clear();

  EXPECT_FALSE(q.reset(old, 10, 0));
  EXPECT_TRUE(rec.has("resetTimer: invalid timer (0, 0)"));
  q.kill(old);
  EXPECT_TRUE(rec.has("killTimer: invalid timer (0, 0)"));
  EXPECT_TRUE(rec.has("<WARNING>"));
  // Index 300 is one past the last slot, 299.
  EXPECT_FALSE(q.reset(TimerId(0, 300), 10, 0));
  EXPECT_TRUE(rec.has("resetTimer: invalid timer (300, 0)"));
  q.kill(TimerId());
  EXPECT_TRUE(rec.has("killTimer: invalid timer (4294967295, 4294967295)"));

  // The current identifier is still fine; once killed its slot is idle.
  EXPECT_TRUE(q.reset(now, 60000, 0));
  q.kill(now);
  rec.clear();
  // A kill leaves the sequence in the slot, and only the next set raises it. A killed identifier
  // therefore still matches and is called idle, whereas one whose slot was handed out again is
  // called invalid.
  q.kill(now);
  EXPECT_TRUE(rec.has("killTimer: idle timer (0, 1)(")) << rec.all();
  EXPECT_FALSE(q.reset(now, 10, 0));
  EXPECT_TRUE(rec.has("resetTimer: idle timer (0, 1)(")) << rec.all();

  // Values that do not fit are refused, never cut.
  TimerId big;
  // The times value is one more than 32 bits can hold. Cut to 32 bits it would be 0, which would
  // turn a limited timer into an endless one.
  EXPECT_FALSE(q.set(big, 1, 10, &obj, 0x100000000UL, nullptr));
  EXPECT_FALSE(q.set(big, 1, ~0UL, &obj, 0, nullptr));
  EXPECT_TRUE(big.empty());
  EXPECT_EQ(0u, q.busyCount());

  // Only old and now were ever set, so there are two end callbacks; a refused set produces none.
  EXPECT_TRUE(obj.waitUntil([&] { return obj.count(END) == 2; }));
}

TEST(TimerQueue, LimitedTimerEndsByItself) {
  Recorder obj;
  TimerQueue q;
  int param = 0;
  TimerId once, thrice;
  ASSERT_TRUE(q.set(once, 7, 0, &obj, 1, &param));
  ASSERT_TRUE(q.set(thrice, 8, 0, &obj, 3, &param));
  // The first timer fires in round 1, the other in rounds 1 to 3. Rounds 4 and 5 must add nothing.
  for (int i = 0; i < 5; ++i) q.check();  // two rounds more than needed
  EXPECT_TRUE(obj.waitUntil([&] { return obj.count(END) == 2; }));
  EXPECT_EQ(1, obj.count(EXPIRY, once));
  EXPECT_EQ(1, obj.count(END, once));
  EXPECT_EQ(3, obj.count(EXPIRY, thrice));
  EXPECT_EQ(1, obj.count(END, thrice));
  // The end is the last callback, and the callbacks carry user id and
  // parameter.
  std::vector<Event> ev = obj.events();
  for (Event const& e : ev) {
    EXPECT_EQ(&param, e.param);
    EXPECT_EQ(e.id == once ? 7ul : 8ul, e.user);
  }
  EXPECT_EQ(END, ev.back().kind);
  // Nothing waits between the last end callback and this check, so it relies on a slot being freed
  // before its end callback is delivered.
  EXPECT_EQ(0u, q.busyCount());  // idle without a kill
}

TEST(TimerQueue, PeriodicTimerRunsUntilKilled) {
  Recorder obj;
  TimerQueue q;
  TimerId id;
  ASSERT_TRUE(q.set(id, 1, 0, &obj, 0, nullptr));
  for (int i = 0; i < 10; ++i) q.check();
  EXPECT_TRUE(obj.waitUntil([&] { return obj.count(EXPIRY) == 10; }));
  EXPECT_EQ(1u, q.armedCount());  // re-armed after every expiry
  q.kill(id);
  // With interval 0 a timer that was still armed would fire an eleventh time here.
  q.check();
  EXPECT_TRUE(obj.waitUntil([&] { return obj.count(END) == 1; }));
  EXPECT_EQ(10, obj.count(EXPIRY));
  EXPECT_EQ(0u, q.armedCount());
}

TEST(TimerQueue, DueTimersFireInExpiryThenIdentifierOrder) {
  Recorder obj;
  TimerQueue q;
  // Free slots 0 and 1 so that the next two sets get slot 1 first.
  TimerId x0, x1;
  ASSERT_TRUE(q.set(x0, 1, 60000, &obj, 0, nullptr));
  ASSERT_TRUE(q.set(x1, 1, 60000, &obj, 0, nullptr));
  // The kill order matters: x1 is freed last, so its slot 1 is handed out first. That gives the
  // timer set first the larger identifier, and the order of setting cannot be mistaken for the
  // order of firing.
  q.kill(x0);
  q.kill(x1);
  TimerId a, b, later;
  ASSERT_TRUE(q.set(a, 1, 0, &obj, 1, nullptr));  // slot 1
  ASSERT_TRUE(q.set(b, 2, 0, &obj, 1, nullptr));  // slot 0: smaller identifier
  ASSERT_TRUE(q.set(later, 3, 60000, &obj, 1, nullptr));
  ASSERT_EQ(1u, a.index);
  ASSERT_EQ(0u, b.index);
  q.check();
  ASSERT_TRUE(obj.waitUntil([&] { return obj.count(EXPIRY) == 2; }));
  std::vector<Event> ev = obj.events();
  std::vector<unsigned long> order;
  // End callbacks may lie between the two expiries, so only the expiries are compared.
  for (Event const& e : ev)
    if (e.kind == EXPIRY) order.push_back(e.user);
  // Slot 0 with sequence 1 packs to 131072 and slot 1 with sequence 1 to 131073, so user 2 fires
  // before user 1.
  EXPECT_EQ((std::vector<unsigned long>{2, 1}), order);
  q.kill(later);
}

// Callbacks run without the queue's lock: they may set, reset and kill
// timers, and re-arm their own paused timer.
TEST(TimerQueue, CallbacksMayChangeTimers) {
  Recorder obj;
  Recorder other;
  TimerQueue q;
  TimerId self, victim, resetMe, made;
  // Atomic because the hook counts on the callback thread while the test thread reads.
  std::atomic<int> rearmed{0};
  obj.hook = [&](Event const& e) {
    if (e.kind != EXPIRY) return;
    // fetch_add returns the old value, so only the first expiry makes the changes. The second
    // expiry of the re-armed timer passes through, and the timer can end.
    if (rearmed.fetch_add(1) == 0) {
      // The last expiry of a one-shot timer, still running: re-arm it.
      EXPECT_TRUE(q.reset(e.id, 0, 1));
      q.kill(victim);
      EXPECT_TRUE(q.reset(resetMe, 0, 1));
      EXPECT_TRUE(q.set(made, 9, 0, &other, 1, nullptr));
    }
  };
  ASSERT_TRUE(q.set(self, 1, 0, &obj, 1, nullptr));
  ASSERT_TRUE(q.set(victim, 2, 60000, &other, 0, nullptr));
  ASSERT_TRUE(q.set(resetMe, 3, 60000, &other, 0, nullptr));
  q.check();
  // The victim's end callback is delivered by the same thread that runs the hook, so it can arrive
  // only after the hook has returned. Seeing it proves that the reset and the set are done too,
  // and the next check() finds all three timers due.
  ASSERT_TRUE(obj.waitUntil([&] { return rearmed.load() == 1 && other.count(END) == 1; }));
  // The re-armed timer is alive: it fires again and only then ends.
  q.check();
  EXPECT_TRUE(obj.waitUntil([&] { return obj.count(END, self) == 1; }));
  EXPECT_EQ(2, obj.count(EXPIRY, self));
  EXPECT_TRUE(other.waitUntil(
      [&] { return other.count(END, resetMe) == 1 && other.count(END, made) == 1; }));
  EXPECT_EQ(1, other.count(EXPIRY, resetMe));
  EXPECT_EQ(1, other.count(EXPIRY, made));
  EXPECT_EQ(0, other.count(EXPIRY, victim));
  EXPECT_EQ(1, other.count(END, victim));
  EXPECT_EQ(0u, q.busyCount());
}

// A callback that throws is reported; the callback thread goes on and the
// one-shot timer is still released.
TEST(TimerQueue, AThrowingCallbackDoesNotStopTheDelivery) {
  Records rec;
  Recorder obj;
  // An exception that left a thread's function would end the process through std::terminate, so
  // the delivery loop has to catch it. Only the first timer's expiry throws; its end callback goes
  // through.
  obj.hook = [](Event const& e) {
    if (e.kind == EXPIRY && e.user == 1) throw std::runtime_error("boom");
  };
  TimerQueue q;
  TimerId bad, good;
  ASSERT_TRUE(q.set(bad, 1, 0, &obj, 1, nullptr));
  ASSERT_TRUE(q.set(good, 2, 0, &obj, 1, nullptr));
  q.check();
  EXPECT_TRUE(obj.waitUntil([&] { return obj.count(END) == 2; }));
  EXPECT_EQ(1, obj.count(EXPIRY, good));
  EXPECT_TRUE(rec.has("timer callback failed: boom")) << rec.all();
  EXPECT_EQ(0u, q.busyCount());
}

TEST(TimerQueue, TimerWithoutObjectIsReportedAndStaysBusy) {
  Records rec;
  TimerQueue q;
  TimerId id;
  ASSERT_TRUE(q.set(id, 1, 0, nullptr, 0, nullptr));
  q.check();
  // No wait is needed: the missing object is noticed inside check(), on the calling thread, and
  // not at delivery.
  EXPECT_TRUE(rec.has("onTimer: null callback object for timer (0, 0)(")) << rec.all();
  EXPECT_EQ(1u, q.busyCount());
  // The timer has no limit, yet it is not re-armed. It keeps its slot until somebody kills it.
  EXPECT_EQ(0u, q.armedCount());
  q.kill(id);
  EXPECT_EQ(0u, q.busyCount());
}

TEST(TimerQueue, DebugRecordsFollowTheirCategories) {
  Records rec;
  zek::logger& log = rec.log();
  bool const wasDebug = log.debugOn();
  log.debugOn(true);
  log.logOn("TIMER.DEBUG", true);
  log.logOn("TIMER.TRACE", true);
  {
    Recorder obj;
    TimerQueue q;
    TimerId id;
    // Two times show both paths: the first check logs "more times" and re-arms the timer, the
    // second takes the last expiry and logs "set to paused".
    ASSERT_TRUE(q.set(id, 1, 0, &obj, 2, nullptr));
    std::string const trace = "(0, 0)(" + std::string(zek::Time().toDuration()) + ", 2)";
    EXPECT_TRUE(rec.has("TIMER.DEBUG")) << rec.all();
    EXPECT_TRUE(rec.has(trace)) << rec.all();
    q.check();
    EXPECT_TRUE(rec.has("expired timers = 1")) << rec.all();
    EXPECT_TRUE(rec.has("onTimer: (0, 0)(")) << rec.all();
    EXPECT_TRUE(rec.has("more times (0, 0)(")) << rec.all();
    obj.waitUntil([&] { return obj.count(EXPIRY) == 1; });
    q.check();
    EXPECT_TRUE(rec.has("set to paused (0, 0)(")) << rec.all();
    EXPECT_TRUE(obj.waitUntil([&] { return obj.count(END) == 1; }));
    // The release is logged from the callback thread after the last expiry, so this record has to
    // be waited for, unlike those written by check() itself.
    EXPECT_TRUE(obj.waitUntil([&] { return rec.has("release (0, 0)("); })) << rec.all();
  }
  log.logOn("TIMER.DEBUG", false);
  log.logOn("TIMER.TRACE", false);
  log.debugOn(wasDebug);
  // With the categories off again, a complete timer life must leave no record of them; older
  // records would spoil that check.
  rec.clear();
  {
    Recorder obj;
    TimerQueue q;
    TimerId id;
    ASSERT_TRUE(q.set(id, 1, 0, &obj, 1, nullptr));
    q.check();
    EXPECT_TRUE(obj.waitUntil([&] { return obj.count(END) == 1; }));
  }
  EXPECT_FALSE(rec.has("TIMER.")) << rec.all();
}

TEST(TimerQueue, StoppedQueueRefusesEverything) {
  Recorder obj;
  TimerQueue q;
  TimerId id;
  ASSERT_TRUE(q.set(id, 1, 60000, &obj, 0, nullptr));
  q.stop();
  EXPECT_FALSE(q.running());
  TimerId other;
  EXPECT_FALSE(q.set(other, 1, 0, &obj, 0, nullptr));
  EXPECT_TRUE(other.empty());
  EXPECT_FALSE(q.reset(id, 10, 0));
  q.kill(id);  // nothing
  q.check();   // nothing
  q.onTimerEnd(id);
  // stop() does not free the slot, and neither do kill() and onTimerEnd() afterwards, so the timer
  // still counts as busy.
  EXPECT_EQ(1u, q.busyCount());
  EXPECT_TRUE(q.callbackThread().isNull());
  q.stop();  // twice is harmless
}

TEST(TimerQueue, Dump) {
  Recorder obj;
  TimerQueue q;
  zek::dumper empty;
  q.dump(empty);
  std::string const e = empty.str();
  EXPECT_EQ(0u, e.find("@zek::TimerQueue {")) << e;
  EXPECT_NE(std::string::npos, e.find("m_idleBeginPos = 0")) << e;
  EXPECT_NE(std::string::npos, e.find("m_idStatus = ()")) << e;

  TimerId a, b, c;
  ASSERT_TRUE(q.set(a, 5, 60000, &obj, 0, nullptr));
  ASSERT_TRUE(q.set(b, 6, 60000, nullptr, 2, nullptr));
  ASSERT_TRUE(q.set(c, 7, 60000, &obj, 0, nullptr));
  // Positions below m_idleBeginPos list the busy slots. Before the kill they are (0, 1, 2); the
  // last busy one fills the gap and the boundary drops to 2, leaving (2, 1). Timer b keeps
  // position 1, hence "m_statusPos = 1" below.
  q.kill(a);  // slot 2 moves to position 0
  zek::dumper d;
  q.dump(d);
  std::string const s = d.str();
  char const* expected[] = {
      "m_idleBeginPos = 2",
      "m_idStatus = (2, 1)",
      "m_tc = ",
      "m_currTime = ",
      "m_lastTime = ",
      "m_waitTime = ",
      "m_timeoutQueue = @zek::set {",
      "@zek::TimeoutBlock {",
      "m_nTimerID = (1, 0)",
      "*m_tb = @zek::TimerBlock {",
      "m_statusPos = 1",
      "m_unTimes = 2",
      "(void*)0 = ",
      "m_nUserTimerID = 6",
      "m_status = \"BUSY\"",
      "m_nTimerID = (2, 0)",
  };
  // Each fragment is searched from the start, so their order is not checked. The times appear by
  // name only, because their values change from run to run.
  for (char const* x : expected) EXPECT_NE(std::string::npos, s.find(x)) << x << "\n" << s;
  std::ostringstream os;
  q.dump(os);
  EXPECT_EQ(s, os.str());
}

// While the process is closing, expiry callbacks are dropped and end
// callbacks still delivered.  The flag is never reset: in a child process.
TEST(TimerQueue, ClosingDropsExpiriesButNotEnds) {
  // In this style the child process runs the test program anew instead of going on from a bare
  // fork, which would copy only the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code, where 1 to 4 name the step that failed. The queue
  // sits in an inner block because std::_Exit runs no destructors. One expiry arrives before the
  // closing, the two later checks add none, and the kill still brings the end.
  EXPECT_EXIT(
      {
        Recorder obj;
        int rc = 0;
        {
          TimerQueue q;
          TimerId id;
          if (!q.set(id, 1, 0, &obj, 0, nullptr)) rc = 1;
          q.check();
          if (!obj.waitUntil([&] { return obj.count(EXPIRY) == 1; })) rc = 2;
          zek::System::close();
          q.check();
          q.check();
          q.kill(id);
          // The end comes after every expiry queued before it.
          if (!obj.waitUntil([&] { return obj.count(END) == 1; })) rc = 3;
          if (obj.count(EXPIRY) != 1) rc = 4;
        }
        std::_Exit(rc);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
