// zek/mt/handle.h - reference-counting handles to shared objects.
//
//   HandleBase<T>   holds one raw pointer (null allowed); operator-> throws
//                   NullHandleException on null with the site name
//                   "zek::HandleBase<class zek::Thread>::operator`->'".
//   Handle<T>       adds the counting: construction and copies call
//                   __incRef(), destruction and reassignment __decRef().  T is
//                   any class with __incRef()/__decRef(), normally derived
//                   from Shared or SimpleShared (zek/mt/shared.h).
//   HandleWrapper   a Shared holder of one operating-system thread handle,
//                   closed on destruction when its close flag is set.
//
// A Handle object itself is not synchronised: two threads must not assign
// the same handle at once.  Classes whose handle other threads read guard it
// with their own lock and let readers copy it under that lock.
//
// For a struct T, specialise detail::type_key<T> to answer "struct" so the
// site name reads "zek::HandleBase<struct zek::X>::operator`->'".
//
// Code: header only, but the type names (src/zek/mt/handle.cpp).
#ifndef ZEK_MT_HANDLE_H
#define ZEK_MT_HANDLE_H

#include <cstddef>
#include <utility>

#include "zek/base/exception.h"
#include "zek/base/export.h"
#include "zek/log/dumper.h"
#include "zek/mt/shared.h"
#include "zek/mt/type_name.h"
#include "zek/os/thread_os.h"

namespace zek {

namespace detail {
struct HandleArrowTag {};
// "zek::HandleBase<" + key + " " + T + ">::operator`->'", interned per T.
template <class T>
char const* handleArrowSite() {
  return siteNameOf<T, HandleArrowTag>("zek::HandleBase<", ">::operator`->'");
}
}  // namespace detail

template <class T>
class HandleBase {
 public:
  typedef T element_type;

  // The pointer; throws NullHandleException when it is null (or aborts the
  // process when zek::nullHandleAbort is set).
  T* operator->() const {
    if (!ptr_) throw NullHandleException(__FILE__, __LINE__, detail::handleArrowSite<T>());
    return ptr_;
  }
  // The object; checked as operator-> is.
  T& operator*() const { return *operator->(); }
  // The raw pointer, unchecked.
  T* get() const { return ptr_; }
  // True when the handle holds an object.
  explicit operator bool() const { return ptr_ != nullptr; }
  bool isNull() const { return ptr_ == nullptr; }

 protected:
  explicit HandleBase(T* p = nullptr) : ptr_(p) {}
  ~HandleBase() = default;
  HandleBase(HandleBase const&) = default;
  HandleBase& operator=(HandleBase const&) = default;

  T* ptr_;
};

template <class T>
class Handle : public HandleBase<T> {
  using HandleBase<T>::ptr_;

 public:
  Handle(T* p = nullptr) : HandleBase<T>(p) {
    if (ptr_) ptr_->__incRef();
  }
  Handle(Handle const& o) : HandleBase<T>(o.ptr_) {
    if (ptr_) ptr_->__incRef();
  }
  // From a handle to a derived class.
  template <class Y>
  Handle(Handle<Y> const& o) : HandleBase<T>(o.get()) {
    if (ptr_) ptr_->__incRef();
  }
  // Moving hands the reference over; the source becomes null.
  Handle(Handle&& o) noexcept : HandleBase<T>(o.ptr_) { o.ptr_ = nullptr; }
  ~Handle() {
    if (ptr_) ptr_->__decRef();
  }

  // Nothing happens when p is the stored pointer; otherwise the new object
  // is counted before the old one is released, so assigning a handle that
  // the old object alone keeps alive is safe.
  Handle& operator=(T* p) {
    if (p == ptr_) return *this;
    if (p) p->__incRef();
    T* old = ptr_;
    ptr_ = p;
    if (old) old->__decRef();
    return *this;
  }
  Handle& operator=(Handle const& o) { return *this = o.ptr_; }
  template <class Y>
  Handle& operator=(Handle<Y> const& o) {
    return *this = static_cast<T*>(o.get());
  }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      T* old = ptr_;
      ptr_ = o.ptr_;
      o.ptr_ = nullptr;
      if (old) old->__decRef();
    }
    return *this;
  }

  void swap(Handle& o) noexcept { std::swap(ptr_, o.ptr_); }
};

// Ordering for ordered containers: null before non-null, two nulls equal,
// two objects by the objects' own operator<.
template <class T, class U>
bool operator<(HandleBase<T> const& a, HandleBase<U> const& b) {
  if (!a.get()) return b.get() != nullptr;
  if (!b.get()) return false;
  return *a.get() < *b.get();
}
// Identity: the same object (or both null).
template <class T, class U>
bool operator==(HandleBase<T> const& a, HandleBase<U> const& b) {
  return a.get() == b.get();
}
template <class T, class U>
bool operator!=(HandleBase<T> const& a, HandleBase<U> const& b) {
  return a.get() != b.get();
}

// A null handle dumps as the quoted text "null"; otherwise the object dumps
// itself.
template <class T>
dumper& operator<<(dumper& d, HandleBase<T> const& h) {
  if (!h.get()) return d << "null";
  return d << *h.get();
}

struct ZEK_API HandleWrapper : public Shared {
  explicit HandleWrapper(os::ThreadHandle handle = nullptr, bool close = true)
      : handle_(handle), close_(close) {}
  ~HandleWrapper() override {
    if (handle_ && close_) os::threadClose(handle_);
  }
  // One wrapper per handle: a copy would close it twice.
  HandleWrapper(HandleWrapper const&) = delete;
  HandleWrapper& operator=(HandleWrapper const&) = delete;

  os::ThreadHandle handle_;
  bool close_;
};

namespace detail {
template <>
struct type_key<HandleWrapper> {
  static char const* value() { return "struct"; }
};
}  // namespace detail

}  // namespace zek

#endif  // ZEK_MT_HANDLE_H
