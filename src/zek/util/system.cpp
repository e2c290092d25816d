// The process-wide shut-down flag: false at load, set once by System::close.
#include "zek/util/system.h"

namespace zek {

std::atomic<bool> System::closing_{false};

}  // namespace zek
