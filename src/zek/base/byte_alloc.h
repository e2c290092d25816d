// Private: byte arrays made by tracked creation without zero-filling them.
//
// The owned containers (Bytes, StringBuffer) overwrite every byte they use,
// so the value-initialisation of ZEK_NEW_ARRAY would only cost time.  These
// helpers keep the same announcement: the array is allocated through the
// site-carrying operator new[] and announced with the caller's file, line
// and function name, and its release is announced before it is deleted.
#ifndef ZEK_SRC_BASE_BYTE_ALLOC_H
#define ZEK_SRC_BASE_BYTE_ALLOC_H

#include <new>

#include "zek/mlc/tracked.h"

namespace zek {
namespace detail {

// No request above the user address space of the target can succeed; such
// requests fail here without asking the allocator (which some allocators,
// sanitizers among them, treat as a fatal error rather than a failure).
constexpr unsigned long kMaxByteAlloc = 1UL << 47;

// Throws std::bad_alloc on failure.
inline unsigned char* allocBytes(unsigned long n, char const* file, unsigned int line,
                                 char const* func) {
  if (n > kMaxByteAlloc) throw std::bad_alloc();
  unsigned char* p = new (file, line, func) unsigned char[n];
  trackedPush(p, file, line, func);
  return p;
}

// Null on failure (also when n cannot be allocated at all).
inline unsigned char* tryAllocBytes(unsigned long n, char const* file, unsigned int line,
                                    char const* func) noexcept {
  try {
    return allocBytes(n, file, line, func);
  } catch (std::bad_alloc const&) {
    return nullptr;
  }
}

inline void freeBytes(unsigned char* p, char const* file, unsigned int line,
                      char const* func) noexcept {
  if (!p) return;
  trackedPop(p, file, line, func);
  delete[] p;
}

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_BASE_BYTE_ALLOC_H
