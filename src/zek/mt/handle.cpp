// The last release of a Shared object.
#include "zek/mlc/tracked.h"
#include "zek/mt/shared.h"

namespace zek {

void Shared::lastRelease() {
  if (noDelete_.load(std::memory_order_acquire)) return;
  noDelete_.store(true, std::memory_order_relaxed);
  ZEK_DELETE_AT("zek::Shared::__decRef", this);
}

}  // namespace zek
