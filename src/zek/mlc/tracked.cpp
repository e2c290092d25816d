// The exported site-carrying allocation forms and the announcements of
// tracked creation to the leak checker.
#include "zek/mlc/tracked.h"

#include "zek/mlc/mem_leak_checker.h"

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

void trackedPush(void* p, char const* file, unsigned int line, char const* func) {
  if (!p) return;
  if (MemLeakChecker* c = leakChecker()) c->push(p, file, line, func);
}

bool trackedPop(void* p, char const* file, unsigned int line, char const* func) {
  if (MemLeakChecker* c = leakChecker()) return c->pop(p, file, line, func);
  return false;
}

}  // namespace detail
}  // namespace zek
