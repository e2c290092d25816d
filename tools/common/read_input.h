// Reading a tool's whole input: a file, or standard input for "" and "-".
#ifndef ZEK_TOOLS_COMMON_READ_INPUT_H
#define ZEK_TOOLS_COMMON_READ_INPUT_H

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace zek_tools {

// Reads everything into out; on failure prints "<tool>: cannot open <file>:
// <reason>" on standard error and answers false.
inline bool readInput(char const* tool, std::string const& file, std::string& out) {
  std::ostringstream buf;
  if (file.empty() || file == "-") {
    buf << std::cin.rdbuf();
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << tool << ": cannot open " << file << ": " << std::strerror(errno) << "\n";
      return false;
    }
    buf << in.rdbuf();
  }
  out = buf.str();
  return true;
}

}  // namespace zek_tools

#endif  // ZEK_TOOLS_COMMON_READ_INPUT_H
