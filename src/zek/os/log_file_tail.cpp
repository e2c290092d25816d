// The last byte of a log file.  See log_file_tail.h.
#include "log_file_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace zek {
namespace os {

bool logFileEndsInLineEnd(int fd, char const* name, long long size) {
  if (size <= 0 || !name) return true;
  // fd is open for writing only, so reading the last byte takes a second descriptor.
  int const rd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (rd < 0) return true;
  struct stat a, b;
  char c = '\n';
  // name may meanwhile lead to another file, after a rotation say; c then keeps its '\n' and the
  // answer is true.
  if (::fstat(fd, &a) == 0 && ::fstat(rd, &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    ssize_t r;
    do {
      r = ::pread(rd, &c, 1, static_cast<off_t>(size - 1));
    } while (r < 0 && errno == EINTR);
    // Zero bytes read means the file is now shorter than size.
    if (r != 1) c = '\n';
  }
  ::close(rd);
  return c == '\n';
}

}  // namespace os
}  // namespace zek
