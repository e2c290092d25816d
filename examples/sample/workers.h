// workers.h - the sample's worker threads and the queue that feeds them.
//
// The tick timer (on the timer service's callback thread) hands each tick to
// the SourceThread, which encodes the tick's readings and pushes their bytes
// into a RecordQueue; DecoderThreads take them out and decode them.  The
// timer handler itself only counts and signals: every timer of the process
// shares the callback thread, so a handler that encoded a thousand readings
// would hold up all of them (the run-time timer among them).  BatchThreads encode and decode a
// batch of readings on their own and end by themselves.  All of them are zek::SimpleThreads handed
// to one zek::AsyncThreadManager: the ones that end by themselves leave it, the others are stopped
// by its close() at shut-down.
//
// Counters are shared by every thread and are atomics only.
#ifndef ZEK_SAMPLE_WORKERS_H
#define ZEK_SAMPLE_WORKERS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "settings.h"
#include "zek/base/time.h"
#include "zek/log/logger.h"
#include "zek/mt/monitor.h"
#include "zek/mt/mutex.h"
#include "zek/mt/simple_thread.h"
#include "zek/os/sync_annotations.h"

namespace sample {

struct Counters {
  std::atomic<unsigned long> ticks{0};
  std::atomic<unsigned long> ticksSkipped{0};  // the source or the decoders were behind
  std::atomic<unsigned long> reports{0};
  std::atomic<unsigned long> encoded{0};
  std::atomic<unsigned long> decoded{0};
  std::atomic<unsigned long> bad{0};
  std::atomic<unsigned long> batchRecords{0};
  std::atomic<unsigned long> batchBad{0};
  std::atomic<unsigned long> workersStarted{0};
  std::atomic<unsigned long> endedByThemselves{0};
  std::atomic<unsigned long> stoppedAtClose{0};
};

// Encoded readings on their way to the decoders.  Any thread may push and
// pop; the monitor's lock guards the items.
class RecordQueue {
 public:
  void push(std::string bytes);
  // Waits at most timeout for a record while waiter is living; false when
  // none arrived.
  bool pop(std::string& out, zek::Time const& timeout, zek::SimpleThread const& waiter);
  // Takes a record without waiting.
  bool tryPop(std::string& out);
  // Wakes every waiting thread (they then see that they are no longer living).
  void wakeAll();
  std::size_t size() const;

 private:
  zek::Monitor<zek::Mutex> monitor_;
  std::deque<std::string> items_;
};

// Makes the readings of each tick.  tick() (on the timer's callback thread)
// only marks a tick as due; a tick that comes while the previous one is still
// due, or while the queue holds more than the decoders can take up
// (kMaxQueued), is skipped and counted, so neither the source nor the queue
// falls behind without bound.  Not owned by the worker manager: the
// application stops it after the timers and before the decoders, so that
// what is queued when the decoders drain is all there will be.
class SourceThread : public zek::SimpleThread {
 public:
  static constexpr std::size_t kMaxQueued = 20000;

  SourceThread(RecordQueue& queue, Counters& counters, Settings const& settings, zek::logger& log);
  // Marks tick number `tick` as due (any thread).
  void tick(unsigned long tick);

 protected:
  bool onWait() override;
  bool onLoop() override;
  void onStop() override;

 private:
  RecordQueue& queue_;
  Counters& counters_;
  Settings const& settings_;
  zek::logger& log_;
  zek::Monitor<zek::Mutex> monitor_;
  unsigned long due_ ZEK_GUARDED_BY(monitor_) = 0;  // the tick waiting to be made, 0: none
  std::atomic<std::uint64_t> nextSeq_{0};
};

// Decodes the readings of the queue and checks each against what its sender
// made; runs until stopped, then decodes what is still queued.
class DecoderThread : public zek::SimpleThread {
 public:
  DecoderThread(RecordQueue& queue, Counters& counters, Settings const& settings, zek::logger& log);

 protected:
  bool onBirth() override;
  bool onWait() override;
  bool onLoop() override;
  void onStop() override;
  void onDeath() override;

 private:
  void check(std::string const& bytes);

  RecordQueue& queue_;
  Counters& counters_;
  Settings const& settings_;
  zek::logger& log_;
  std::string bytes_;   // the record taken by onWait, decoded by onLoop
  bool taken_ = false;  // bytes_ holds a record not decoded yet
  unsigned long mine_ = 0;
};

// Round-trips settings.batchRecords readings (encode, decode, compare) and
// ends by itself.
class BatchThread : public zek::SimpleThread {
 public:
  BatchThread(unsigned index, Counters& counters, Settings const& settings, zek::logger& log);

 protected:
  bool onBirth() override;
  bool onLoop() override;
  void onDeath() override;

 private:
  unsigned index_;
  Counters& counters_;
  Settings const& settings_;
  zek::logger& log_;
  unsigned long done_ = 0;
  unsigned long bad_ = 0;
};

}  // namespace sample

#endif  // ZEK_SAMPLE_WORKERS_H
