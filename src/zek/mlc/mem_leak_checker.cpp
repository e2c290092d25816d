// The leak checker: the process-wide instance, the records of tracked
// creation, the console echo and the report.
#include "zek/mlc/mem_leak_checker.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../base/seam.h"
#include "tracked_sink.h"
#include "zek/log/dumper.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
#include "zek/mt/mutex.h"
#include "zek/mt/rec_mutex.h"
#include "zek/mt/scoped_lock.h"
#include "zek/util/system.h"

namespace zek {
namespace detail {

namespace {

bool applicationClosing() { return System::closing(); }

// The echo of a push or pop: one whole line, written straight to standard
// output.  It does not go through the console's queue: the console is made
// and released by tracked creation itself, so an echo through it would
// re-enter the console's own creation or destruction.
void echo(std::string const& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The end-of-run report goes to the default logger "ZEK".
// Once the services are shut down, only a report of leaks is written (to
// standard error), so that the logger is not made again.
void writeReport(std::string const& text, bool leaked) {
  if (System::servicesShutDown())
    return System::reportAfterShutdown(leaked, "LEAK REPORT", "zek::MemLeakChecker::stop",
                                       text.c_str());
  defaultLogger().writeOrPrint(istr(text));
}

std::string siteText(Current const& c) {
  std::ostringstream os;
  os << c;
  return os.str();
}

std::string addressText(void* p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

// The instance pointer that instance() hands out by reference, and its
// mirror for the lock-free fast path (both written under mtxInstance()).
MemLeakChecker* g_instance = nullptr;
std::atomic<MemLeakChecker*> g_fast{nullptr};

}  // namespace

MemLeakChecker* leakChecker() {
  MemLeakChecker* c = g_fast.load(std::memory_order_acquire);
  if (c || applicationClosing()) return c;
  return MemLeakChecker::instance();
}

namespace {
// The sink of tracked creation (tracked_sink.h), installed at load.
void sinkPush(void* p, char const* file, unsigned int line, char const* func) {
  if (MemLeakChecker* c = leakChecker()) c->push(p, file, line, func);
}
bool sinkPop(void* p, char const* file, unsigned int line, char const* func) {
  if (MemLeakChecker* c = leakChecker()) return c->pop(p, file, line, func);
  return false;
}
constexpr TrackedSink kSink{&sinkPush, &sinkPop};
ZEK_SEAM_PROVIDER void installTrackedSink() { setTrackedSink(&kSink); }
}  // namespace

}  // namespace detail

// Made on first use and never destroyed, so that announcements from static
// destructors that run after the library's own statics still find a working
// lock.
RecMutex& MemLeakChecker::mtxInstance() {
  static RecMutex* m = new RecMutex;
  return *m;
}

namespace {

// A creation site as announced: the three values of a Current with an empty
// prefix, kept without the Current's text member.
struct Site {
  char const* file;
  char const* func;
  unsigned line;
  Current current() const { return Current(file, line, func); }
};

// The slot of an address inside a shard's table: a multiplicative hash of
// its bits above the allocation alignment (the table takes its top bits).
inline std::uint64_t addressHash(void* p) {
  return (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) >> 4) *
         0x9E3779B97F4A7C15ull;
}

// The shard of an address: a hash of its 1 MiB region.  The allocator gives
// each thread an arena of its own, so the objects a thread makes mostly fall
// into shards that other threads seldom touch, and a release on any thread
// still finds the record by its address.
inline unsigned shardIndex(void* p) {
  std::uint64_t const region =
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) >> 20;
  return static_cast<unsigned>((region * 0xC2B2AE3D27D4EB4Full) >> 56);
}

// One shard's records: an open-addressing table from address to site
// (linear probing, deletion by backward shift, at most 3/4 full), so that a
// record and its release allocate nothing but the table's occasional
// growth.  Not locked itself.
class AddressTable {
 public:
  AddressTable() = default;
  AddressTable(AddressTable const&) = delete;
  AddressTable& operator=(AddressTable const&) = delete;
  ~AddressTable() { delete[] slots_; }

  std::size_t size() const { return count_; }

  // Records p (a second put replaces the site).
  void put(void* p, Site const& site) {
    if ((count_ + 1) * 4 > capacity() * 3) grow();
    std::size_t i = home(addressHash(p));
    while (slots_[i].key && slots_[i].key != p) i = (i + 1) & mask_;
    if (!slots_[i].key) {
      slots_[i].key = p;
      ++count_;
    }
    slots_[i].site = site;
  }

  // Forgets p; false when it is not recorded.  *site receives its site.
  bool take(void* p, Site* site) {
    if (!count_) return false;
    std::size_t i = home(addressHash(p));
    while (slots_[i].key != p) {
      if (!slots_[i].key) return false;
      i = (i + 1) & mask_;
    }
    *site = slots_[i].site;
    // Close the gap: move up every later entry of the run that may not
    // stay behind it (its home lies cyclically outside (i, j]).
    for (std::size_t j = (i + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
      std::size_t const k = home(addressHash(slots_[j].key));
      bool const stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (!stays) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i].key = nullptr;
    --count_;
    return true;
  }

  template <class F>
  void each(F f) const {
    for (std::size_t i = 0; i < capacity(); ++i)
      if (slots_[i].key) f(slots_[i].key, slots_[i].site);
  }

  void swap(AddressTable& o) {
    std::swap(slots_, o.slots_);
    std::swap(mask_, o.mask_);
    std::swap(bits_, o.bits_);
    std::swap(count_, o.count_);
  }

 private:
  struct Slot {
    void* key = nullptr;  // null: free
    Site site{nullptr, nullptr, 0};
  };

  std::size_t capacity() const { return slots_ ? mask_ + 1 : 0; }
  std::size_t home(std::uint64_t h) const { return static_cast<std::size_t>(h >> (64 - bits_)); }

  void grow() {
    unsigned const bits = slots_ ? bits_ + 1 : 4;
    AddressTable bigger;
    bigger.slots_ = new Slot[std::size_t(1) << bits];
    bigger.mask_ = (std::size_t(1) << bits) - 1;
    bigger.bits_ = bits;
    each([&](void* p, Site const& site) { bigger.put(p, site); });
    swap(bigger);
  }

  Slot* slots_ = nullptr;
  std::size_t mask_ = 0;
  unsigned bits_ = 0;
  std::size_t count_ = 0;
};

}  // namespace

// One shard on a cache line of its own, so that threads working on
// different shards do not share lines.
struct alignas(64) MemLeakChecker::Shard {
  Mutex mu;
  AddressTable table ZEK_GUARDED_BY(mu);
};

MemLeakChecker::Shard& MemLeakChecker::shardOf(void* object) const {
  static_assert(kShards == 256, "shardIndex gives 8 bits");
  return shards_[shardIndex(object)];
}

MemLeakChecker::MemLeakChecker() : shards_(new Shard[kShards]), started_(false), dumpOn_(false) {}

MemLeakChecker::MemLeakChecker(MemLeakChecker const& o)
    : shards_(new Shard[kShards]), started_(false), dumpOn_(false) {
  copyEntries(o);
  started_.store(o.started(), std::memory_order_relaxed);
  dumpOn_.store(o.dumpIsOn(), std::memory_order_relaxed);
}

MemLeakChecker& MemLeakChecker::operator=(MemLeakChecker const& o) {
  if (this != &o) {
    clearEntries();
    copyEntries(o);
    started_.store(o.started(), std::memory_order_relaxed);
    dumpOn_.store(o.dumpIsOn(), std::memory_order_relaxed);
  }
  return *this;
}

MemLeakChecker::~MemLeakChecker() { delete[] shards_; }

void MemLeakChecker::copyEntries(MemLeakChecker const& o) {
  // Both checkers shard by the same hash: shard i of o fills shard i here.
  for (unsigned i = 0; i < kShards; ++i) {
    std::vector<std::pair<void*, Site>> copy;
    {
      ScopedLock<Mutex> lock(o.shards_[i].mu);
      copy.reserve(o.shards_[i].table.size());
      o.shards_[i].table.each([&](void* p, Site const& site) { copy.emplace_back(p, site); });
    }
    ScopedLock<Mutex> lock(shards_[i].mu);
    for (auto const& e : copy) shards_[i].table.put(e.first, e.second);
  }
}

void MemLeakChecker::clearEntries() {
  for (unsigned i = 0; i < kShards; ++i) {
    AddressTable gone;  // freed after the lock
    ScopedLock<Mutex> lock(shards_[i].mu);
    gone.swap(shards_[i].table);
  }
}

MemLeakChecker*& MemLeakChecker::instance() {
  if (detail::g_fast.load(std::memory_order_acquire) || detail::applicationClosing())
    return detail::g_instance;
  ScopedLock<RecMutex> lock(mtxInstance());
  if (!detail::g_instance) {
    detail::g_instance = new MemLeakChecker;
    detail::g_fast.store(detail::g_instance, std::memory_order_release);
  }
  return detail::g_instance;
}

// A destroyed checker is retired rather than deleted: instance() hands out
// its pointer without a lock, so another thread may still be inside push()
// or pop() on it.  A retired checker is stopped and empty; whatever a racing
// call adds to it is never reported.  One small object per destroy(), kept
// to the end of the process.
namespace {
std::vector<MemLeakChecker*>& retiredCheckers() {
  static std::vector<MemLeakChecker*>* r = new std::vector<MemLeakChecker*>;
  return *r;
}
}  // namespace

void MemLeakChecker::destroy() {
  ScopedLock<RecMutex> lock(mtxInstance());
  if (MemLeakChecker* c = detail::g_instance) {
    detail::g_fast.store(nullptr, std::memory_order_release);
    detail::g_instance = nullptr;
    c->started_.store(false, std::memory_order_relaxed);
    c->dumpOn_.store(false, std::memory_order_relaxed);
    c->clearEntries();
    retiredCheckers().push_back(c);
  }
}

std::size_t MemLeakChecker::size() const {
  std::size_t n = 0;
  for (unsigned i = 0; i < kShards; ++i) {
    ScopedLock<Mutex> lock(shards_[i].mu);
    n += shards_[i].table.size();
  }
  return n;
}

void MemLeakChecker::push(void* object, const char* file, unsigned int line, const char* function) {
  if (!started()) return;
  Site const site{file, function, line};
  if (dumpIsOn())
    detail::echo("+++ " + detail::addressText(object) + " " + detail::siteText(site.current()) +
                 "\n");
  Shard& shard = shardOf(object);
  ScopedLock<Mutex> lock(shard.mu);
  shard.table.put(object, site);
}

bool MemLeakChecker::pop(void* object, const char* file, unsigned int line, const char* function) {
  if (!object) return false;
  if (!started()) return true;
  Shard& shard = shardOf(object);
  ScopedLock<Mutex> lock(shard.mu);
  Site site{nullptr, nullptr, 0};
  bool const found = shard.table.take(object, &site);
  if (dumpIsOn()) {
    std::string text = "--- " + detail::addressText(object) + " ";
    if (found) text += detail::siteText(site.current()) + " ";
    text += "(" + detail::siteText(Current(file, line, function)) + ")\n";
    detail::echo(text);
  }
  return found;
}

void MemLeakChecker::stop() {
  started_.store(false, std::memory_order_relaxed);
  std::ostringstream os;
  dump(os);
  os << '\n';
  detail::writeReport(os.str(), size() != 0);
  destroy();
}

dumper& MemLeakChecker::dump(dumper& d) const {
  DumpBlock block(d, "zek::MemLeakChecker");
  // The counts by site do not depend on the order the shards are visited in.
  std::map<Current, unsigned long> sorting;
  bool any = false;
  for (unsigned i = 0; i < kShards; ++i) {
    ScopedLock<Mutex> lock(shards_[i].mu);
    shards_[i].table.each([&](void*, Site const& site) { ++sorting[site.current()]; });
    any = any || shards_[i].table.size() != 0;
  }
  if (!any) {
    d.internal_stream() << "\n\tCongratulations! No memory leaked.";
    return d;
  }
  std::multimap<unsigned long, Current> sorted;
  for (auto const& s : sorting) sorted.emplace(s.second, s.first);
  d.field("sorting", sorting);
  d.field("sorted", sorted);
  return d;
}

std::ostream& MemLeakChecker::dump(std::ostream& os) const { return dumpTo(os, *this, false); }

std::ostream& operator<<(std::ostream& os, MemLeakChecker const& c) { return c.dump(os); }

MemLeakChecker::Helper::Helper() {
  if (MemLeakChecker* c = instance()) c->start();
}

MemLeakChecker::Helper::~Helper() {
  if (MemLeakChecker* c = instance()) c->stop();
}

MemLeakChecker::DumpEntry::DumpEntry() {
  if (MemLeakChecker* c = instance()) c->dumpOn();
}

MemLeakChecker::DumpEntry::~DumpEntry() {
  if (MemLeakChecker* c = instance()) c->dumpOff();
}

}  // namespace zek
