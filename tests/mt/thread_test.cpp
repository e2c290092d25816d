// Thread, ThreadControl, ThreadId and the sleep helpers.
#include "zek/mt/thread.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "thread_fixture.h"
#include "zek/base/exception.h"
#include "zek/base/time.h"
#include "zek/log/dumper.h"
#include "zek/mlc/crash_report.h"
#include "zek/mt/handle.h"
#include "zek/mt/thread_control.h"
#include "zek/mt/thread_id.h"

namespace {

using namespace std::chrono_literals;
using zek_test::eventually;

// A thread that runs until released and records what happened to it.
class Worker : public zek::Thread {
 public:
  // A non-null flag must outlive the worker, because the destructor writes to it; null means
  // nobody asks to be told.
  explicit Worker(std::atomic<bool>* destroyed = nullptr) : destroyed_(destroyed) {}
  ~Worker() override {
    if (destroyed_) *destroyed_ = true;
  }
  void run() override {
    // Stored before running is set: a test that has seen running true may then read the plain
    // sawId without a data race.
    sawId = id();
    running = true;
    while (!release) std::this_thread::sleep_for(1ms);
    finished = true;
  }
  std::atomic<bool> running{false};
  // Every test that starts a Worker sets this before it joins; otherwise run() keeps polling and
  // the join never returns.
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  unsigned int sawId = 0;

 private:
  std::atomic<bool>* destroyed_;
};

TEST(ThreadId, StreamFormIsWidthFourDumpIsPlain) {
  struct Case {
    unsigned int id;
    // Four is a minimum width, not a limit: 7 is padded to "   7", while 123456 keeps all six
    // digits.
    char const* text;
  } const cases[] = {{7, "   7"}, {56, "  56"}, {1234, "1234"}, {123456, "123456"}};
  for (auto const& c : cases) {
    std::ostringstream os;
    os << zek::ThreadId(c.id);
    EXPECT_EQ(os.str(), c.text);
  }
  std::ostringstream os;
  // The id ignores hex and left and comes out as "  31"; the plain 31 after it still obeys hex and
  // gives "1f", hence "  311f".
  os << std::hex << std::left << zek::ThreadId(31) << 31;  // the stream's own flags survive
  EXPECT_EQ(os.str(), "  311f");
  zek::dumper d;
  d << zek::ThreadId(7);
  EXPECT_EQ(d.str(), "7");
}

TEST(Thread, StartRunsAndJoinEndsIt) {
  zek::Handle<Worker> w(new Worker);
  EXPECT_FALSE(w->started());
  zek::ThreadControl c = w->start();
  EXPECT_TRUE(w->started());
  // Waiting for running comes first, since start() can return before run() has stored sawId.
  EXPECT_TRUE(eventually([&] { return w->running.load(); }));
  EXPECT_EQ(w->sawId, static_cast<unsigned int>(w->id()));
  EXPECT_EQ(c.id(), w->id());
  EXPECT_NE(static_cast<unsigned int>(c.id()), static_cast<unsigned int>(zek::ThreadId::current()));
  EXPECT_TRUE(c.isAlive());
  w->release = true;
  c.join();
  EXPECT_FALSE(c.isAlive());
  EXPECT_TRUE(w->finished);
  c.join();  // a second join returns at once
  // The thread has ended by now, yet the object still hands out a control, equal to the one
  // start() returned.
  zek::ThreadControl copy = w->getThreadControl();
  EXPECT_TRUE(copy == c);
  EXPECT_FALSE(copy.isAlive());
}

TEST(Thread, SecondStartThrowsAndTheFirstKeepsRunning) {
  zek::Handle<Worker> w(new Worker);
  zek::ThreadControl c = w->start(64 * 1024);
  try {
    w->start();
    FAIL();
  } catch (zek::ThreadStartedException const& e) {
    EXPECT_STREQ(e.func(), "zek::Thread::start");
  }
  // The refused start must leave the first thread untouched, so its control still reports it alive
  // and can join it.
  EXPECT_TRUE(c.isAlive());
  w->release = true;
  c.join();
}

TEST(Thread, UnstartedThreadsRefuseIdControlAndComparisons) {
  zek::Handle<Worker> a(new Worker);
  zek::Handle<Worker> b(new Worker);
  // The func text is both the name expected in the exception and the label of a failure.
  struct Case {
    char const* func;
    std::function<void()> call;
  } const cases[] = {
      {"zek::Thread::id", [&] { a->id(); }},
      {"zek::Thread::getThreadControl", [&] { a->getThreadControl(); }},
      {"zek::Thread::id", [&] { (void)(*a == *b); }},  // the other's id() is read first
      {"zek::Thread::id", [&] { (void)(*a < *b); }},
  };
  for (auto const& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.func;
    } catch (zek::ThreadNotStartedException const& e) {
      EXPECT_STREQ(e.func(), c.func);
    }
  }
  // With b started, reading the other's id() succeeds, so the refusal now comes from the operator
  // itself on behalf of the unstarted a, and the exception names the operator instead of id().
  zek::ThreadControl ctl = b->start();
  // The number picks the operator to call: 0 for equality, 1 for less-than.
  for (auto const& cmp : {std::make_pair("zek::Thread::operator`=='", 0),
                          std::make_pair("zek::Thread::operator`<'", 1)}) {
    try {
      if (cmp.second == 0)
        (void)(*a == *b);
      else
        (void)(*a < *b);
      ADD_FAILURE() << cmp.first;
    } catch (zek::ThreadNotStartedException const& e) {
      EXPECT_STREQ(e.func(), cmp.first);
    }
  }
  b->release = true;
  ctl.join();
}

TEST(Thread, ComparisonsOrderByThreadId) {
  zek::Handle<Worker> a(new Worker);
  zek::Handle<Worker> b(new Worker);
  zek::ThreadControl ca = a->start();
  zek::ThreadControl cb = b->start();
  // Either thread may get the smaller id, so the expected order is computed from the numbers.
  // Negating it for the swapped operands is valid because two live threads never share an id.
  bool const less = static_cast<unsigned int>(a->id()) < static_cast<unsigned int>(b->id());
  EXPECT_EQ(*a < *b, less);
  EXPECT_EQ(*b < *a, !less);
  EXPECT_TRUE(*a == *a);
  EXPECT_TRUE(*a != *b);
  EXPECT_EQ(ca < cb, less);
  EXPECT_FALSE(ca == cb);
  // Released only after the comparisons, so both threads are alive, and their ids distinct,
  // throughout.
  a->release = true;
  b->release = true;
  ca.join();
  cb.join();
}

TEST(Thread, DroppingTheCallersHandleAfterStartIsSafe) {
  std::atomic<bool> destroyed{false};
  Worker* raw = new Worker(&destroyed);
  // Declared outside the block so that the thread can still be joined once the handle is gone.
  zek::ThreadControl c;
  {
    zek::Handle<Worker> w(raw);
    c = w->start();
    EXPECT_TRUE(eventually([&] { return raw->running.load(); }));
  }
  EXPECT_FALSE(destroyed);  // the running thread holds it
  // This is the last use of raw: once released, the thread may end and delete the worker at any
  // moment, so only the flag and the control are touched afterwards.
  raw->release = true;
  c.join();
  EXPECT_TRUE(destroyed);  // deleted with the thread's last reference
}

class Thrower : public zek::Thread {
 public:
  void run() override { throw zek::DeadlockException(__FILE__, __LINE__, "test::Thrower::run"); }
};

TEST(Thread, AnEscapingExceptionIsLoggedAndEndsOnlyThatThread) {
  // Attached before the thread starts, so that its record cannot be missed.
  zek_test::LogCapture log;
  zek::Handle<Thrower> t(new Thrower);
  zek::ThreadControl c = t->start();
  c.join();  // returns normally
  // The join above makes the count final: the thread has ended, so its record has already been
  // written.
  EXPECT_EQ(log.count("zek::Thread::run_i(): uncaught exception: "), 1) << log.all();
  EXPECT_EQ(log.count("zek::DeadlockException"), 1) << log.all();
  EXPECT_EQ(log.count("startHook"), 1) << log.all();
}

// A plain Thread subclass may have a run_i of its own: run() is what runs.
class PlainWithRunI : public zek::Thread {
 public:
  void run() override { ++runs; }
  void run_i() { ++ownRunI; }
  std::atomic<int> runs{0}, ownRunI{0};
};

TEST(Thread, ASubclassWithItsOwnRunIStillRunsRun) {
  zek::Handle<PlainWithRunI> t(new PlainWithRunI);
  // The handle t keeps the object alive after the thread has ended, so its counters can still be
  // read.
  t->start().join();
  EXPECT_EQ(t->runs.load(), 1);
  EXPECT_EQ(t->ownRunI.load(), 0);
}

// A zek thread runs with an alternate signal stack of 128 KiB, which it
// gives back when it ends: threads started one after another reuse a few
// stacks instead of mapping one each.  A stack the application set is left
// alone.
TEST(Thread, RunsOnAnAlternateSignalStackThatGoesWithIt) {
  struct Probe : zek::Thread {
    // A null first argument changes nothing and only reports the calling thread's current
    // alternate stack. The join orders this write before the test reads seen.
    void run() override { ::sigaltstack(nullptr, &seen); }
    stack_t seen{};
  };
  std::set<void*> stacks;
  for (int i = 0; i < 50; ++i) {
    zek::Handle<Probe> t(new Probe);
    t->start().join();
    // A clear SS_DISABLE bit means that an alternate stack was in place while run() executed.
    ASSERT_EQ(t->seen.ss_flags & SS_DISABLE, 0);
    // Under AddressSanitizer its runtime gives every thread a stack of its
    // own first (and takes it down itself); zek's is 128 KiB.
    if (t->seen.ss_size != 128u * 1024u) {
      EXPECT_GE(t->seen.ss_size, 32u * 1024u);
      break;
    }
    // Each thread is joined before the next starts, so a stack given back can be handed out again
    // and the set then gains no new address.
    stacks.insert(t->seen.ss_sp);
  }
  EXPECT_LE(stacks.size(), 4u);

  std::thread app([] {
    static char own[64 * 1024];
    stack_t ss{};
    ss.ss_sp = own;
    ss.ss_size = sizeof own;
    ASSERT_EQ(::sigaltstack(&ss, nullptr), 0);
    EXPECT_TRUE(zek::crash::prepareThread());
    stack_t cur{};
    ::sigaltstack(nullptr, &cur);
    EXPECT_EQ(cur.ss_sp, static_cast<void*>(own));
    // The thread takes down the stack it installed itself before it ends.
    ss.ss_flags = SS_DISABLE;
    ::sigaltstack(&ss, nullptr);
  });
  app.join();
}

TEST(ThreadControl, CurrentNamesTheCallingThread) {
  zek::ThreadControl c = zek::ThreadControl::current();
  EXPECT_EQ(c.id(), zek::ThreadId::current());
  EXPECT_EQ(zek::ThreadControl::currentId(), zek::ThreadId::current());
  EXPECT_TRUE(c.isAlive());
  c.detach();
  try {
    c.join();  // would wait for itself forever
    FAIL();
  } catch (zek::ThreadSyscallException const& e) {
    EXPECT_STREQ(e.func(), "zek::ThreadControl::join");
    EXPECT_NE(e.error(), 0);
  }
  zek::ThreadControl copy(c);
  zek::ThreadControl assigned;
  assigned = copy;
  zek::ThreadControl& alias = assigned;
  assigned = alias;  // self-assignment keeps it
  EXPECT_TRUE(assigned == c);
  EXPECT_FALSE(assigned != c);
}

TEST(ThreadControl, ANullHandleThrowsNullHandleException) {
  // The id is held apart from the handle, so id() answers 5 although there is no thread to join or
  // query.
  zek::ThreadControl c(zek::Handle<zek::HandleWrapper>(), zek::ThreadId(5));
  EXPECT_EQ(c.id(), zek::ThreadId(5));
  EXPECT_THROW(c.join(), zek::NullHandleException);
  EXPECT_THROW(c.isAlive(), zek::NullHandleException);
}

TEST(ThreadControl, SleepsForWholeMilliseconds) {
  // Only a lower bound is checked, as a busy system may wake the thread later than asked.
  auto t0 = std::chrono::steady_clock::now();
  zek::sleep(20);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 20ms);
  // Restarted so that the first sleep does not count towards the second.
  t0 = std::chrono::steady_clock::now();
  zek::ThreadControl::sleep(zek::Time::microSeconds(20999));  // 20 whole milliseconds
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 20ms);
  zek::ThreadControl::yield();
}

}  // namespace
