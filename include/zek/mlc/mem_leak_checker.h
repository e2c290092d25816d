// zek/mlc/mem_leak_checker.h - the leak checker of tracked creation.
//
// MemLeakChecker records every object announced by tracked creation
// (zek/mlc/tracked.h: ZEK_NEW and friends) with the site that made it, and
// forgets it when its release is announced.  At the end of a run it writes a
// report of what is still alive, counted by creation site, or a short
// all-clear.  It sees only announced objects, never the heap itself.
//
//   int main() {
//     zek::MemLeakChecker::Helper mlc;   // records from here on
//     ...
//   }                                    // the report goes to the logger "ZEK"
//
// Lifecycle:
//   absent --instance()--> created, not started --Helper()--> recording
//          --~Helper()--> report written, checker destroyed --> absent
// destroy() may be called at any time and discards the entries unreported.
// While the application is closing (System::closing()) no checker is made,
// so announcements through a null checker do nothing; use trackedPush /
// trackedPop (or the ZEK_NEW / ZEK_DELETE macros), which test for that.
//
// Threads: any thread may push and pop, and an object may be released on
// another thread than the one that made it.  The entries are split by
// address region into 256 shards, each with a lock of its own; as each
// thread allocates from a region of its own, creations and releases on
// different threads rarely meet on a lock.  The report, size() and copies
// visit every shard.  The instance pointer is guarded by the
// process-wide recursive mutex mtxInstance().  The started and dump switches
// are flags read without a lock.  destroy() and the Helper's end must not
// race with announcements, as with any singleton's destruction.
#ifndef ZEK_MLC_MEM_LEAK_CHECKER_H
#define ZEK_MLC_MEM_LEAK_CHECKER_H

#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <map>

#include "zek/base/export.h"
#include "zek/log/current.h"
#include "zek/os/sync_annotations.h"

namespace zek {

class dumper;
class RecMutex;

class ZEK_API MemLeakChecker {
 public:
  // Live objects by address, with their creation site.
  typedef std::map<void*, Current> Entries;

  // The process-wide checker.  Returns the pointer as it is (possibly null)
  // when it is set or while the application is closing; otherwise creates
  // the checker under mtxInstance() when still absent.  The pointer is the
  // checker's own: read it, never assign through the reference.
  static MemLeakChecker*& instance();
  // Under mtxInstance(): when a checker exists, clears its entries, deletes
  // it and sets the pointer to null.  No report.
  static void destroy();

  // Records object as made at (file, line, function); a second push of the
  // same address replaces its site.  Nothing while not started.  With the
  // dump switch on, first echoes "+++ <address> <site>" on standard output.
  void push(void* object, const char* file, unsigned int line, const char* function);
  // Forgets object; answers whether it was recorded.  Answers false for a
  // null object, true without doing anything while not started.  With the
  // dump switch on, echoes "--- <address> <recorded site> (<releasing site>)"
  // or, for an unknown address, "--- <address> (<releasing site>)".
  bool pop(void* object, const char* file, unsigned int line, const char* function);

  // The report: a "zek::MemLeakChecker" section holding "\n\tCongratulations!
  // No memory leaked." when nothing is recorded, else the field "sorting"
  // (site : count, by site) and the field "sorted" (count : site, by count
  // ascending).
  dumper& dump(dumper& d) const;
  // The same through a non-compact dumper on os.
  std::ostream& dump(std::ostream& os) const;

  bool started() const { return started_.load(std::memory_order_relaxed); }
  bool dumpIsOn() const { return dumpOn_.load(std::memory_order_relaxed); }
  // The number of recorded objects (the shards' counts, each under its lock).
  std::size_t size() const;

  // Copy the entries and both flags (each shard of o under its lock).
  MemLeakChecker(MemLeakChecker const& o);
  MemLeakChecker& operator=(MemLeakChecker const& o);
  ~MemLeakChecker();

  // Starts the checker for its lifetime; its destruction stops it: the
  // report and a line end go to the logger "ZEK" (writeOrPrint) and the
  // checker is destroyed.
  class Helper {
   public:
    Helper();
    ~Helper();
    Helper(Helper const&) = delete;
    Helper& operator=(Helper const&) = delete;
  };

  // Scope-bound echo of every push and pop on standard output.
  class DumpEntry {
   public:
    DumpEntry();
    ~DumpEntry();
    DumpEntry(DumpEntry const&) = delete;
    DumpEntry& operator=(DumpEntry const&) = delete;
  };

 private:
  MemLeakChecker();

  void start() { started_.store(true, std::memory_order_relaxed); }
  void stop();
  void dumpOn() { dumpOn_.store(true, std::memory_order_relaxed); }
  void dumpOff() { dumpOn_.store(false, std::memory_order_relaxed); }

  // The recursive mutex that guards the instance pointer.
  static RecMutex& mtxInstance();

  // The entries of the addresses that hash to one shard, under its lock
  // (defined in mem_leak_checker.cpp).
  struct Shard;
  static unsigned const kShards = 256;
  Shard& shardOf(void* object) const;
  // Copies every entry of o into this checker's shards.
  void copyEntries(MemLeakChecker const& o);
  void clearEntries();

  Shard* shards_;  // kShards of them, owned
  std::atomic<bool> started_;
  std::atomic<bool> dumpOn_;
};

ZEK_API std::ostream& operator<<(std::ostream& os, MemLeakChecker const& c);

namespace detail {
// The checker that announcements may use without locking: the instance when
// it exists (made on demand unless the application is closing), or null.
MemLeakChecker* leakChecker();
}  // namespace detail

}  // namespace zek

#endif  // ZEK_MLC_MEM_LEAK_CHECKER_H
