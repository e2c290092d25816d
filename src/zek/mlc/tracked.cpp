// The exported site-carrying allocation forms and the announcements of
// tracked creation, handed to the sink the leak checker installs.
#include "zek/mlc/tracked.h"

#include "../base/seam.h"
#include "tracked_sink.h"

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

namespace {
Seam<TrackedSink const*> g_sink;
}  // namespace

void setTrackedSink(TrackedSink const* sink) noexcept { g_sink.set(sink); }

void trackedPush(void* p, char const* file, unsigned int line, char const* func) {
  if (!p) return;
  if (TrackedSink const* s = g_sink.get()) s->push(p, file, line, func);
}

bool trackedPop(void* p, char const* file, unsigned int line, char const* func) {
  if (TrackedSink const* s = g_sink.get()) return s->pop(p, file, line, func);
  return false;
}

}  // namespace detail
}  // namespace zek
