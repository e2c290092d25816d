// The spin budget (see cpu_hint.h).
#include "cpu_hint.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>

namespace zek {
namespace os {
namespace {

std::atomic<int> spinners{0};

// The processors of the process's affinity mask (a container or taskset
// may give it fewer than the machine has), read once.
int maxSpinners() noexcept {
  static int const n = [] {
    long c = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) c = CPU_COUNT(&set);
    if (c <= 0) c = sysconf(_SC_NPROCESSORS_ONLN);
    return c > 1 ? static_cast<int>(c - 1) : 0;
  }();
  return n;
}

}  // namespace

bool spinSlotTake() noexcept {
  if (spinners.fetch_add(1, std::memory_order_relaxed) < maxSpinners()) return true;
  spinners.fetch_sub(1, std::memory_order_relaxed);
  return false;
}

void spinSlotGive() noexcept { spinners.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace os
}  // namespace zek
