// POSIX semaphores with monotonic timed waits.
#include "zek/os/sync_semaphore.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include "cpu_hint.h"

namespace zek {
namespace os {

int Semaphore::init(unsigned int initial) noexcept {
  if (ok_) return EBUSY;
  if (initial > kMaxCount) return EINVAL;
  if (sem_init(&s_, 0, initial) != 0) return errno;
  ok_ = true;
  spinState_.store(0, std::memory_order_relaxed);
  return 0;
}

Semaphore::~Semaphore() {
  if (ok_) sem_destroy(&s_);
}

int Semaphore::wait() noexcept {
  while (sem_wait(&s_) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int Semaphore::tryWait() noexcept {
  while (sem_trywait(&s_) != 0) {
    if (errno != EINTR) return errno;  // EAGAIN: nothing posted
  }
  return 0;
}

int Semaphore::spinWait(unsigned spins) noexcept {
  for (unsigned i = 0; i < spins; ++i) {
    if (sem_trywait(&s_) == 0) return 0;
    cpuRelax();
  }
  return wait();
}

int Semaphore::spinTimedWait(long long milliseconds, unsigned spins) noexcept {
  // With no time to wait, spinning is pointless; timedWait still takes a count that is already
  // there.
  if (milliseconds > 0) {
    for (unsigned i = 0; i < spins; ++i) {
      if (sem_trywait(&s_) == 0) return 0;
      cpuRelax();
    }
  }
  return timedWait(milliseconds);
}

namespace {

long long nowNanos() noexcept {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Looks for a post until the clock passes `until`; true when one was taken.
// The clock is read every 32 looks (a look and a pause take tens of
// nanoseconds); *seen is the last reading (start before the first), so the
// caller learns about how long the spin took without reading it again.
bool spinUntil(sem_t* s, long long start, long long until, long long* seen) noexcept {
  *seen = start;
  for (unsigned i = 1;; ++i) {
    cpuRelax();
    if (sem_trywait(s) == 0) return true;
    if ((i & 31) == 0 && (*seen = nowNanos()) >= until) return false;
  }
}

// The spin state of a semaphore (see sync_semaphore.h), packed in 32 bits:
// the waits in a row that their spin did not answer within the budget
// (bits 0-3), the back-off step (bits 4-7), the waits still to sleep without
// spinning (bits 8-19) and the running mean of the waits' length in
// microseconds, up to 4095 (bits 20-31).
struct SpinState {
  std::uint32_t misses, step, skips, mean;
  explicit SpinState(std::uint32_t v) noexcept
      : misses(v & 15u), step((v >> 4) & 15u), skips((v >> 8) & 4095u), mean(v >> 20) {}
  std::uint32_t packed() const noexcept {
    return misses | (step << 4) | (skips << 8) | (mean << 20);
  }
};

// After kMissesToBackOff misses in a row a semaphore's waits sleep at once,
// 2, 4, ... up to 1024 waits, before one spins again; each spin answered
// within the budget takes one step back.
std::uint32_t const kMissesToBackOff = 4;
std::uint32_t const kMaxBackOffStep = 10;
std::uint32_t const kMaxMeanMicros = 4095;
// The longest spin, and the misses in a row after which a semaphore no
// longer spins beyond the budget (nor while it backs off).
long long const kMaxSpinMicros = 1000;
std::uint32_t const kLongSpinMisses = 2;

// When a wait last found no slot of the process's spin budget (monotonic
// nanoseconds): waiters outnumber the processors, and some of a group's
// waits sleep whatever the others do.  Written only then, so the common
// path only reads it.
std::atomic<long long> lastRefused{-1000000000LL};
long long const kRefusedMemoryNanos = 10000000;  // 10 ms

}  // namespace

// How long a wait spins: the budget `micros`, or (see the header) twice
// the mean of this semaphore's recent waits, up to kMaxSpinMicros.  A wait
// whose spin did not answer it within the budget is a miss, also when a
// longer spin then did: spinning that pays only beyond the budget is not
// worth its processor time for long, but it lets a group that went slow
// for a round (every hand-over a wake-up) spin again.
int Semaphore::spinThenWait(long long milliseconds, unsigned micros) noexcept {
  bool const timed = milliseconds >= 0;
  if (sem_trywait(&s_) == 0) return 0;
  auto sleep = [&]() noexcept { return timed ? timedWait(milliseconds) : wait(); };
  if (micros == 0 || (timed && milliseconds == 0)) return sleep();
  long long const start = nowNanos();
  long long const budget = static_cast<long long>(micros) * 1000;
  // Read and written with plain loads and stores: a lost update of this
  // hint only shifts when the next spin happens.
  std::uint32_t const old = spinState_.load(std::memory_order_relaxed);
  SpinState st(old);
  int e = 0;
  long long took = 0;
  bool answered = false;  // by a spin within the budget
  if (st.skips != 0) {
    --st.skips;
    e = sleep();
    took = nowNanos() - start;
  } else {
    long long spin = budget;
    if (!timed && st.step == 0 && st.misses < kLongSpinMisses &&
        start - lastRefused.load(std::memory_order_relaxed) > kRefusedMemoryNanos) {
      long long const longer = 2000LL * st.mean;
      if (longer > spin) spin = longer < kMaxSpinMicros * 1000 ? longer : kMaxSpinMicros * 1000;
    }
    bool taken = false;
    long long seen = start;
    bool const spun = spinSlotTake();
    if (spun) {
      taken = spinUntil(&s_, start, start + spin, &seen);
      spinSlotGive();
    } else {
      lastRefused.store(start, std::memory_order_relaxed);
    }
    if (!taken) {
      e = sleep();
      seen = nowNanos();
    }
    answered = taken && seen - start <= budget;
    if (answered) {
      // One answer takes one step of the back-off back; while some are
      // left, the next miss backs off again at once.
      if (st.step > 0)
        --st.step;
      else
        st.misses = 0;
    } else if (spun && ++st.misses >= kMissesToBackOff) {
      // A wait without a slot learns nothing about this semaphore.
      st.misses = kMissesToBackOff;  // the next miss backs off again, further
      if (st.step < kMaxBackOffStep) ++st.step;
      st.skips = 1u << st.step;
    }
    took = seen - start;
  }
  took /= 1000;
  if (took > kMaxMeanMicros) took = kMaxMeanMicros;
  if (took < 0) took = 0;
  // Half-way to the latest: a group that turns slow is followed within a
  // few waits.  Nothing is stored when nothing changed, and a spin that took
  // its post does not read the clock again: a woken waiter goes on at once
  // (the thread that woke it may be waiting for its mutex).
  st.mean = static_cast<std::uint32_t>((static_cast<long long>(st.mean) + took) / 2);
  std::uint32_t const packed = st.packed();
  if (packed != old) spinState_.store(packed, std::memory_order_relaxed);
  return e;
}

int Semaphore::spinWaitMicros(unsigned micros) noexcept { return spinThenWait(-1, micros); }

int Semaphore::spinTimedWaitMicros(long long milliseconds, unsigned micros) noexcept {
  return spinThenWait(milliseconds < 0 ? 0 : milliseconds, micros);
}

int Semaphore::timedWait(long long milliseconds) noexcept {
  if (milliseconds < 0) milliseconds = 0;
  timespec deadline;
  if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) return errno;
  long long const sec = milliseconds / 1000;
  // From a clock at .7 s, 2500 ms gives 1200000000 ns: one second carries over and 200000000
  // stays.
  long long nsec = deadline.tv_nsec + (milliseconds % 1000) * 1000000LL;
  long long total = static_cast<long long>(deadline.tv_sec) + sec + nsec / 1000000000LL;
  nsec %= 1000000000LL;
  deadline.tv_sec = static_cast<time_t>(total);
  deadline.tv_nsec = static_cast<long>(nsec);
  // The deadline is absolute, so a retry after a signal does not lengthen the wait.
  while (sem_clockwait(&s_, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return errno;  // ETIMEDOUT on time-out
  }
  return 0;
}

int Semaphore::post(int count) noexcept {
  for (int i = 0; i < count; ++i) {
    // A failure part way leaves the earlier posts in place.
    if (sem_post(&s_) != 0) return errno;
  }
  return 0;
}

}  // namespace os
}  // namespace zek
