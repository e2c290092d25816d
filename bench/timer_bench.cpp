// The timer service: set+kill pairs per second through TimerManager (1 and
// 8 threads), and the expiry lateness of 300 periodic 100 ms timers.
//
// Lateness: a periodic timer is re-armed from the check that found it
// expired, so its k-th expiry is due one interval after the (k-1)-th was
// found; the lateness of an expiry is the time between its callback and the
// callback before it, minus the interval.  The expiry checks run every 50 ms,
// which bounds it from above in design.  Reported as counters median_ms and
// p99_ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "zek/timer/timer_manager.h"
#include "zek/timer/timer_object.h"

namespace {

using Clock = std::chrono::steady_clock;

class Null : public zek::ITimerObject {
 public:
  void onTimer(zek::TimerId, unsigned long, void*) override {}
  void onTimerEnd(zek::TimerId, unsigned long, void*) override {}
};

Null g_null;

void BM_TimerManager_SetKill(benchmark::State& state) {
  zek::TimerManager* m = zek::TimerManager::instance();
  m->start();
  for (auto _ : state) {
    zek::TimerId id;
    if (!m->setTimer(id, 1, 60000, &g_null, 0, nullptr)) {
      state.SkipWithError("setTimer failed");
      break;
    }
    m->killTimer(id);
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    // Let the callback thread deliver the queued end callbacks before the
    // next run measures.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
BENCHMARK(BM_TimerManager_SetKill)->Threads(1)->Threads(8)->UseRealTime();

class Stamps : public zek::ITimerObject {
 public:
  explicit Stamps(std::size_t n) : last_(n), lateUs_() { lateUs_.reserve(n * 64); }
  void onTimer(zek::TimerId, unsigned long user, void*) override {
    auto const now = Clock::now();
    std::lock_guard<std::mutex> g(m_);
    Clock::time_point& prev = last_[user];
    if (prev != Clock::time_point())
      lateUs_.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - prev).count() -
                        100000);
    prev = now;
  }
  void onTimerEnd(zek::TimerId, unsigned long, void*) override { ++ended; }
  std::vector<long long> samples() {
    std::lock_guard<std::mutex> g(m_);
    return lateUs_;
  }
  std::atomic<int> ended{0};

 private:
  std::mutex m_;
  std::vector<Clock::time_point> last_;
  std::vector<long long> lateUs_;
};

void BM_TimerLateness_300x100ms(benchmark::State& state) {
  zek::TimerManager* m = zek::TimerManager::instance();
  m->start();
  constexpr int kTimers = 290;  // the library's own timers keep a few slots
  for (auto _ : state) {
    Stamps st(kTimers);
    std::vector<zek::TimerId> ids(kTimers);
    int set = 0;
    for (int i = 0; i < kTimers; ++i)
      if (m->setTimer(ids[static_cast<std::size_t>(i)], static_cast<unsigned long>(i), 100, &st, 0,
                      nullptr))
        ++set;
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    for (int i = 0; i < set; ++i) m->killTimer(ids[static_cast<std::size_t>(i)]);
    while (st.ended.load() < set) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<long long> s = st.samples();
    if (s.empty()) {
      state.SkipWithError("no expiries");
      break;
    }
    std::sort(s.begin(), s.end());
    state.counters["timers"] = set;
    state.counters["samples"] = static_cast<double>(s.size());
    state.counters["median_ms"] = static_cast<double>(s[s.size() / 2]) / 1000.0;
    state.counters["p99_ms"] = static_cast<double>(s[s.size() * 99 / 100]) / 1000.0;
    state.counters["max_ms"] = static_cast<double>(s.back()) / 1000.0;
  }
}
BENCHMARK(BM_TimerLateness_300x100ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
