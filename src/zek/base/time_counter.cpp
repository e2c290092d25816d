// TimeCounter: rate and dumps.
#include "zek/base/time_counter.h"

#include <climits>
#include <ostream>

#include "zek/log/dumper.h"

namespace zek {

long long TimeCounter::tps() const {
  long long const total = total_.toMicroSeconds();
  if (total == 0) return 0;
  long long const scaled =
      static_cast<long long>(static_cast<unsigned long long>(count_) * 1000000ULL);
  if (total == -1) return static_cast<long long>(0 - static_cast<unsigned long long>(scaled));
  return scaled / total;
}

dumper& TimeCounter::dump(dumper& d) const {
  DumpBlock b(d, "zek::TimeCounter");
  if (count_ != 0) {
    d.field("num", count_);
    d.field("tps", tps());
    d.field("cost", total_.toDuration());
  }
  return d;
}

std::ostream& TimeCounter::dump(std::ostream& os) const { return dumpTo(os, *this, true); }

}  // namespace zek
