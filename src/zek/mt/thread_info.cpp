// zek::ThreadInfo: the thread factory's entry and its cached date-time text.
#include "zek/mt/thread_info.h"

#include "zek/log/dumper.h"
#include "zek/mt/simple_thread.h"

namespace zek {

// Keeps an entry's date-time text current while rewriting as little of it as possible.
// updateDateTime() leaves the text alone within a millisecond, patches three digits within a
// second and otherwise formats it anew; textSecond_ holds the second the text shows, or -1 to
// force formatting.
ThreadInfo::ThreadInfo() : thread_(nullptr), textSecond_(-1), textForSimple_(false) {}

void ThreadInfo::updateDateTime() {
  Time const now = Time::now();
  if (now == currDateTime_) return;
  long long const us = now.toMicroSeconds();
  long long const oldMs = currDateTime_.toMilliSeconds();
  currDateTime_ = now;
  if (us >= 0 && now.toMilliSeconds() == oldMs && textSecond_ >= 0) return;  // same text
  // Division truncates toward zero, so -1 us would count as second 0; negative times get -1
  // instead.
  long long const second = us >= 0 ? us / 1000000 : -1;
  // At 23 characters the milliseconds sit at 20 to 22: us = 1234567 gives ms = 234, written as 2,
  // 3, 4.
  if (second >= 0 && second == textSecond_ && sCurrDateTime_.size() == 23) {
    // Same second: only the milliseconds change.
    unsigned int ms = static_cast<unsigned int>((us / 1000) % 1000);
    sCurrDateTime_[22] = static_cast<char>('0' + ms % 10);
    sCurrDateTime_[21] = static_cast<char>('0' + (ms / 10) % 10);
    sCurrDateTime_[20] = static_cast<char>('0' + ms / 100);
    return;
  }
  now.toDateTime(sCurrDateTime_);
  textSecond_ = sCurrDateTime_.size() == 23 ? second : -1;
}

dumper& ThreadInfo::dump(dumper& d) const {
  DumpBlock b(d, "zek::ThreadInfo");
  d.field("sThreadId_", sThreadId_);
  d.field("currDateTime_", currDateTime_);
  d.field("sCurrDateTime_", sCurrDateTime_);
  if (thread_)
    d.field("*thread_", *thread_);
  else
    d.field("(void*)0", static_cast<void const*>(nullptr));
  return d;
}

}  // namespace zek
