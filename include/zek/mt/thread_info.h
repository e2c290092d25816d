// zek/mt/thread_info.h - zek::ThreadInfo, the thread factory's entry for one
// thread id.
//
//   thread_          the SimpleThread running under this id, or null for any
//                    other thread
//   sThreadId_       the thread-id text: "{pid.  tid}" for a simple thread,
//                    "<pid.  tid>" otherwise (tid right-aligned in 4 blanks)
//   currDateTime_    the last time this thread read through the factory
//   sCurrDateTime_   that time as date-time text ("2026-12-18 11:29:08.123")
//
// The entry is refreshed by every factory lookup (SimpleThread::current()
// and friends), on the entry's own thread.  updateDateTime() reads the clock
// and rebuilds the text only when the millisecond changed; within the same
// second only the three millisecond digits are rewritten, so a thread pays
// for the local-time conversion once per second at most.
#ifndef ZEK_MT_THREAD_INFO_H
#define ZEK_MT_THREAD_INFO_H

#include "zek/base/export.h"
#include "zek/base/time.h"
#include "zek/string/string.h"

namespace zek {

class SimpleThread;
class dumper;

struct ZEK_API ThreadInfo {
  ThreadInfo();
  ThreadInfo(const ThreadInfo& o) = default;
  ThreadInfo& operator=(const ThreadInfo& o) = default;

  // Reads the current time into currDateTime_ and keeps sCurrDateTime_ its
  // text.
  void updateDateTime();

  // Block "zek::ThreadInfo": sThreadId_, currDateTime_, sCurrDateTime_, then
  // "*thread_" (the thread's own dump) or "(void*)0" for a null thread.
  dumper& dump(dumper& d) const;

  SimpleThread* thread_;
  String sThreadId_;
  Time currDateTime_;
  String sCurrDateTime_;

 private:
  friend class ThreadFactory;
  long long textSecond_;  // the whole second sCurrDateTime_ was built for (-1: none)
  bool textForSimple_;    // sThreadId_ was built for a simple thread ("{...}")
};

}  // namespace zek

#endif  // ZEK_MT_THREAD_INFO_H
