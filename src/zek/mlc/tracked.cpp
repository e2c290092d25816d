// The exported site-carrying allocation forms and the tracked-creation seam.
#include "zek/mlc/tracked.h"

#include <cstdlib>

void* operator new(std::size_t size, char const*, unsigned int, char const*) {
  return ::operator new(size);
}
void* operator new[](std::size_t size, char const*, unsigned int, char const*) {
  return ::operator new[](size);
}
void operator delete(void* p, char const*, unsigned int, char const*) noexcept {
  ::operator delete(p);
}
void operator delete[](void* p, char const*, unsigned int, char const*) noexcept {
  ::operator delete[](p);
}

namespace zek {
namespace detail {

// Wired to MemLeakChecker once it exists.
void trackedPush(void*, char const*, unsigned int, char const*) {}
bool trackedPop(void*, char const*, unsigned int, char const*) { return true; }

}  // namespace detail
}  // namespace zek
