// zek::AsyncThreadManager.
#include <sstream>

#include "zek/base/time.h"
#include "zek/log/dumper.h"
#include "zek/log/report.h"
#include "zek/mt/async_thread_manager.h"

namespace zek {

AsyncThreadManager::AsyncThreadManager(const istr& name) : name_(name), closing_(false) {}

AsyncThreadManager::AsyncThreadManager(const AsyncThreadManager& o)
    : ThreadOwner(o), threads_(o.threads_), name_(o.name_), closing_(o.closing()) {}

AsyncThreadManager& AsyncThreadManager::operator=(const AsyncThreadManager& o) {
  if (this != &o) {
    threads_ = o.threads_;
    name_ = o.name_;
    closing_.store(o.closing(), std::memory_order_release);
  }
  return *this;
}

AsyncThreadManager::~AsyncThreadManager() { close(); }

void AsyncThreadManager::put(Handle<SimpleThread> thread) {
  if (closing()) {
    ZEK_LOG_WARNING_AT("zek::AsyncThreadManager::put",
                       "closing " + name_ + " thread manager, not put new thread into it");
    return;
  }
  if (!thread->owner()) thread->owner(this);  // a null handle throws here
  threads_.insert(thread);
}

void AsyncThreadManager::onThreadExit(Thread* thread) {
  SimpleThread* t = dynamic_cast<SimpleThread*>(thread);
  if (!t) return;
  Handle<SimpleThread> keep(t);
  threads_.erase(keep);
}

void AsyncThreadManager::close() {
  closing_.store(true, std::memory_order_release);
  mt::set<Handle<SimpleThread>>::container_type threads;
  threads_.swap(threads);
  if (threads.empty()) return;
  {
    std::ostringstream os;
    os << threads.size() << " " << name_ << " threads still living, try stop them...";
    ZEK_LOG_NOTICE_AT("zek::AsyncThreadManager::close", os.str());
  }
  // Every thread is asked to stop first and then waited for (at most 10 s
  // each), so that the threads end side by side: stopping one after the
  // other cost the sum of their ends, and a hundred threads took seconds.
  for (const Handle<SimpleThread>& h : threads) {
    if (h) h->onStop_i();
  }
  std::size_t stopped = 0;
  for (const Handle<SimpleThread>& h : threads) {
    if (!h || !h->started() || h->join(Time::seconds(10))) ++stopped;
  }
  std::size_t const remaining = threads.size() - stopped;
  if (remaining > 0) {
    std::ostringstream os;
    os << stopped << " " << name_ << " threads stopped, " << remaining << " remaning";
    ZEK_LOG_NOTICE_AT("zek::AsyncThreadManager::close", os.str());
  }
}

dumper& AsyncThreadManager::dump(dumper& d) const {
  DumpBlock b(d, "zek::AsyncThreadManager");
  d.field("name_", name_);
  d.field("threads_", threads_);
  d.field("closing_", closing());
  return d;
}

}  // namespace zek
