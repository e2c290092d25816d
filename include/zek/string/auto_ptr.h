// zek/string/auto_ptr.h - AutoPtr<T>, a single-owner pointer to an array made
// with new[].
//
// The array is freed with delete[] when the owner is destroyed.  Copying
// hands the pointer on (the source is left null), as the conversions that
// return newly allocated text rely on; moving does the same.
#ifndef ZEK_STRING_AUTO_PTR_H
#define ZEK_STRING_AUTO_PTR_H

#include <cstddef>

namespace zek {

template <class T>
class AutoPtr {
 public:
  typedef T element_type;

  explicit AutoPtr(T* p = nullptr) : p_(p) {}
  AutoPtr(AutoPtr& o) : p_(o.release()) {}
  AutoPtr(AutoPtr&& o) noexcept : p_(o.release()) {}
  AutoPtr& operator=(AutoPtr& o) {
    if (this != &o) reset(o.release());
    return *this;
  }
  AutoPtr& operator=(AutoPtr&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~AutoPtr() { delete[] p_; }

  T* get() const { return p_; }
  T& operator[](std::size_t i) const { return p_[i]; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Gives up ownership and returns the pointer.
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  // Frees the owned array and takes p.
  void reset(T* p = nullptr) {
    if (p != p_) {
      delete[] p_;
      p_ = p;
    }
  }

 private:
  T* p_;
};

}  // namespace zek

#endif  // ZEK_STRING_AUTO_PTR_H
