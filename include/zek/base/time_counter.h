// zek/base/time_counter.h - TimeCounter, a count of events and their total
// time.
//
// go(t) counts one event that took t.  The dump shows "num" (the count), "tps"
// (events per second: count * 1 000 000 / total microseconds, integer
// division; 0 while the total is 0) and "cost" (the total as a duration); an
// empty counter dumps an empty block.  A value type; not thread-safe.
#ifndef ZEK_BASE_TIME_COUNTER_H
#define ZEK_BASE_TIME_COUNTER_H

#include <iosfwd>

#include "zek/base/export.h"
#include "zek/base/time.h"

namespace zek {

class dumper;

class ZEK_API TimeCounter {
 public:
  TimeCounter() : count_(0), total_() {}

  // One more event that took t.
  TimeCounter& go(Time const& t) {
    ++count_;
    total_ += t;
    return *this;
  }

  unsigned long count() const { return count_; }
  Time const& total() const { return total_; }
  // Events per second; 0 while the total is 0.
  long long tps() const;

  // Block "zek::TimeCounter" with num, tps and cost when count is not 0.
  dumper& dump(dumper& d) const;
  // The same, compact, on a plain stream.
  std::ostream& dump(std::ostream& os) const;

 private:
  unsigned long count_;
  Time total_;
};

}  // namespace zek

#endif  // ZEK_BASE_TIME_COUNTER_H
