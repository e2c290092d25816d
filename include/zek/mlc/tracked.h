// zek/mlc/tracked.h - tracked creation: heap objects announced to the leak
// checker with the site that made them, and released with the site that
// deletes them.
//
//   Foo* p = ZEK_NEW(Foo)(a, b);                       // site name from ZEK_FUNC
//   Foo* q = ZEK_NEW_AT("zek::dumper::dumper", Foo)();  // literal site name
//   char* buf = ZEK_NEW_ARRAY(char, n);
//   ZEK_DELETE(p);  ZEK_DELETE_ARRAY(buf);             // announce, then delete
//
// The allocation uses the exported site-carrying operator new, which allocates
// exactly as the ordinary one does; the site reaches the checker only through
// the announcement.  Announcing costs nothing beyond a flag test while the
// checker is not started.
#ifndef ZEK_MLC_TRACKED_H
#define ZEK_MLC_TRACKED_H

#include <cstddef>
#include <new>
#include <utility>

#include "zek/base/export.h"
#include "zek/base/site.h"

ZEK_API void* operator new(std::size_t size, char const* file, unsigned int line,
                           char const* function);
ZEK_API void* operator new[](std::size_t size, char const* file, unsigned int line,
                             char const* function);
ZEK_API void operator delete(void* p, char const* file, unsigned int line,
                             char const* function) noexcept;
ZEK_API void operator delete[](void* p, char const* file, unsigned int line,
                               char const* function) noexcept;

namespace zek {
namespace detail {

// Announce a new object / its release to the leak checker.  trackedPop
// answers whether the address was known (true while the checker is not
// recording).
ZEK_API void trackedPush(void* p, char const* file, unsigned int line, char const* func);
ZEK_API bool trackedPop(void* p, char const* file, unsigned int line, char const* func);

template <class T>
struct TrackedMaker {
  char const* file;
  unsigned int line;
  char const* func;
  template <class... A>
  T* operator()(A&&... a) const {
    T* p = new (file, line, func) T(std::forward<A>(a)...);
    trackedPush(p, file, line, func);
    return p;
  }
};

template <class T>
T* trackedNewArray(std::size_t n, char const* file, unsigned int line, char const* func) {
  T* p = new (file, line, func) T[n]();
  trackedPush(p, file, line, func);
  return p;
}

template <class T>
void trackedDelete(T* p, char const* file, unsigned int line, char const* func) {
  if (!p) return;
  trackedPop(p, file, line, func);
  delete p;
}

template <class T>
void trackedDeleteArray(T* p, char const* file, unsigned int line, char const* func) {
  if (!p) return;
  trackedPop(p, file, line, func);
  delete[] p;
}

}  // namespace detail
}  // namespace zek

#define ZEK_NEW_AT(func, T) (::zek::detail::TrackedMaker<T>{__FILE__, __LINE__, func})
#define ZEK_NEW(T) ZEK_NEW_AT(ZEK_FUNC, T)
#define ZEK_NEW_ARRAY_AT(func, T, n) \
  (::zek::detail::trackedNewArray<T>(n, __FILE__, __LINE__, func))
#define ZEK_NEW_ARRAY(T, n) ZEK_NEW_ARRAY_AT(ZEK_FUNC, T, n)
#define ZEK_DELETE_AT(func, p) (::zek::detail::trackedDelete(p, __FILE__, __LINE__, func))
#define ZEK_DELETE(p) ZEK_DELETE_AT(ZEK_FUNC, p)
#define ZEK_DELETE_ARRAY_AT(func, p) \
  (::zek::detail::trackedDeleteArray(p, __FILE__, __LINE__, func))
#define ZEK_DELETE_ARRAY(p) ZEK_DELETE_ARRAY_AT(ZEK_FUNC, p)

#endif  // ZEK_MLC_TRACKED_H
