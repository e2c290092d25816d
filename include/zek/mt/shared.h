// zek/mt/shared.h - intrusive reference counts.
//
// SimpleShared and Shared are bases for objects held through Handle<T>
// (zek/mt/handle.h).  An object starts with count 0; a Handle raises it to 1,
// every copy raises it, every handle destroyed or reassigned lowers it, and
// the release that reaches 0 announces the release to the leak checker and
// deletes the object through its virtual destructor - unless the no-delete
// flag is set, in which case the creator keeps ownership.
//
//   SimpleShared   plain counter; for objects used by one thread only.
//   Shared         atomic counter; exactly one thread sees the count reach 0.
//                  The base of every thread class.
//
// Copying an object does not copy its count: the copy starts at 0 with the
// flag clear, and assignment leaves both counts unchanged.  A release below
// zero is a caller error and is not checked.
//
// Code: inline, but the last release (src/zek/mt/handle.cpp).
#ifndef ZEK_MT_SHARED_H
#define ZEK_MT_SHARED_H

#include <atomic>

#include "zek/base/export.h"
#include "zek/mlc/tracked.h"

namespace zek {

class ZEK_API SimpleShared {
 public:
  SimpleShared() = default;
  SimpleShared(SimpleShared const&) : count_(0), noDelete_(false) {}
  SimpleShared& operator=(SimpleShared const&) { return *this; }
  virtual ~SimpleShared() = default;

  void __incRef() { ++count_; }
  void __decRef() {
    if (--count_ == 0 && !noDelete_) {
      // A release that reaches 0 again during destruction finds the flag set.
      noDelete_ = true;
      ZEK_DELETE_AT("zek::SimpleShared::__decRef", this);
    }
  }
  int __getRef() const { return count_; }
  void __setNoDelete(bool b) { noDelete_ = b; }

 private:
  int count_ = 0;
  bool noDelete_ = false;
};

class ZEK_API Shared {
 public:
  Shared() = default;
  Shared(Shared const&) : count_(0), noDelete_(false) {}
  Shared& operator=(Shared const&) { return *this; }
  virtual ~Shared() = default;

  void __incRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void __decRef() {
    // acq_rel: the thread that deletes sees every write made through the
    // other handles before they let go.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) lastRelease();
  }
  int __getRef() const { return count_.load(std::memory_order_acquire); }
  void __setNoDelete(bool b) { noDelete_.store(b, std::memory_order_release); }

 private:
  // The last handle let go: deletes the object unless it is marked
  // no-delete.  Out of line, so the common release stays small.
  void lastRelease();

  std::atomic<int> count_{0};
  std::atomic<bool> noDelete_{false};
};

}  // namespace zek

#endif  // ZEK_MT_SHARED_H
