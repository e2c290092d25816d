// zek/mt/thread_id.h - zek::ThreadId, the numeric thread identifier.
//
// One unsigned 32-bit value, the kernel's thread id (gettid()).  It is the
// key of the thread factory, of the tracer's call stacks and the writer of a
// RWRecMutex.  Copied by value; converts to and from unsigned int.
//
//   std::cout << ThreadId(7)   -> "   7"  (width 4, right-aligned)
//   dumper << ThreadId(7)      -> "7"     (plain decimal)
//
// ThreadId::current() is the calling thread's id, read from a per-thread
// cache (a few nanoseconds; no system call after the first).
#ifndef ZEK_MT_THREAD_ID_H
#define ZEK_MT_THREAD_ID_H

#include <cstdint>
#include <iosfwd>

#include "zek/base/export.h"
#include "zek/os/thread_os.h"

namespace zek {

class dumper;
class String;

struct ZEK_API ThreadId {
  ThreadId(unsigned int id = 0) : id_(id) {}
  operator unsigned int() const { return id_; }

  // The calling thread's id.
  static ThreadId current() { return ThreadId(os::currentThreadId()); }

  // The plain decimal number.
  dumper& dump(dumper& d) const;

  std::uint32_t id_;
};

// The decimal number in a field of width 4, padded with blanks on the left.
ZEK_API std::ostream& operator<<(std::ostream& os, ThreadId id);

// The key text of a thread id in the dump of a map keyed by thread id (the
// thread factory, the tracer's stacks): the plain decimal number.  Found by
// argument-dependent lookup from the dumper's map writer.
ZEK_API void appendKey(String& out, ThreadId id);

}  // namespace zek

#endif  // ZEK_MT_THREAD_ID_H
