// zek::StaticMutex and the registry of static locks.
#include "zek/mt/staticmutex.h"

#include <vector>

#include "zek/mlc/tracked.h"

namespace zek {

StaticMutex globalMutex;

// The process-wide initialisation lock and the list of every lock that
// initialize() made.  The guard is constant-initialised (it must work even
// when another library object's static constructor uses a StaticMutex
// before this file's objects are constructed); the list is made by the
// registry object at load, or by the first initialize() if that comes first.
struct StaticMutexRegistry {
  typedef std::vector<StaticMutex const*> List;

  static os::StaticLock guard;
  static List* list ZEK_GUARDED_BY(guard);

  StaticMutexRegistry() {
    os::StaticLockGuard g(guard);
    if (!list) list = new List;
  }
  // Unload: deletes every registered lock and the list.
  ~StaticMutexRegistry() { release(false); }

  // Deletes every registered lock; keeps an empty list when asked to.
  static void release(bool keepList) {
    List* l;
    {
      os::StaticLockGuard g(guard);
      l = list;
      list = keepList ? new List : nullptr;
    }
    if (!l) return;
    for (StaticMutex const* s : *l) {
      os::RecursiveLock* m = s->mutex_.exchange(nullptr, std::memory_order_acq_rel);
      if (m) ZEK_DELETE_AT("zek::StaticMutex::Init::~Init", m);
    }
    delete l;
  }

  static void add(StaticMutex const* s) ZEK_REQUIRES(guard) {
    if (!list) list = new List;
    list->push_back(s);
  }
};

os::StaticLock StaticMutexRegistry::guard = ZEK_OS_STATIC_LOCK_INIT;
StaticMutexRegistry::List* StaticMutexRegistry::list = nullptr;

namespace {
StaticMutexRegistry g_init;
}  // namespace

void StaticMutex::releaseAll() { StaticMutexRegistry::release(true); }

void StaticMutex::initialize() const {
  os::StaticLockGuard g(StaticMutexRegistry::guard);
  if (!mutex_.load(std::memory_order_acquire)) {
    os::RecursiveLock* m = ZEK_NEW_AT("zek::StaticMutex::initialize", os::RecursiveLock)();
    os::RecursiveLock* expected = nullptr;
    if (mutex_.compare_exchange_strong(expected, m, std::memory_order_acq_rel)) {
      StaticMutexRegistry::add(this);
    } else {
      ZEK_DELETE_AT("zek::StaticMutex::initialize", m);
    }
  }
}

}  // namespace zek
