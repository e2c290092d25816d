// AsyncThreadManager: put, threads ending by themselves, close.
#include "zek/mt/async_thread_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "thread_fixture.h"
#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/log/dumper.h"
#include "zek/mt/handle.h"
#include "zek/mt/simple_thread.h"

namespace {

using namespace std::chrono_literals;
using zek::Time;
using zek_test::eventually;

// Works until stopped (waking every few milliseconds), or for `loops` rounds.
class Worker : public zek::SimpleThread {
 public:
  // With the default of 0 the worker doesn't end by itself: the first counted round already makes
  // rounds 1, so the comparison in onLoop() doesn't meet loops_.
  explicit Worker(int loops = 0) : SimpleThread(nullptr, "worker"), loops_(loops) {}
  std::atomic<int> rounds{0};
  // While set, the rounds are not counted: a thread that should end only
  // once a manager holds it is started held and let go after put().
  std::atomic<bool> hold{false};

 protected:
  bool onWait() override {
    wait(Time::milliSeconds(5));
    return true;
  }
  // The order of the operands matters: while hold is set, || skips the increment. Once it is
  // cleared, a worker with loops 3 goes on after rounds 1 and 2 and ends when the third makes the
  // two equal.
  bool onLoop() override { return hold.load() || ++rounds != loops_; }

 private:
  int loops_;
};

// Ignores stop requests for a while.
class Stubborn : public zek::SimpleThread {
 public:
  explicit Stubborn(int ms) : SimpleThread(nullptr, "stubborn"), ms_(ms) {}

 protected:
  // Replaces the whole thread body with one sleep that doesn't look for a stop request, so the
  // thread ends after ms_ and not sooner.
  void run() override { std::this_thread::sleep_for(std::chrono::milliseconds(ms_)); }

 private:
  int ms_;
};

template <class T>
zek::Handle<zek::SimpleThread> started(T* t) {
  // The handle is made before start(), so the thread object is already held when its thread begins
  // to run.
  zek::Handle<zek::SimpleThread> h(t);
  h->start();
  return h;
}

TEST(AsyncThreadManager, CloseOnAnEmptyManagerWritesNothing) {
  zek_test::LogCapture log;
  zek::AsyncThreadManager m("empty");
  m.close();
  // A second close is harmless and just as silent as the first.
  m.close();
  EXPECT_EQ(log.count("empty"), 0) << log.all();
}

TEST(AsyncThreadManager, PutAfterCloseIsRefused) {
  zek_test::LogCapture log;
  zek::AsyncThreadManager m("late");
  m.close();
  zek::Handle<zek::SimpleThread> w = started(new Worker);
  m.put(w);
  EXPECT_EQ(log.count("closing late thread manager, not put new thread into it"), 1) << log.all();
  EXPECT_EQ(log.count("<WARNING>", "closing late thread manager"), 1) << log.all();
  // A refused thread is not adopted: it gets no owner, and the dump below shows the set still
  // empty.
  EXPECT_EQ(w->owner(), nullptr);
  zek::dumper d;
  d << m;
  EXPECT_EQ(d.str(),
            "@zek::AsyncThreadManager {\n    name_ = \"late\"\n    threads_ = @zek::mt::set {\n"
            "    }\n    closing_ = true\n}");
  // No manager holds this worker and it has no round limit, so the test has to stop it.
  w->stop();
}

TEST(AsyncThreadManager, PutChecksItsArgument) {
  zek::AsyncThreadManager m("args");
  try {
    m.put(zek::Handle<zek::SimpleThread>());
    FAIL();
  } catch (zek::NullHandleException const& e) {
    EXPECT_STREQ(e.func(), "zek::HandleBase<class zek::SimpleThread>::operator`->'");
  }
  zek::Handle<zek::SimpleThread> w = started(new Worker);
  m.put(w);
  EXPECT_EQ(w->owner(), &m);
  // A handle that is not empty but whose thread was never started is refused with a different
  // exception.
  zek::Handle<zek::SimpleThread> unstarted(new Worker);
  EXPECT_THROW(m.put(unstarted), zek::ThreadNotStartedException);
  m.close();
}

TEST(AsyncThreadManager, AWorkerEndingByItselfLeavesTheSet) {
  zek_test::LogCapture log;
  zek::AsyncThreadManager m("pool");
  // The raw pointer is kept because hold is a member of Worker and can't be reached through a
  // handle to SimpleThread. It must be set before the start, or three short rounds could be over
  // before put().
  Worker* q = new Worker(3);
  q->hold = true;
  zek::Handle<zek::SimpleThread> quick = started(q);
  zek::Handle<zek::SimpleThread> lasting = started(new Worker);
  m.put(quick);
  m.put(lasting);
  q->hold = false;  // from here it ends by itself, with the manager as owner
  // The quick worker has to be finished before close(), or the count of living threads below could
  // be 2 instead of 1.
  ASSERT_TRUE(eventually([&] { return !quick->getThreadControl().isAlive(); }));
  quick->getThreadControl().join();
  m.close();
  EXPECT_EQ(log.count("1 pool threads still living, try stop them..."), 1) << log.all();
  EXPECT_EQ(log.count("remaning", "pool"), 0);
  EXPECT_FALSE(lasting->getThreadControl().isAlive());
}

TEST(AsyncThreadManager, ThreeWorkersStoppedInTimeGiveOnlyTheFirstRecord) {
  zek_test::LogCapture log;
  {
    zek::AsyncThreadManager m("trio");
    // The handles are temporaries, so after this loop the test itself has no hold on the workers.
    for (int i = 0; i < 3; ++i) m.put(started(new Worker));
    zek::dumper d;
    d << m;
    EXPECT_NE(d.str().find("@zek::SimpleThread {"), std::string::npos);
  }  // the destructor closes
  EXPECT_EQ(log.count("3 trio threads still living, try stop them..."), 1) << log.all();
  // A single NOTICE means that no second record about remaining threads followed.
  EXPECT_EQ(log.count("NOTICE", "trio"), 1) << log.all();
}

TEST(AsyncThreadManager, AWorkerThatWillNotStopIsReportedAsRemaining) {
  zek_test::LogCapture log;
  zek::AsyncThreadManager m("slow");
  // The sleep of 10600 ms outlasts the 10 seconds that close() is expected to wait by 600 ms, so
  // the thread is still running when close() gives up.
  zek::Handle<zek::SimpleThread> s = started(new Stubborn(10600));
  m.put(s);
  auto const t0 = std::chrono::steady_clock::now();
  m.close();
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 10s);
  EXPECT_EQ(log.count("1 slow threads still living, try stop them..."), 1) << log.all();
  EXPECT_EQ(log.count("0 slow threads stopped, 1 remaning"), 1) << log.all();
  // The thread outlives its place in the manager, so its owner must be cleared even though it
  // hasn't ended.
  EXPECT_EQ(s->owner(), nullptr);
  // Waits out the rest of the sleep, so the thread doesn't run on past the test.
  s->getThreadControl().join();
}

}  // namespace
