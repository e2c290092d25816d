// Standard input for the console: poll() on descriptor 0 and a small
// read-ahead buffer.  Used by one reading thread at a time (the console's
// readline caller); the buffer is guarded anyway.
#include "console_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "zek/os/sync_lock.h"

namespace zek {
namespace os {
namespace {

StaticLock g_inputLock = ZEK_OS_STATIC_LOCK_INIT;

// Bytes read from descriptor 0 but not yet handed out.
std::string& readAhead() ZEK_REQUIRES(g_inputLock) {
  static std::string* s = new std::string();
  return *s;
}

}  // namespace

bool stdinReady() noexcept {
  {
    StaticLockGuard g(g_inputLock);
    if (readAhead().find('\n') != std::string::npos) return true;
  }
  struct pollfd p;
  p.fd = 0;
  p.events = POLLIN;
  p.revents = 0;
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool stdinReadLine(std::string& line) {
  StaticLockGuard g(g_inputLock);
  std::string& buf = readAhead();
  for (;;) {
    std::string::size_type const nl = buf.find('\n');
    if (nl != std::string::npos) {
      line.assign(buf, 0, nl);
      buf.erase(0, nl + 1);
      return true;
    }
    char chunk[512];
    ssize_t const n = ::read(0, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (buf.empty()) return false;
      line.swap(buf);
      buf.clear();
      return true;
    }
    buf.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace os
}  // namespace zek
