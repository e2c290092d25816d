// zek/mt/mt_set.h - zek::mt::set<K>, a standard ordered set with its own lock.
//
// Every operation takes the set's Mutex for its whole duration.  For a walk
// over all elements use forEach(), or a ScopedLock<Mutex> on mutex() around
// container().  swap() takes every element out at once (the asynchronous
// thread manager's close works on such a private copy).
//
// dump(): a block "zek::mt::set" with one line per element in order, written
// while the lock is held.
#ifndef ZEK_MT_MT_SET_H
#define ZEK_MT_MT_SET_H

#include <cstddef>
#include <set>
#include <utility>

#include "zek/log/dumper.h"
#include "zek/mt/mutex.h"
#include "zek/mt/scoped_lock.h"
#include "zek/os/sync_annotations.h"

namespace zek {
namespace mt {

template <class K, class C = std::less<K>>
class set {
 public:
  typedef std::set<K, C> container_type;
  typedef K key_type;
  typedef K value_type;
  typedef typename container_type::size_type size_type;

  set() = default;
  // Copies the other set's elements under its lock; the lock is not copied.
  set(const set& o) : set_(o.copy()) {}
  set& operator=(const set& o) {
    if (this != &o) {
      container_type c = o.copy();
      ScopedLock<Mutex> lock(mutex_);
      set_.swap(c);
    }
    return *this;
  }

  // Inserts unless an equal element is present; true when inserted.
  bool insert(const K& k) {
    ScopedLock<Mutex> lock(mutex_);
    return set_.insert(k).second;
  }
  // Removes every element equal to k; the number removed.
  size_type erase(const K& k) {
    ScopedLock<Mutex> lock(mutex_);
    return set_.erase(k);
  }
  bool contains(const K& k) const {
    ScopedLock<Mutex> lock(mutex_);
    return set_.find(k) != set_.end();
  }
  size_type count(const K& k) const {
    ScopedLock<Mutex> lock(mutex_);
    return set_.count(k);
  }
  size_type size() const {
    ScopedLock<Mutex> lock(mutex_);
    return set_.size();
  }
  bool empty() const {
    ScopedLock<Mutex> lock(mutex_);
    return set_.empty();
  }
  void clear() {
    ScopedLock<Mutex> lock(mutex_);
    set_.clear();
  }
  void swap(container_type& c) {
    ScopedLock<Mutex> lock(mutex_);
    set_.swap(c);
  }
  container_type copy() const {
    ScopedLock<Mutex> lock(mutex_);
    return set_;
  }
  template <class F>
  void forEach(F f) const {
    ScopedLock<Mutex> lock(mutex_);
    for (const K& e : set_) f(e);
  }

  Mutex const& mutex() const ZEK_RETURN_CAPABILITY(mutex_) { return mutex_; }
  container_type& container() ZEK_REQUIRES(mutex_) { return set_; }
  container_type const& container() const ZEK_REQUIRES(mutex_) { return set_; }

  dumper& dump(dumper& d) const {
    ScopedLock<Mutex> lock(mutex_);
    return detail::dumpSequence(d, "zek::mt::set", set_.begin(), set_.end());
  }

 private:
  container_type set_ ZEK_GUARDED_BY(mutex_);
  Mutex mutex_;
};

}  // namespace mt
}  // namespace zek

#endif  // ZEK_MT_MT_SET_H
