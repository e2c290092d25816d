// Reading a tool's whole input and writing its output, with every failure
// reported: a file, or standard input for "" and "-"; output to a file
// descriptor.  Plain POSIX calls, so that a directory given as input, a
// closed standard input or output and a full disk are seen as errors
// (an iostream would report some of them as an empty input, or not at all).
#ifndef ZEK_TOOLS_COMMON_READ_INPUT_H
#define ZEK_TOOLS_COMMON_READ_INPUT_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace zek_tools {

// The name a tool shows for an input: the file's name, or "<stdin>".
inline std::string inputName(std::string const& file) {
  return file.empty() || file == "-" ? std::string("<stdin>") : file;
}

// Reads everything from fd into out; false with errno set on a read error.
inline bool readAll(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t const n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

// Reads everything into out; on failure prints "<tool>: cannot open <file>:
// <reason>" or "<tool>: cannot read <file>: <reason>" on standard error and
// answers false.
inline bool readInput(char const* tool, std::string const& file, std::string& out) {
  out.clear();
  bool const useStdin = file.empty() || file == "-";
  int fd = 0;
  if (!useStdin) {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::cerr << tool << ": cannot open " << file << ": " << std::strerror(errno) << "\n";
      return false;
    }
  }
  bool const ok = readAll(fd, out);
  int const err = errno;
  if (!useStdin) ::close(fd);
  if (!ok) {
    std::cerr << tool << ": cannot read " << inputName(file) << ": " << std::strerror(err) << "\n";
    return false;
  }
  return true;
}

// Writes all of data to fd; false with errno set when a write fails.
inline bool writeAll(int fd, char const* data, std::size_t size) {
  while (size > 0) {
    ssize_t const n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes data to standard output; on failure prints "<tool>: cannot write
// standard output: <reason>" and answers false.
inline bool writeStdout(char const* tool, std::string const& data) {
  if (writeAll(1, data.data(), data.size())) return true;
  std::cerr << tool << ": cannot write standard output: " << std::strerror(errno) << "\n";
  return false;
}

}  // namespace zek_tools

#endif  // ZEK_TOOLS_COMMON_READ_INPUT_H
