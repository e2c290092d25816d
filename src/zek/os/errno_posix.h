// zek/os/errno_posix.h - the calling thread's last error code and the
// system's description of an error code.
#ifndef ZEK_OS_ERRNO_POSIX_H
#define ZEK_OS_ERRNO_POSIX_H

#include <string>

namespace zek {
namespace os {

// errno of the calling thread.
int lastErrno();
// The C library's description of an error number, or false (out untouched)
// when the C library does not know the number.
bool errnoText(int code, std::string& out);
// The resolver's (socket) description of a code, or false when it has none.
bool socketErrorText(int code, std::string& out);
// The C library's generic text for an unknown number ("Unknown error N").
std::string unknownErrorText(int code);

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_ERRNO_POSIX_H
