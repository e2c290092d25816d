// The leak checker: the process-wide instance, the records of tracked
// creation, the console echo and the report.
#include "zek/mlc/mem_leak_checker.h"

#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "zek/log/dumper.h"
#include "zek/log/logger.h"
#include "zek/log/report.h"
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
  if (System::servicesShutDown()) return System::reportAfterShutdown(leaked, "LEAK REPORT", "zek::MemLeakChecker::stop", text.c_str());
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

}  // namespace detail

// Made on first use and never destroyed, so that announcements from static
// destructors that run after the library's own statics still find a working
// lock.
RecMutex& MemLeakChecker::mtxInstance() {
  static RecMutex* m = new RecMutex;
  return *m;
}

MemLeakChecker::MemLeakChecker() : started_(false), dumpOn_(false) {}

MemLeakChecker::MemLeakChecker(MemLeakChecker const& o) : started_(false), dumpOn_(false) {
  ScopedLock<RecMutex> lock(mtxInstance());
  entries_ = o.entries_;
  started_.store(o.started(), std::memory_order_relaxed);
  dumpOn_.store(o.dumpIsOn(), std::memory_order_relaxed);
}

MemLeakChecker& MemLeakChecker::operator=(MemLeakChecker const& o) {
  if (this != &o) {
    ScopedLock<RecMutex> lock(mtxInstance());
    entries_ = o.entries_;
    started_.store(o.started(), std::memory_order_relaxed);
    dumpOn_.store(o.dumpIsOn(), std::memory_order_relaxed);
  }
  return *this;
}

MemLeakChecker::~MemLeakChecker() = default;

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
    c->entries_.clear();
    retiredCheckers().push_back(c);
  }
}

std::size_t MemLeakChecker::size() const {
  ScopedLock<RecMutex> lock(mtxInstance());
  return entries_.size();
}

void MemLeakChecker::push(void* object, const char* file, unsigned int line,
                          const char* function) {
  if (!started()) return;
  Current site(file, line, function);
  if (dumpIsOn())
    detail::echo("+++ " + detail::addressText(object) + " " + detail::siteText(site) + "\n");
  // The map node is made before and freed after the lock, so the lock covers
  // only the tree operation.
  Entries scratch;
  Entries::node_type node = scratch.extract(scratch.emplace(object, site).first);
  {
    ScopedLock<RecMutex> lock(mtxInstance());
    Entries::insert_return_type r = entries_.insert(std::move(node));
    if (!r.inserted) r.position->second = site;  // a second push replaces the site
  }
}

bool MemLeakChecker::pop(void* object, const char* file, unsigned int line,
                         const char* function) {
  if (!object) return false;
  if (!started()) return true;
  Entries::node_type node;  // freed after the lock is released
  ScopedLock<RecMutex> lock(mtxInstance());
  Entries::iterator it = entries_.find(object);
  bool const found = it != entries_.end();
  if (dumpIsOn()) {
    std::string text = "--- " + detail::addressText(object) + " ";
    if (found) text += detail::siteText(it->second) + " ";
    text += "(" + detail::siteText(Current(file, line, function)) + ")\n";
    detail::echo(text);
  }
  if (found) node = entries_.extract(it);
  lock.release();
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
  std::map<Current, unsigned long> sorting;
  {
    ScopedLock<RecMutex> lock(mtxInstance());
    if (entries_.empty()) {
      d.internal_stream() << "\n\tCongratulations! No memory leaked.";
      return d;
    }
    for (Entries::value_type const& e : entries_) ++sorting[e.second];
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
