// The timer service as applications use it: TimerManager's life cycle and
// Timer_T, with the real timeout and callback threads.
#include "zek/timer/timer_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "timer_fixture.h"
#include "zek/log/dumper.h"
#include "zek/log/log_factory.h"
#include "zek/timer/timer_T.h"

namespace {

using zek::TimerId;
using zek::TimerManager;
using namespace zek_timer_test;

// A fresh, unstarted manager (the library's own timers may have started
// the current one).
TimerManager* freshManager() {
  zek::logger_factory::instance("ZEK");  // its write-out timer starts a service
  if (TimerManager* m = TimerManager::existing()) m->stop();
  return TimerManager::instance();
}

TEST(TimerManager, LifeCycle) {
  TimerManager* m = freshManager();
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(m, TimerManager::existing());
  EXPECT_FALSE(m->started());
  EXPECT_EQ(0ul, m->generation());
  Recorder obj;
  TimerId id(3, 4);
  EXPECT_FALSE(m->setTimer(id, 1, 10, &obj, 0, nullptr));
  EXPECT_EQ(3u, id.sequence);  // untouched
  EXPECT_EQ(4u, id.index);
  EXPECT_FALSE(m->resetTimer(id, 10, 0));
  m->killTimer(id);  // nothing
  zek::dumper unstarted;
  m->dump(unstarted);
  EXPECT_EQ("", std::string(unstarted.str()));

  EXPECT_EQ(0, m->start());
  unsigned long const gen = m->generation();
  EXPECT_NE(0ul, gen);
  EXPECT_EQ(0, m->start());  // a second start makes no new queue or thread
  EXPECT_EQ(gen, m->generation());
  zek::dumper d;
  m->dump(d);
  std::string const s = d.str();
  EXPECT_EQ(0u, s.find("@zek::TimerManager {")) << s;
  EXPECT_NE(std::string::npos, s.find("*m_timerQueue = @zek::TimerQueue {")) << s;
  EXPECT_NE(std::string::npos, s.find("ZEK_TIMER_MAX_NUM = 300")) << s;
  EXPECT_NE(std::string::npos, s.find("ZEK_TIMER_CHECK_TIME = 50000")) << s;
  // Expiries arrive through the timeout thread, about every 50 ms.
  ASSERT_TRUE(m->setTimer(id, 5, 20, &obj, 3, nullptr));
  EXPECT_TRUE(obj.waitUntil([&] { return obj.count(END, id) == 1; }));
  EXPECT_EQ(3, obj.count(EXPIRY, id));

  m->stop();
  EXPECT_EQ(nullptr, TimerManager::existing());
  TimerManager* again = TimerManager::instance();
  EXPECT_FALSE(again->started());
  TimerId other;
  EXPECT_FALSE(again->setTimer(other, 1, 10, &obj, 0, nullptr));
  EXPECT_TRUE(other.empty());
  again->start();
  EXPECT_GT(again->generation(), gen);
  EXPECT_TRUE(again->setTimer(other, 1, 10, &obj, 1, nullptr));
  EXPECT_TRUE(obj.waitUntil([&] { return obj.count(END, other) == 1; }));
}

TEST(TimerManager, StopDropsQueuedCallbacksAndJoins) {
  TimerManager* m = TimerManager::instance();
  m->start();
  Recorder obj;
  std::atomic<bool> inside{false};
  obj.hook = [&](Event const& e) {
    if (e.kind == EXPIRY && !inside.exchange(true))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  TimerId id;
  ASSERT_TRUE(m->setTimer(id, 1, 1, &obj, 0, nullptr));
  ASSERT_TRUE(Recorder::waitUntil([&] { return inside.load(); }));
  m->stop();  // joins the callback thread, which was inside the callback
  int const n = obj.count(EXPIRY);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(n, obj.count(EXPIRY));
  EXPECT_EQ(0, obj.count(END));  // the service ended with the timer set
}

// An owner class for Timer_T.
struct Owner {
  std::atomic<int> ticks{0};
  std::atomic<int> ends{0};
  std::atomic<void*> lastParam{nullptr};
  std::atomic<int> sleepMs{0};
  std::atomic<bool> inHandler{false};
  void onTick(void* p) {
    inHandler.store(true);
    lastParam.store(p);
    if (int ms = sleepMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ticks.fetch_add(1);
    inHandler.store(false);
  }
  void onEnd(void* p) {
    lastParam.store(p);
    ends.fetch_add(1);
  }
};

TEST(TimerT, PeriodicTimerCallsItsOwnerUntilStopped) {
  Owner o;
  int param = 0;
  zek::Timer_T<Owner> t(9, 10, &Owner::onTick, 0, &Owner::onEnd);
  EXPECT_FALSE(t.running());
  EXPECT_TRUE(t.id().empty());
  ASSERT_TRUE(t.start(&o, &param));  // starts the service when needed
  EXPECT_TRUE(TimerManager::existing()->started());
  EXPECT_TRUE(t.running());
  TimerId const first = t.id();
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(t.start(&o, nullptr));  // already running: nothing happens
  EXPECT_EQ(first, t.id());
  EXPECT_TRUE(Recorder::waitUntil([&] { return o.ticks.load() >= 3; }));
  EXPECT_EQ(&param, o.lastParam.load());
  t.stop();
  EXPECT_FALSE(t.running());
  EXPECT_TRUE(t.id().empty());
  int const n = o.ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(n, o.ticks.load());  // nothing after stop returned
  EXPECT_EQ(0, o.ends.load());   // stop clears the owner before the end arrives
  t.stop();                      // not running: nothing
}

TEST(TimerT, LimitedTimerEndsAndCanStartAgain) {
  Owner o;
  zek::Timer_T<Owner> t(2, 10, &Owner::onTick, 2, &Owner::onEnd);
  ASSERT_TRUE(t.start(&o, nullptr));
  ASSERT_TRUE(Recorder::waitUntil([&] { return o.ends.load() == 1; }));
  EXPECT_EQ(2, o.ticks.load());
  EXPECT_TRUE(Recorder::waitUntil([&] { return !t.running(); }));
  ASSERT_TRUE(t.start(&o, nullptr));
  EXPECT_TRUE(Recorder::waitUntil([&] { return o.ends.load() == 2; }));
  EXPECT_EQ(4, o.ticks.load());
}

TEST(TimerT, StopWaitsForARunningHandler) {
  auto o = std::make_unique<Owner>();
  o->sleepMs.store(150);
  zek::Timer_T<Owner> t(1, 1, &Owner::onTick);
  ASSERT_TRUE(t.start(o.get(), nullptr));
  ASSERT_TRUE(Recorder::waitUntil([&] { return o->inHandler.load(); }));
  t.stop();
  // The handler has returned: the owner may go now.
  EXPECT_FALSE(o->inHandler.load());
  o.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(TimerT, DestructionWithoutStopIsSafe) {
  Owner o;
  {
    zek::Timer_T<Owner> t(1, 1, &Owner::onTick);
    ASSERT_TRUE(t.start(&o, nullptr));
    ASSERT_TRUE(Recorder::waitUntil([&] { return o.ticks.load() >= 2; }));
  }
  int const n = o.ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(n, o.ticks.load());
}

// Stopping and deleting a timer from a handler of another timer: the
// callback thread cannot wait for itself, the queued callbacks of the
// stopped timer are dropped instead.
struct Stopper {
  zek::Timer_T<Owner>* victim = nullptr;
  std::atomic<bool> done{false};
  void onTick(void*) {
    if (victim && !done.exchange(true)) {
      victim->stop();
      delete victim;
      victim = nullptr;
    }
  }
};

TEST(TimerT, AHandlerMayStopAndDeleteAnotherTimer) {
  Owner o;
  Stopper s;
  s.victim = new zek::Timer_T<Owner>(1, 1, &Owner::onTick);
  ASSERT_TRUE(s.victim->start(&o, nullptr));
  zek::Timer_T<Stopper> killer(2, 30, &Stopper::onTick, 1);
  ASSERT_TRUE(killer.start(&s, nullptr));
  ASSERT_TRUE(Recorder::waitUntil([&] { return s.done.load(); }));
  int const n = o.ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(n, o.ticks.load());
}

TEST(TimerT, CallbacksForOtherIdentifiersAreIgnored) {
  Owner o;
  zek::Timer_T<Owner> t(4, 60000, &Owner::onTick, 0, &Owner::onEnd);
  ASSERT_TRUE(t.start(&o, nullptr));
  TimerId const id = t.id();
  TimerId const stale(id.sequence + 1, id.index);
  t.onTimer(stale, 4, nullptr);
  t.onTimer(id, 5, nullptr);  // right identifier, other user timer id
  t.onTimerEnd(stale, 4, nullptr);
  EXPECT_EQ(0, o.ticks.load());
  EXPECT_EQ(0, o.ends.load());
  t.onTimer(id, 4, nullptr);
  EXPECT_EQ(1, o.ticks.load());
  EXPECT_TRUE(t.running());
  t.stop();
  t.onTimer(id, 4, nullptr);  // after stop: the owner is gone
  EXPECT_EQ(1, o.ticks.load());
}

TEST(TimerT, FailedStartLeavesTheTimerStopped) {
  Records rec;
  TimerManager* m = TimerManager::instance();
  m->start();
  Recorder filler;
  std::vector<TimerId> ids;
  for (;;) {
    TimerId id;
    if (!m->setTimer(id, 1, 60000, &filler, 0, nullptr)) break;
    ids.push_back(id);
  }
  ASSERT_FALSE(ids.empty());
  Owner o;
  zek::Timer_T<Owner> t(1, 10, &Owner::onTick);
  EXPECT_FALSE(t.start(&o, nullptr));
  EXPECT_FALSE(t.running());
  EXPECT_TRUE(t.id().empty());
  EXPECT_FALSE(t.start(nullptr, nullptr));  // no owner: refused
  rec.clear();
  t.stop();  // nothing to kill
  EXPECT_FALSE(rec.has("killTimer")) << rec.all();
  for (TimerId id : ids) m->killTimer(id);
  ASSERT_TRUE(t.start(&o, nullptr));
  t.stop();
  EXPECT_TRUE(filler.waitUntil([&] { return filler.count(END) == static_cast<int>(ids.size()); }));
}

TEST(TimerT, AStoppedServiceEndsTheTimer) {
  Owner o;
  zek::Timer_T<Owner> t(1, 10, &Owner::onTick);
  ASSERT_TRUE(t.start(&o, nullptr));
  TimerManager::existing()->stop();
  EXPECT_FALSE(t.running());
  // A new service hands out the same first identifiers; the old timer's
  // stop must not touch a timer of the new one.
  Recorder other;
  TimerManager* m = TimerManager::instance();
  m->start();
  ASSERT_TRUE(t.start(&o, nullptr));  // runs again in the new service
  int const n = o.ticks.load();
  EXPECT_TRUE(Recorder::waitUntil([&] { return o.ticks.load() > n; }));
  t.stop();
}

}  // namespace

namespace {

// The timeout thread with no queue to wait on (no manager, as while the
// service is torn down) waits for the time of one check, or its stop,
// instead of returning at once: its run loop used to spin, writing a "wait
// failure" record on every turn.
class CountingTimeoutThread : public zek::TimeoutThread {
 public:
  CountingTimeoutThread() : TimeoutThread(nullptr) {}
  std::atomic<int> waits{0};

 protected:
  bool onWait() override {
    ++waits;
    return TimeoutThread::onWait();
  }
};

TEST(TimeoutThread, WithoutAQueueItWaitsInsteadOfSpinning) {
  zek::Handle<CountingTimeoutThread> t(new CountingTimeoutThread);
  t->start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t->stop();
  EXPECT_GE(t->waits.load(), 1);
  EXPECT_LE(t->waits.load(), 8);  // one per 50 ms
}

}  // namespace
