// zek/mt/mt_map.h - zek::mt::map<K,V>, a standard ordered map with its own
// lock.
//
// Every operation takes the map's Mutex for its whole duration.  operator[]
// returns a reference into the map (created default when absent) that the
// caller uses after the lock is released: this is safe for the element
// itself as long as no other thread erases that key (std::map never moves
// its elements), which is how the library uses it (each thread touches only
// its own entry).  For a walk over all elements, either forEach() or a
// ScopedLock<Mutex> on mutex() around container().
//
// dump(): a block "zek::mt::map" with one line per element, "key : value",
// in key order, written while the lock is held.
#ifndef ZEK_MT_MT_MAP_H
#define ZEK_MT_MT_MAP_H

#include <cstddef>
#include <map>
#include <utility>

#include "zek/log/dumper.h"
#include "zek/mt/mutex.h"
#include "zek/mt/scoped_lock.h"
#include "zek/os/sync_annotations.h"

namespace zek {
namespace mt {

template <class K, class V, class C = std::less<K>>
class map {
 public:
  typedef std::map<K, V, C> container_type;
  typedef K key_type;
  typedef V mapped_type;
  typedef typename container_type::value_type value_type;
  typedef typename container_type::size_type size_type;

  map() = default;
  // Copies the other map's elements under its lock; the lock is not copied.
  map(const map& o) : map_(o.copy()) {}
  map& operator=(const map& o) {
    if (this != &o) {
      container_type c = o.copy();
      ScopedLock<Mutex> lock(mutex_);
      map_.swap(c);
    }
    return *this;
  }

  // The element for k, created default when absent.
  V& operator[](const K& k) {
    ScopedLock<Mutex> lock(mutex_);
    return map_[k];
  }
  // Inserts unless the key is present; true when inserted.
  bool insert(const value_type& v) {
    ScopedLock<Mutex> lock(mutex_);
    return map_.insert(v).second;
  }
  bool insert(const K& k, const V& v) { return insert(value_type(k, v)); }
  // Number of elements removed (0 or 1).
  size_type erase(const K& k) {
    ScopedLock<Mutex> lock(mutex_);
    return map_.erase(k);
  }
  // Copies the element for k into out; false when absent.
  bool find(const K& k, V& out) const {
    ScopedLock<Mutex> lock(mutex_);
    typename container_type::const_iterator it = map_.find(k);
    if (it == map_.end()) return false;
    out = it->second;
    return true;
  }
  bool contains(const K& k) const {
    ScopedLock<Mutex> lock(mutex_);
    return map_.find(k) != map_.end();
  }
  size_type size() const {
    ScopedLock<Mutex> lock(mutex_);
    return map_.size();
  }
  bool empty() const {
    ScopedLock<Mutex> lock(mutex_);
    return map_.empty();
  }
  void clear() {
    ScopedLock<Mutex> lock(mutex_);
    map_.clear();
  }
  // Exchanges the elements with c (for example to take them all out).
  void swap(container_type& c) {
    ScopedLock<Mutex> lock(mutex_);
    map_.swap(c);
  }
  // A copy of all elements.
  container_type copy() const {
    ScopedLock<Mutex> lock(mutex_);
    return map_;
  }
  // Calls f(key, value) for every element in key order, under the lock.
  template <class F>
  void forEach(F f) const {
    ScopedLock<Mutex> lock(mutex_);
    for (const value_type& e : map_) f(e.first, e.second);
  }

  // The lock and the container, for callers that lock themselves.
  Mutex const& mutex() const ZEK_RETURN_CAPABILITY(mutex_) { return mutex_; }
  container_type& container() ZEK_REQUIRES(mutex_) { return map_; }
  container_type const& container() const ZEK_REQUIRES(mutex_) { return map_; }

  dumper& dump(dumper& d) const {
    ScopedLock<Mutex> lock(mutex_);
    return detail::dumpPairs(d, "zek::mt::map", map_.begin(), map_.end());
  }

 private:
  container_type map_ ZEK_GUARDED_BY(mutex_);
  Mutex mutex_;
};

}  // namespace mt
}  // namespace zek

#endif  // ZEK_MT_MT_MAP_H
