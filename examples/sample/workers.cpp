// workers.cpp - the sample's worker threads.
#include "workers.h"

#include <utility>

#include "record.h"
#include "sample_log.h"
#include "zek/mt/scoped_lock.h"

namespace sample {

// --- RecordQueue ---------------------------------------------------------------

void RecordQueue::push(std::string bytes) {
  zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(monitor_);
  items_.push_back(std::move(bytes));
  monitor_.notify();
}

bool RecordQueue::pop(std::string& out, zek::Time const& timeout, zek::SimpleThread const& waiter) {
  zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(monitor_);
  // The living test is made under the lock that wakeAll() takes, so a stop
  // request cannot slip in between the test and the wait.
  if (items_.empty() && waiter.living()) monitor_.timedWait(timeout);
  if (items_.empty()) return false;
  out = std::move(items_.front());
  items_.pop_front();
  return true;
}

bool RecordQueue::tryPop(std::string& out) {
  zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(monitor_);
  if (items_.empty()) return false;
  out = std::move(items_.front());
  items_.pop_front();
  return true;
}

void RecordQueue::wakeAll() {
  zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(monitor_);
  monitor_.notifyAll();
}

std::size_t RecordQueue::size() const {
  zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(monitor_);
  return items_.size();
}

// --- SourceThread -----------------------------------------------------------------

SourceThread::SourceThread(RecordQueue& queue, Counters& counters, Settings const& settings,
                           zek::logger& log)
    : zek::SimpleThread(nullptr, "sample.source"),
      queue_(queue),
      counters_(counters),
      settings_(settings),
      log_(log) {}

void SourceThread::tick(unsigned long tick) {
  zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(monitor_);
  if (due_ != 0) counters_.ticksSkipped.fetch_add(1);  // the source is behind
  due_ = tick;
  monitor_.notify();
}

bool SourceThread::onWait() {
  zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(monitor_);
  // living() is tested under the lock that onStop() takes to wake us.
  if (due_ == 0 && living()) monitor_.timedWait(zek::Time::milliSeconds(200));
  return due_ != 0;
}

bool SourceThread::onLoop() {
  unsigned long tick;
  {
    zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(monitor_);
    tick = due_;
    due_ = 0;
  }
  if (tick == 0) return true;
  if (queue_.size() > kMaxQueued) {
    // The decoders are behind: more readings would only pile up.
    counters_.ticksSkipped.fetch_add(1);
    return true;
  }
  unsigned long made = 0;
  for (; made < settings_.recordsPerTick && living(); ++made) {
    Reading const r = makeReading(nextSeq_.fetch_add(1), settings_.source,
                                  static_cast<unsigned>(settings_.historyLength), zek::Time::now());
    queue_.push(encode(r));
    counters_.encoded.fetch_add(1);
  }
  SAMPLE_DEBUG(
      log_, kCatTick,
      "tick " << tick << ": " << made << " records queued, " << queue_.size() << " waiting");
  return true;
}

void SourceThread::onStop() {
  zek::ScopedLock<zek::Monitor<zek::Mutex>> lock(monitor_);
  monitor_.notify();
}

// --- DecoderThread ----------------------------------------------------------------

DecoderThread::DecoderThread(RecordQueue& queue, Counters& counters, Settings const& settings,
                             zek::logger& log)
    : zek::SimpleThread(nullptr, "sample.decoder"),
      queue_(queue),
      counters_(counters),
      settings_(settings),
      log_(log) {}

bool DecoderThread::onBirth() {
  counters_.workersStarted.fetch_add(1);
  SAMPLE_DEBUG(log_, kCatWorker, fullname() << " waits for records");
  return true;
}

bool DecoderThread::onWait() {
  taken_ = queue_.pop(bytes_, zek::Time::milliSeconds(200), *this);
  return taken_;
}

bool DecoderThread::onLoop() {
  taken_ = false;
  check(bytes_);
  return true;
}

void DecoderThread::onStop() { queue_.wakeAll(); }

void DecoderThread::onDeath() {
  // Nothing is lost at shut-down: the timers are stopped before the
  // workers, so what is queued now is all there will be.
  // A stop that came between onWait() and onLoop() ends the loop before
  // the record onWait() took is decoded: decode it here.
  if (taken_) {
    taken_ = false;
    check(bytes_);
  }
  std::string rest;
  while (queue_.tryPop(rest)) check(rest);
  if (activeStopping()) {
    counters_.stoppedAtClose.fetch_add(1);
  } else {
    counters_.endedByThemselves.fetch_add(1);
  }
  SAMPLE_DEBUG(log_, kCatWorker, fullname() << " decoded " << mine_ << " records");
}

void DecoderThread::check(std::string const& bytes) {
  Reading r;
  std::string why;
  bool ok = decode(zek::istr(bytes.data(), bytes.size()), r, why);
  if (ok && r != makeReading(r.seq, settings_.source,
                             static_cast<unsigned>(settings_.historyLength), r.at)) {
    ok = false;
    why = "content differs from what was sent";
  }
  if (!ok) {
    counters_.bad.fetch_add(1);
    // A damaged record is worth a record of its own, whatever the switches.
    zek::writeErrorLog(log_, __FILE__, __LINE__, ZEK_FUNC, ("bad record: " + why).c_str(),
                       "<ERROR>");
    return;
  }
  ++mine_;
  counters_.decoded.fetch_add(1);
  SAMPLE_DEBUG(log_, kCatRecord,
               "record " << r.seq << ": " << dumpRecord(zek::istr(bytes.data(), bytes.size())));
}

// --- BatchThread -----------------------------------------------------------------

BatchThread::BatchThread(unsigned index, Counters& counters, Settings const& settings,
                         zek::logger& log)
    : zek::SimpleThread(nullptr, "sample.batch"),
      index_(index),
      counters_(counters),
      settings_(settings),
      log_(log) {}

bool BatchThread::onBirth() {
  counters_.workersStarted.fetch_add(1);
  SAMPLE_DEBUG(log_, kCatWorker, fullname() << " starts a batch of " << settings_.batchRecords);
  return true;
}

bool BatchThread::onLoop() {
  if (done_ >= settings_.batchRecords) return false;  // the batch is done: end
  // Sequence numbers of their own, far from the tick timer's.
  std::uint64_t const seq = (std::uint64_t(index_ + 1) << 40) + done_;
  zek::String const source = settings_.source + ".batch";
  Reading const sent =
      makeReading(seq, source, static_cast<unsigned>(done_ % 16), zek::Time::now());
  std::string const bytes = encode(sent);
  Reading got;
  std::string why;
  if (!decode(zek::istr(bytes.data(), bytes.size()), got, why) || got != sent) {
    ++bad_;
    counters_.batchBad.fetch_add(1);
  }
  ++done_;
  counters_.batchRecords.fetch_add(1);
  return true;
}

void BatchThread::onDeath() {
  if (activeStopping()) {
    counters_.stoppedAtClose.fetch_add(1);
  } else {
    counters_.endedByThemselves.fetch_add(1);
  }
  SAMPLE_DEBUG(log_, kCatWorker,
               fullname() << " round-tripped " << done_ << " records, " << bad_ << " bad");
}

}  // namespace sample
