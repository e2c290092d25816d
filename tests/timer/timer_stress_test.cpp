// Concurrency of the timer service, bounded in time (about two seconds per
// test, also under ThreadSanitizer).
//
// Queue: eight threads set, reset and kill their own timers while a poller
// (the timeout thread's loop) fires them and the callback thread delivers;
// together they hold the whole pool of 300.  Afterwards no slot is lost,
// every timer that was set got exactly one end callback, and no callback
// came after its end callback.
//
// Timer_T: eight threads start and stop timers through the process's timer
// service; no handler runs once stop() has returned.
//
// FunctionTimer: eight threads make timers whose lambdas capture a heap
// object that is freed as soon as the timer is stopped or destroyed; a late
// handler would touch freed memory (the sanitizers tell).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "timer_fixture.h"
#include "zek/timer/function_timer.h"
#include "zek/timer/timer_T.h"
#include "zek/timer/timer_block.h"
#include "zek/timer/timer_manager.h"
#include "zek/timer/timer_queue.h"

namespace {

using zek::TimerId;
using zek::TimerQueue;
using Clock = std::chrono::steady_clock;

std::uint64_t keyOf(TimerId id) { return (std::uint64_t(id.sequence) << 32) | id.index; }

// Checks the callbacks per identifier; runs on the callback thread.
class Auditor : public zek::ITimerObject {
 public:
  void onTimer(TimerId id, unsigned long user, void*) override {
    std::lock_guard<std::mutex> g(m_);
    State& s = states_[keyOf(id)];
    if (s.ended) ++lateCallbacks;
    ++expiries;
    (void)user;
  }
  void onTimerEnd(TimerId id, unsigned long user, void* param) override {
    {
      std::lock_guard<std::mutex> g(m_);
      State& s = states_[keyOf(id)];
      if (s.ended) ++doubleEnds;
      s.ended = true;
      ++ends;
    }
    // A limited timer's handle may be used again now.
    if (user == 1) static_cast<std::atomic<bool>*>(param)->store(true, std::memory_order_release);
  }
  // Number of set identifiers without exactly one end callback.
  long missingEnds(std::vector<std::uint64_t> const& setIds) {
    std::lock_guard<std::mutex> g(m_);
    long missing = 0;
    for (std::uint64_t k : setIds) {
      auto it = states_.find(k);
      if (it == states_.end() || !it->second.ended) ++missing;
    }
    return missing;
  }

  std::atomic<long> expiries{0}, ends{0}, lateCallbacks{0}, doubleEnds{0};

 private:
  struct State {
    bool ended = false;
  };
  std::mutex m_;
  std::unordered_map<std::uint64_t, State> states_;
};

TEST(TimerQueueStress, EightThreadsAgainstAFullPool) {
  constexpr int kThreads = 8;
  auto const duration = std::chrono::milliseconds(2000);
  Auditor audit;
  TimerQueue q;
  std::vector<std::vector<std::uint64_t>> setIds(kThreads);
  std::atomic<long> failedSets{0}, failedResets{0};
  {
    zek_timer_test::Poller poller(q);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t] {
        // 300 handles in all: 37 or 38 per thread.
        int const mine = ZEK_TIMER_MAX_NUM / kThreads + (t < ZEK_TIMER_MAX_NUM % kThreads ? 1 : 0);
        struct Handle {
          TimerId id;
          bool set = false;
          bool limited = false;
          std::atomic<bool> ended{false};
        };
        std::vector<Handle> hs(static_cast<std::size_t>(mine));
        std::mt19937 rng(1234u + static_cast<unsigned>(t));
        auto const end = Clock::now() + duration;
        while (Clock::now() < end) {
          Handle& h = hs[rng() % hs.size()];
          if (h.set && h.limited) {
            if (!h.ended.load(std::memory_order_acquire)) continue;
            h.set = false;  // it ended by itself
          }
          unsigned const what = rng() % 10;
          if (!h.set) {
            h.limited = what == 0;
            h.ended.store(false);
            unsigned long const interval = rng() % 4;
            unsigned long const times = h.limited ? 1 + rng() % 3 : 0;
            if (!q.set(h.id, h.limited ? 1 : 0, interval, &audit, times, &h.ended)) {
              ++failedSets;
              continue;
            }
            h.set = true;
            setIds[t].push_back(keyOf(h.id));
          } else if (what < 5) {
            if (!q.reset(h.id, rng() % 4, 0)) ++failedResets;
          } else {
            q.kill(h.id);
            h.set = false;
          }
        }
        for (Handle& h : hs)
          if (h.set && !h.limited) q.kill(h.id);
        // Limited timers end by themselves: wait for them.
        for (Handle& h : hs)
          if (h.set && h.limited)
            zek_timer_test::Recorder::waitUntil([&] { return h.ended.load(); }, 5000);
      });
    }
    for (auto& w : workers) w.join();
  }
  std::vector<std::uint64_t> all;
  for (auto const& v : setIds) all.insert(all.end(), v.begin(), v.end());
  ASSERT_FALSE(all.empty());
  // Every end callback queued so far is delivered.
  zek::Handle<zek::TimerCallbackThread> cb = q.callbackThread();
  ASSERT_TRUE(cb->waitFor(cb->ticket()));

  EXPECT_EQ(0, failedSets.load());
  EXPECT_EQ(0, failedResets.load());
  EXPECT_EQ(0u, q.busyCount());
  EXPECT_EQ(0u, q.armedCount());
  EXPECT_EQ(0, audit.lateCallbacks.load());
  EXPECT_EQ(0, audit.doubleEnds.load());
  EXPECT_EQ(static_cast<long>(all.size()), audit.ends.load());
  EXPECT_EQ(0, audit.missingEnds(all));
  EXPECT_GT(audit.expiries.load(), 0);

  // No slot was lost: the whole pool can be set again.
  zek_timer_test::Recorder obj;
  std::vector<TimerId> ids(ZEK_TIMER_MAX_NUM);
  for (TimerId& id : ids) EXPECT_TRUE(q.set(id, 1, 60000, &obj, 0, nullptr));
  for (TimerId& id : ids) q.kill(id);
  EXPECT_TRUE(obj.waitUntil([&] { return obj.count(zek_timer_test::END) == ZEK_TIMER_MAX_NUM; }));
}

struct Owner {
  std::atomic<bool> stopped{false};
  std::atomic<long> calls{0};
  std::atomic<long> late{0};
  void onTick(void*) {
    if (stopped.load(std::memory_order_acquire)) ++late;
    ++calls;
  }
};

TEST(TimerTStress, NoHandlerRunsAfterStopReturned) {
  constexpr int kThreads = 8;
  auto const duration = std::chrono::milliseconds(1500);
  std::atomic<long> calls{0}, late{0}, rounds{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 rng(99u + static_cast<unsigned>(t));
      Owner o[4];
      std::vector<std::unique_ptr<zek::Timer_T<Owner>>> timers;
      for (int i = 0; i < 4; ++i)
        timers.push_back(std::make_unique<zek::Timer_T<Owner>>(1, 1 + i, &Owner::onTick));
      auto const end = Clock::now() + duration;
      while (Clock::now() < end) {
        int const i = static_cast<int>(rng() % 4);
        o[i].stopped.store(false, std::memory_order_release);
        ASSERT_TRUE(timers[i]->start(&o[i], nullptr));
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        timers[i]->stop();
        o[i].stopped.store(true, std::memory_order_release);
        ++rounds;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      timers.clear();
      for (Owner& x : o) {
        calls += x.calls.load();
        late += x.late.load();
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(0, late.load());
  EXPECT_GT(rounds.load(), 0);
  // Whether a short round saw an expiry depends on where the 50 ms checks
  // fell (and on the machine's load), so that the handlers do run at all is
  // shown by one timer left running until it fires.
  Owner o;
  zek::Timer_T<Owner> t(1, 1, &Owner::onTick);
  ASSERT_TRUE(t.start(&o, nullptr));
  auto const deadline = Clock::now() + std::chrono::seconds(10);
  while (o.calls.load() == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  t.stop();
  EXPECT_GT(o.calls.load() + calls.load(), 0);
}

TEST(FunctionTimerStress, WhatTheLambdasCaptureMayGoOnceStopReturned) {
  constexpr int kThreads = 8;
  auto const duration = std::chrono::milliseconds(1500);
  std::atomic<long> calls{0}, rounds{0}, failedStarts{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 rng(7u + static_cast<unsigned>(t));
      auto const end = Clock::now() + duration;
      while (Clock::now() < end) {
        auto box = std::make_unique<std::atomic<long>>(0);
        {
          std::atomic<long>* p = box.get();
          zek::FunctionTimer timer(
              1, 1 + rng() % 3, [p] { p->fetch_add(1); }, rng() % 3, [p] { p->fetch_add(1000); });
          if (!timer.start()) ++failedStarts;
          std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
          if (rng() % 2) timer.stop();  // else the destructor stops it
        }
        calls += box->load() % 1000;
        box.reset();
        ++rounds;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(0, failedStarts.load());
  EXPECT_GT(rounds.load(), 0);
  // As above: that the callable runs at all is shown by one timer left to
  // fire, not by the short racing rounds.
  std::atomic<long> fired{0};
  zek::FunctionTimer timer(1, 1, [&fired] { fired.fetch_add(1); });
  ASSERT_TRUE(timer.start());
  auto const deadline = Clock::now() + std::chrono::seconds(10);
  while (fired.load() == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  timer.stop();
  EXPECT_GT(fired.load() + calls.load(), 0);
}

}  // namespace
