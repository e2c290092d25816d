// SimpleThread's lifecycle, stopping, owner callback, names and monitor.
#include "zek/mt/simple_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "thread_fixture.h"
#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/log/dumper.h"
#include "zek/mt/handle.h"
#include "zek/mt/owned_thread.h"
#include "zek/mt/thread_factory.h"
#include "zek/mt/thread_owner.h"
#include "zek/os/thread_os.h"

namespace {

using namespace std::chrono_literals;
using zek::Time;
using zek_test::eventually;

// The thread-id text a simple thread's records carry ("{pid.  tid}"); other
// library threads (the timer service's) write records too.
std::string idTextOf(zek::Thread& t) {
  // Built by hand from the process id and the thread's id, so the tests compare the library's text
  // with one made independently. The tests also call it after join(), while their handle keeps the
  // thread object alive.
  std::ostringstream os;
  os << "{" << ::getpid() << "." << t.id() << "}";
  return os.str();
}

// Records each exit callback and the thread it named. The members are atomic because the callback
// need not arrive on the thread that reads them.
struct Owner : zek::ThreadOwner {
  void onThreadExit(zek::Thread* t) override {
    ++exits;
    last = t;
  }
  std::atomic<int> exits{0};
  std::atomic<zek::Thread*> last{nullptr};
};

// Counts its hooks; loops `loops` times (0: until stopped), blocking in
// wait() between rounds when `blocking`.
class Probe : public zek::SimpleThread {
 public:
  // With the defaults the probe is born successfully, does not block and loops until stopped.
  // Passing birth = false makes onBirth() refuse, which keeps the thread out of its loop.
  Probe(zek::ThreadOwner* owner, char const* name, bool birth = true, int loops = 0,
        bool blocking = false)
      : SimpleThread(owner, name), birth_(birth), loops_(loops), blocking_(blocking) {}

  // The counters are atomic and public because tests poll some of them while the thread is still
  // running, for example to learn that it has reached onWait().
  std::atomic<int> births{0}, waits{0}, works{0}, deaths{0}, stops{0};
  std::atomic<bool> stopFromOwnHook{false};
  std::atomic<bool> inWork{false};

 protected:
  bool onBirth() override {
    ++births;
    return birth_;
  }
  bool onWait() override {
    // Counted before blocking: a test that sees waits go up knows the thread has reached this
    // hook, not that it is already asleep in wait().
    ++waits;
    if (blocking_) wait();
    return true;
  }
  bool onLoop() override {
    inWork = true;
    // n is the number of this round, counted from 1. With loops_ = 3, rounds 1 and 2 return true
    // and round 3 returns false (3 < 3), so works ends at 3.
    int const n = ++works;
    if (stopFromOwnHook) {
      stop();  // must not join itself
      // Answering true leaves the end of the loop to stop() alone; if that had no effect, more
      // rounds would follow and the test's check for one round would fail.
      return true;
    }
    // Keeps an endless, non-blocking probe from using up a processor while the test looks on.
    if (!blocking_) std::this_thread::sleep_for(1ms);
    return loops_ == 0 || n < loops_;
  }
  void onDeath() override { ++deaths; }
  // Reached through stop() and also through livingEnd(), so a count here does not by itself mean
  // an active stop.
  void onStop() override { ++stops; }

 private:
  bool birth_;
  int loops_;
  bool blocking_;
};

TEST(SimpleThread, RunsTheLifecycleAndTellsItsOwner) {
  zek_test::LogCapture log;
  // Declared before the handle, so it is destroyed after it: the thread object holds a plain
  // pointer to its owner.
  Owner owner;
  zek::Handle<Probe> t(new Probe(&owner, "probe.loop", true, 3));
  zek::ThreadControl c = t->start();
  c.join();
  EXPECT_EQ(t->births, 1);
  EXPECT_EQ(t->works, 3);
  // One onWait() goes before each onLoop(), so three rounds make three waits. The loop ends by its
  // own return value, which is why onStop() is not called.
  EXPECT_EQ(t->waits, 3);
  EXPECT_EQ(t->deaths, 1);
  EXPECT_EQ(t->stops, 0);
  EXPECT_FALSE(t->living());
  EXPECT_EQ(owner.exits, 1);
  EXPECT_EQ(owner.last.load(), t.get());
  EXPECT_EQ(log.count("thread begin.", idTextOf(*t)), 1) << log.all();
  EXPECT_EQ(log.count("thread end.", idTextOf(*t)), 1) << log.all();
}

TEST(SimpleThread, AFailedBirthSkipsTheLoopButStillEndsNormally) {
  zek_test::LogCapture log;
  Owner owner;
  zek::Handle<Probe> t(new Probe(&owner, "probe.birth", false));
  t->start().join();
  EXPECT_EQ(t->births, 1);
  EXPECT_EQ(t->waits, 0);
  EXPECT_EQ(t->works, 0);
  // onDeath() is the counterpart of a successful birth and is skipped here. The end is still
  // logged and the owner still told, as after a normal run.
  EXPECT_EQ(t->deaths, 0);
  EXPECT_EQ(log.count("thread begin failure, won't enter run loop.", idTextOf(*t)), 1) << log.all();
  EXPECT_EQ(log.count("thread end.", idTextOf(*t)), 1) << log.all();
  EXPECT_EQ(owner.exits, 1);
}

TEST(SimpleThread, NamesAreNormalisedAndTheFullNameCarriesTheThreadIdText) {
  // Each run of colons and dots becomes a single dot: "::", ".." and ":." all shrink to ".", which
  // gives a.b.c.d.
  zek::Handle<Probe> t(new Probe(nullptr, "a::b..c:.d", true, 1));
  EXPECT_EQ(t->name(), "a.b.c.d");
  // Before the start there is no thread id to show, so both names are equal; the id text is
  // appended once the thread has run.
  EXPECT_EQ(t->fullname(), "a.b.c.d");
  t->start().join();
  std::ostringstream expect;
  expect << "a.b.c.d{" << ::getpid() << "." << t->id() << "}";
  EXPECT_EQ(t->fullname(), expect.str());
}

TEST(SimpleThread, StopBeforeStartRunsOnStopAndReturns) {
  Owner owner;
  zek::Handle<Probe> t(new Probe(&owner, "probe.unstarted"));
  t->stop();
  EXPECT_EQ(t->stops, 1);
  EXPECT_TRUE(t->activeStopping());
  EXPECT_FALSE(t->living());
  // A timed stop on a thread that has not been started reports success, as there is nothing to
  // wait for.
  EXPECT_TRUE(t->stop(Time::seconds(1)));
  // livingEnd before start: onBirth runs, the loop never does.
  t->start().join();
  EXPECT_EQ(t->births, 1);
  EXPECT_EQ(t->works, 0);
  // Death follows a successful birth even when no round was run, unlike the failed birth, where
  // onDeath() is left out.
  EXPECT_EQ(t->deaths, 1);
  EXPECT_EQ(owner.exits, 0);  // stopped actively
}

TEST(SimpleThread, StopEndsARunningThreadWithoutTellingTheOwner) {
  Owner owner;
  zek::Handle<Probe> t(new Probe(&owner, "probe.stop", true, 0, true));
  zek::ThreadControl c = t->start();
  // The probe counts the wait just before it blocks, so stop() may arrive a moment early. That
  // does no harm, because wait() returns at once when living has ended.
  ASSERT_TRUE(eventually([&] { return t->waits.load() > 0; }));
  t->stop();  // wakes the thread blocked in wait() and joins it
  EXPECT_FALSE(c.isAlive());
  EXPECT_EQ(t->deaths, 1);
  EXPECT_EQ(t->stops, 1);
  EXPECT_EQ(owner.exits, 0);
}

TEST(SimpleThread, StopFromItsOwnHookDoesNotDeadlock) {
  Owner owner;
  zek::Handle<Probe> t(new Probe(&owner, "probe.self"));
  // Set before start() so that the very first round sees it; set later, some rounds could pass and
  // works would no longer be 1.
  t->stopFromOwnHook = true;
  zek::ThreadControl c = t->start();
  // The join has to happen here, through the control: the stop() made inside the hook runs on the
  // thread itself and returns without joining.
  c.join();
  EXPECT_EQ(t->works, 1);
  EXPECT_EQ(t->deaths, 1);
  EXPECT_EQ(owner.exits, 0);
}

// Ignores stop requests until released.
class Stubborn : public zek::SimpleThread {
 public:
  explicit Stubborn(zek::ThreadOwner* o) : SimpleThread(o, "stubborn") {}
  std::atomic<bool> release{false};

 protected:
  // Replacing run() removes the whole hook cycle, so nothing looks at living() and a stop request
  // has no effect. A test must set release before its last stop, or the thread would go on
  // forever.
  void run() override {
    while (!release) std::this_thread::sleep_for(1ms);
  }
};

TEST(SimpleThread, ATimedStopThatFailsIsReportedAndClearsTheOwner) {
  zek_test::LogCapture log;
  Owner owner;
  zek::Handle<Stubborn> t(new Stubborn(&owner));
  zek::ThreadControl c = t->start();
  auto const t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(t->stop(Time::milliSeconds(1)));  // raised to 10 ms
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 10ms);
  EXPECT_EQ(t->owner(), nullptr);
  // The message gives whole seconds, so the 10 ms time-out appears as 0.
  EXPECT_EQ(log.count("thread " + t->fullname() + " not stopped in 0 seconds."), 1) << log.all();
  t->release = true;
  EXPECT_TRUE(t->stop(Time::seconds(5)));
  EXPECT_FALSE(c.isAlive());
  // The failed stop had already cleared the owner, so the thread's later end has nobody to report
  // to.
  EXPECT_EQ(owner.exits, 0);
}

// The time-out is honoured to the microsecond, never cut to whole
// milliseconds: 30.7 ms used to end after 30 ms (one 30 ms poll).
TEST(SimpleThread, ATimedStopNeverReturnsBeforeItsTimeOut) {
  zek::Handle<Stubborn> t(new Stubborn(nullptr));
  t->start();
  // Each value has a part below one millisecond: cut to 30, 10 and 60 ms, the stops would return
  // 700, 1 and 999 microseconds too soon. All lie above the 10 ms minimum, so the raising of short
  // time-outs cannot hide an early return.
  for (long long us : {30700LL, 10001LL, 60999LL}) {
    auto const t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(t->stop(Time::microSeconds(us)));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::microseconds(us)) << us;
  }
  t->release = true;
  EXPECT_TRUE(t->stop(Time::seconds(5)));
}

TEST(SimpleThread, LivingTrueIsRefused) {
  zek::Handle<Probe> t(new Probe(nullptr, "probe.living"));
  try {
    t->living(true);
    FAIL();
  } catch (zek::Exception const& e) {
    EXPECT_STREQ(e.what(),
                 "living(bool) parameter could not be true, use livingEnd() instead of "
                 "living(false)");
    EXPECT_STREQ(e.func(), "zek::SimpleThread::living");
    EXPECT_NE(std::string(e.file()).find("src/zek/mt/simple_thread"), std::string::npos);
  }
  // The refused call changed nothing, and a thread that has not been started counts as living.
  EXPECT_TRUE(t->living());
  t->living(false);
  EXPECT_FALSE(t->living());
  // living(false) ends the living state without marking an active stop; stop() does both.
  EXPECT_FALSE(t->activeStopping());
}

TEST(SimpleThread, NotifyWakesTheMonitorWait) {
  zek::Handle<Probe> t(new Probe(nullptr, "probe.notify", true, 0, true));
  zek::ThreadControl c = t->start();
  ASSERT_TRUE(eventually([&] { return t->waits.load() == 1; }));
  // Gives the thread time to go from counting its wait to blocking in it, so that notify() meets a
  // real waiter. works staying 0 then shows that wait() did not return by itself.
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(t->works, 0);
  t->notify();
  ASSERT_TRUE(eventually([&] { return t->works.load() == 1; }));
  t->livingEnd();  // wakes the next wait, ends the loop
  c.join();
  EXPECT_EQ(t->deaths, 1);
  EXPECT_TRUE(t->wait(Time::milliSeconds(1)));  // once living ended, wait() returns at once
}

TEST(SimpleThread, DetachedThreadsDoNotTellTheirOwner) {
  Owner owner;
  zek::Handle<Probe> t(new Probe(&owner, "probe.detach", true, 2));
  t->detach();
  EXPECT_EQ(t->owner(), nullptr);
  // An owner set after detach() is taken again, so the second detach() is needed before the thread
  // starts.
  t->owner(&owner);
  EXPECT_EQ(t->owner(), &owner);
  t->detach();
  t->start().join();
  EXPECT_EQ(owner.exits, 0);
}

// Runs a check on its own thread while registered in the factory.
class InfoProbe : public zek::SimpleThread {
 public:
  InfoProbe() : SimpleThread(nullptr, "info.probe") {}
  // Plain members, written by run() and read by the test after join(), which orders the two;
  // reading them earlier would be a data race.
  std::string idText, dateText, fullText;
  zek::SimpleThread* registered = nullptr;
  bool sameAsCurrent = false;
  std::string dumpText;

 protected:
  void run() override {
    zek::ThreadInfo const& i = info();
    registered = i.thread_;
    // Copied into the object's own strings, because the factory entry behind info() is removed
    // when the thread ends.
    idText = threadIdString();
    dateText = currDateTimeString();
    sameAsCurrent = &zek::SimpleThread::current() == &i;
    fullText = fullname();
    zek::dumper d;
    d << *this;
    dumpText = d.str();
  }
};

TEST(ThreadFactory, SimpleThreadsRegisterWhileTheyRun) {
  zek::Handle<InfoProbe> t(new InfoProbe);
  t->start().join();
  EXPECT_EQ(t->registered, t.get());
  EXPECT_TRUE(t->sameAsCurrent);
  std::ostringstream idText;
  idText << "{" << ::getpid() << "." << t->id() << "}";
  EXPECT_EQ(t->idText, idText.str());
  EXPECT_EQ(t->dateText.size(), 23u);
  EXPECT_EQ(t->fullText, "info.probe" + idText.str());
  // The count seen from run() is 2 (the test's handle and the thread's own),
  // or 3 while start() on this side still holds its handle for the start-up
  // hand-shake; the rest of the dump is fixed.
  std::string dumped = t->dumpText;
  std::string const countLine = "\n    refcount = ";
  std::size_t const at = dumped.find(countLine);
  ASSERT_NE(std::string::npos, at) << dumped;
  char const count = dumped[at + countLine.size()];
  EXPECT_TRUE(count == '2' || count == '3') << dumped;
  // Sets the one digit that may vary to a fixed value, so the rest of the dump can be compared as
  // a whole with the expected text.
  dumped[at + countLine.size()] = '2';
  std::ostringstream dump;
  dump << "@zek::SimpleThread {\n    refcount = 2\n    id() = " << static_cast<unsigned>(t->id())
       << "\n    started() = true\n    activeStopping() = false\n    living() = true\n"
       << "    name() = \"info.probe\"\n    fullname() = \"" << t->fullText << "\"\n}";
  EXPECT_EQ(dumped, dump.str());
  // The entry was removed when the thread ended: asking again makes a fresh one.
  EXPECT_EQ(zek::ThreadFactory::instance().entry(t->id()).thread_, nullptr);
  EXPECT_TRUE(zek::ThreadFactory::instance().entry(t->id()).sThreadId_.empty());
  // The two entry() calls above put an entry back for a thread that is gone; this takes it out so
  // that it does not stay in the shared factory.
  zek::ThreadFactory::instance().remove(t->id());
}

TEST(ThreadFactory, OtherThreadsGetAngleBracketsAndKeepTheirEntry) {
  std::string text;
  zek::ThreadId id;
  std::thread other([&] {
    zek::ThreadInfo const& i = zek::SimpleThread::current();
    text = i.sThreadId_;
    // Saved on the thread itself, since the test needs the id to find the entry after that thread
    // has ended.
    id = zek::ThreadId::current();
    EXPECT_EQ(i.thread_, nullptr);
  });
  other.join();
  std::ostringstream expect;
  expect << "<" << ::getpid() << "." << id << ">";
  EXPECT_EQ(text, expect.str());
  EXPECT_EQ(zek::ThreadFactory::instance().entry(id).sThreadId_, text);  // still there
  // The library does not drop the entry of a thread it did not start, so the test removes it.
  zek::ThreadFactory::instance().remove(id);
}

TEST(ThreadFactory, DateTimeTextFollowsTheClock) {
  zek::ThreadInfo const& a = zek::SimpleThread::current();
  // A copy, not a reference: a later current() refreshes the same entry in place, and the earlier
  // time would be lost.
  zek::Time const t1 = a.currDateTime_;
  EXPECT_EQ(a.sCurrDateTime_, t1.toDateTime());
  std::this_thread::sleep_for(3ms);
  zek::ThreadInfo const& b = zek::SimpleThread::current();
  EXPECT_EQ(&a, &b);  // the same entry
  EXPECT_GT(b.currDateTime_, t1);
  EXPECT_EQ(b.sCurrDateTime_, b.currDateTime_.toDateTime());
  // Across many lookups the text always equals the full conversion.
  for (int i = 0; i < 2000; ++i) {
    zek::ThreadInfo const& c = zek::SimpleThread::current();
    ASSERT_EQ(c.sCurrDateTime_, c.currDateTime_.toDateTime());
    // Pauses in 20 of the 2000 rounds (0, 100, up to 1900), so quick successive lookups are mixed
    // with ones where the clock has clearly moved on.
    if (i % 100 == 0) std::this_thread::sleep_for(1ms);
  }
}

TEST(ThreadFactory, DumpsOfInfoAndFactory) {
  zek::ThreadInfo info;
  info.sThreadId_ = "<1.   2>";
  zek::dumper d;
  d << info;
  std::string const s = d.str();
  EXPECT_EQ(s.find("@zek::ThreadInfo {\n    sThreadId_ = \"<1.   2>\"\n    currDateTime_ = "), 0u)
      << s;
  EXPECT_NE(s.find("\n    (void*)0 = "), std::string::npos) << s;
  zek::SimpleThread::current();  // this thread has an entry now
  zek::dumper f;
  f << zek::THREAD_FACTORY();
  EXPECT_EQ(f.str().find("@zek::ThreadFactory {\n    threads_ = @zek::mt::map {"), 0u) << f.str();
  std::string const key =
      "\n        " + std::to_string(zek::ThreadId::current()) + " : @zek::ThreadInfo {";
  // Searched for anywhere in the text, because the factory is shared and may list entries of other
  // threads first.
  EXPECT_NE(f.str().find(key), std::string::npos) << f.str();

  zek::Handle<Probe> never(new Probe(nullptr, "never.started"));
  zek::dumper n;
  EXPECT_THROW(n << *never, zek::ThreadNotStartedException);
}

class Failing : public zek::SimpleThread {
 public:
  explicit Failing(zek::ThreadOwner* o) : SimpleThread(o, "failing") {}

 protected:
  // The exception leaves run() altogether, so the normal ending is skipped: no "thread end."
  // record and no call to the owner.
  bool onLoop() override { throw zek::ThreadLockedException(__FILE__, __LINE__, "test::onLoop"); }
};

TEST(SimpleThread, AThreadEndedByAnExceptionLeavesNoFactoryEntryBehind) {
  zek_test::LogCapture log;
  Owner owner;
  zek::Handle<Failing> t(new Failing(&owner));
  t->start().join();
  // Written by the start routine after the entry is gone, so under "<pid.tid>".
  EXPECT_EQ(log.count("zek::Thread::run_i(): uncaught exception: "), 1) << log.all();
  EXPECT_EQ(log.count("thread end.", idTextOf(*t)), 0) << log.all();
  EXPECT_EQ(owner.exits, 0);
  // No entry points at the (now deleted) thread object.
  EXPECT_EQ(zek::ThreadFactory::instance().entry(t->id()).thread_, nullptr);
  zek::ThreadFactory::instance().remove(t->id());
}

// An application's thread classes with members of their own named run_i
// (one of them virtual): the library's entry still runs - the thread is
// registered, logs its begin and end and runs run() - and their run_i is
// called only where they call it.
class WithOwnRunI : public zek::SimpleThread {
 public:
  WithOwnRunI() : SimpleThread(nullptr, "user.own_run_i") {}
  // Adds 1 where the derived class adds 100, so the total shows which version ran and how often.
  virtual void run_i() { ++ownRunI; }
  std::atomic<int> loops{0}, ownRunI{0};
  std::atomic<bool> registered{false};

 protected:
  bool onLoop() override {
    ++loops;
    // Checked from inside the loop, because the factory entry names this object just while the
    // thread runs.
    registered = zek::SimpleThread::current().thread_ == this;
    return false;
  }
};

class DerivedWithOwnRunI : public WithOwnRunI {
 private:
  void run_i() override { ownRunI += 100; }
};

TEST(SimpleThread, ASubclassWithItsOwnRunIKeepsTheLibrarysEntry) {
  zek_test::LogCapture log;
  zek::Handle<WithOwnRunI> a(new WithOwnRunI);
  // Held through the base type, so the call to run_i() below goes by virtual dispatch to the
  // derived version, private though it is there.
  zek::Handle<WithOwnRunI> b(new DerivedWithOwnRunI);
  for (auto* t : {&a, &b}) {
    (*t)->start().join();
    EXPECT_EQ((*t)->loops.load(), 1);
    EXPECT_TRUE((*t)->registered.load());
    EXPECT_EQ((*t)->ownRunI.load(), 0);
    EXPECT_EQ(log.count("thread begin.", idTextOf(**t)), 1) << log.all();
    EXPECT_EQ(log.count("thread end.", idTextOf(**t)), 1) << log.all();
    (*t)->run_i();
  }
  EXPECT_EQ(a->ownRunI.load(), 1);
  EXPECT_EQ(b->ownRunI.load(), 100);
}

struct Service : zek::ThreadOwner {
  void onThreadExit(zek::Thread*) override { ++exits; }
  bool birth() {
    ++births;
    return true;
  }
  // True for three calls, then false. work() asks for the end in round 2, so the thread is done
  // before this limit matters.
  bool waitJob() { return ++waits <= 3; }
  void work() {
    if (++works == 2) thread->livingEnd();
  }
  void death() { ++deaths; }
  void stopped() { ++stops; }
  void ownRun() { ++runs; }
  // Does not own the thread; the test's handle keeps the object alive while work() uses it.
  zek::SimpleThread* thread = nullptr;
  std::atomic<int> births{0}, waits{0}, works{0}, deaths{0}, stops{0}, runs{0}, exits{0};
};

TEST(OwnedThread, HooksCallTheBoundMembersOfTheOwner) {
  Service s;
  zek::Handle<zek::OwnedThread<Service>> t(new zek::OwnedThread<Service>(&s, "owned"));
  // Must be set before start(), since work() calls through this pointer on the new thread.
  s.thread = t.get();
  t->bindBirth(&Service::birth)
      .bindWait(&Service::waitJob)
      .bindWork(&Service::work)
      .bindDeath(&Service::death)
      .bindStop(&Service::stopped);
  t->start().join();
  EXPECT_EQ(s.births, 1);
  EXPECT_EQ(s.works, 2);
  EXPECT_EQ(s.deaths, 1);
  EXPECT_EQ(s.stops, 1);  // livingEnd calls onStop
  // Ending by livingEnd() is no active stop, so the owner is still told.
  EXPECT_EQ(s.exits, 1);

  zek::Handle<zek::OwnedThread<Service>> r(new zek::OwnedThread<Service>(&s, "owned.run"));
  // A birth hook is bound as well, to show that a bound run leaves it uncalled.
  r->bindRun(&Service::ownRun).bindBirth(&Service::birth);
  r->start().join();
  EXPECT_EQ(s.runs, 1);
  EXPECT_EQ(s.births, 1);  // the bound run replaces the lifecycle

  // Unbound: the default lifecycle; onLoop's default keeps looping until stopped.
  zek::Handle<zek::OwnedThread<Service>> u(new zek::OwnedThread<Service>(&s, "owned.plain"));
  u->start();
  std::this_thread::sleep_for(5ms);
  u->stop();
  EXPECT_FALSE(u->getThreadControl().isAlive());
}

}  // namespace
