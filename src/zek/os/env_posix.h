// zek/os/env_posix.h - reading the process environment.
#ifndef ZEK_OS_ENV_POSIX_H
#define ZEK_OS_ENV_POSIX_H

#include <string>

namespace zek {
namespace os {

// The value of the variable name; false (out untouched) when it is not set.
// name must not be null.
bool envGet(char const* name, std::string& out);

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_ENV_POSIX_H
