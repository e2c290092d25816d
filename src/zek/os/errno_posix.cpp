// errno and the C library's / resolver's error texts.
#include "errno_posix.h"

#include <errno.h>
#include <netdb.h>
#include <string.h>

#include <cstdio>

namespace zek {
namespace os {

int lastErrno() { return errno; }

bool errnoText(int code, std::string& out) {
  // strerrordesc_np answers null for a number the C library does not know,
  // is thread-safe and does not depend on the locale.
  char const* d = ::strerrordesc_np(code);
  if (!d) return false;
  out = d;
  return true;
}

bool socketErrorText(int code, std::string& out) {
  switch (code) {
    case EAI_BADFLAGS:
    case EAI_NONAME:
    case EAI_AGAIN:
    case EAI_FAIL:
    case EAI_FAMILY:
    case EAI_SOCKTYPE:
    case EAI_SERVICE:
    case EAI_MEMORY:
    case EAI_SYSTEM:
    case EAI_OVERFLOW:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      out = ::gai_strerror(code);
      return true;
    default:
      return false;
  }
}

std::string unknownErrorText(int code) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "Unknown error %d", code);
  return buf;
}

}  // namespace os
}  // namespace zek
