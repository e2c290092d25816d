// TimeCounter: rate (its dumps: log/core_dumps.cpp).
#include "zek/base/time_counter.h"

#include <climits>
#include <ostream>

namespace zek {

long long TimeCounter::tps() const {
  long long const total = total_.toMicroSeconds();
  if (total == 0) return 0;
  // Scaling comes before the division: 5 counts in 2000000 microseconds give 2.
  long long const scaled =
      static_cast<long long>(static_cast<unsigned long long>(count_) * 1000000ULL);
  // The smallest long long divided by -1 would overflow; unsigned negation wraps instead.
  if (total == -1) return static_cast<long long>(0 - static_cast<unsigned long long>(scaled));
  return scaled / total;
}

}  // namespace zek
