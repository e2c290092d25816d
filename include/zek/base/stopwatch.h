// zek/base/stopwatch.h - Stopwatch, a pair of instants for measuring.
//
// begin and end are both set on construction and by start(); stop() sets end;
// elapsed() is end - begin.  A value type; not shared between threads.
#ifndef ZEK_BASE_STOPWATCH_H
#define ZEK_BASE_STOPWATCH_H

#include "zek/base/export.h"
#include "zek/base/time.h"

namespace zek {

class ZEK_API Stopwatch {
 public:
  Stopwatch() : begin_(Time::now()), end_(begin_) {}
  Stopwatch(Stopwatch const&) = default;
  Stopwatch& operator=(Stopwatch const&) = default;

  // begin = end = now.
  Stopwatch& start() {
    begin_ = end_ = Time::now();
    return *this;
  }
  // end = now.
  Stopwatch& stop() {
    end_ = Time::now();
    return *this;
  }
  Time const& begin() const { return begin_; }
  Time const& end() const { return end_; }
  Time elapsed() const { return end_ - begin_; }

 private:
  Time begin_;
  Time end_;
};

}  // namespace zek

#endif  // ZEK_BASE_STOPWATCH_H
