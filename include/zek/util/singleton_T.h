// zek/util/singleton_T.h - one process-wide instance of T, made on demand.
//
//   T*& p = Singleton_T<T>::instance(__FILE__, __LINE__, "zek::X::instance");
//   Singleton_T<T>::destroy();
//
// instance() answers the instance pointer.  Once it is set it is read without
// a lock; otherwise the singleton's own lock is taken, the pointer tested
// again, and T made by tracked creation under the caller's file, line and
// function.  Concurrent first calls therefore make exactly one T.  When the
// allocation fails the pointer stays null and is returned as it is.
//
// destroy() takes the lock, announces the release under
// "zek::Singleton_T<class X>::destroy", deletes the instance and clears the
// pointer; a later instance() makes a new one.  destroy() must not race with
// users of the instance: each client calls it only from its own shutdown
// operation.
//
// Each client wraps instance() in its own instance() that passes its file, a
// fixed line and its own function name.
#ifndef ZEK_UTIL_SINGLETON_T_H
#define ZEK_UTIL_SINGLETON_T_H

#include <new>

#include "zek/base/export.h"
#include "zek/mlc/tracked.h"
#include "zek/mt/type_name.h"
#include "zek/os/sync_lock.h"

namespace zek {

namespace detail {
struct SingletonDestroyTag {};
}  // namespace detail

template <class T>
class ZEK_API Singleton_T {
 public:
  static T*& instance(char const* file, unsigned int line, char const* function) {
    if (__atomic_load_n(&instance_, __ATOMIC_ACQUIRE)) return instance_;
    os::StaticLockGuard guard(lock());
    if (!instance_) {
      T* p = nullptr;
      try {
        p = detail::TrackedMaker<T>{file, line, function}();
      } catch (std::bad_alloc const&) {
        p = nullptr;
      }
      __atomic_store_n(&instance_, p, __ATOMIC_RELEASE);
    }
    return instance_;
  }

  static void destroy() {
    os::StaticLockGuard guard(lock());
    T* p = instance_;
    if (!p) return;
    __atomic_store_n(&instance_, static_cast<T*>(nullptr), __ATOMIC_RELEASE);
    detail::trackedDelete(p, __FILE__, __LINE__, destroySite());
  }

  // "zek::Singleton_T<class X>::destroy", interned.
  static char const* destroySite() {
    return detail::siteNameOf<T, detail::SingletonDestroyTag>("zek::Singleton_T<", ">::destroy");
  }

 private:
  // Constant-initialised and never destroyed, so that a destroy() run by a
  // late static destructor still finds it.  A platform lock rather than a
  // zek::Mutex: the threads and the logger are built on singletons, so the
  // singleton sits below them.
  static os::StaticLock& lock() {
    static os::StaticLock m = ZEK_OS_STATIC_LOCK_INIT;
    return m;
  }

  static T* instance_;
};

template <class T>
T* Singleton_T<T>::instance_ = nullptr;

}  // namespace zek

#endif  // ZEK_UTIL_SINGLETON_T_H
