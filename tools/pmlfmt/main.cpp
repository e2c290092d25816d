// pmlfmt - reads a pml document and writes it again in a chosen show mode.
//
//   pmlfmt [--mode compact|simple|mixed|formatted] [--path] [--pattern N]
//          [--check] [--in-place] [FILE]
//
// Without FILE (or with "-") the document is read from standard input.  A
// document may hold several units one after another; each is written in
// turn.  A malformed document gives the parser's error text on standard
// error and exit status 1; the input file is never changed unless --in-place
// is given, and then only after the whole document parsed: the new text goes
// to a temporary file in the same directory, which is renamed over the input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/read_input.h"
#include "zek/pml/ntv.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_show.h"
#include "zek/pml/show_mode.h"

namespace {

char const kUsage[] =
    "usage: pmlfmt [options] [FILE]\n"
    "Reads a pml document from FILE (or standard input) and writes it again.\n"
    "\n"
    "  --mode M      show mode: compact (default), simple, mixed, formatted\n"
    "  --path        show each unit's path (formatted mode)\n"
    "  --pattern N   show pattern bits: 1 value, 2 type, 4 name, 8 path (default 7)\n"
    "  --check       only validate; print nothing, exit 0 when the document parses\n"
    "  --in-place    rewrite FILE (through a temporary file renamed over it)\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 success, 1 malformed document or unreadable file, 2 bad usage.\n";

int usageError(std::string const& msg) {
  std::cerr << "pmlfmt: " << msg << "\n" << kUsage;
  return 2;
}

bool blankOrComment(std::string const& text, std::size_t from) {
  // True when only blanks remain; comments are handled by the lexer, so any
  // other character means another unit follows.
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zek;
  int mode = pml::ShowMode::COMPACT;
  int pattern = pml::ShowPattern::DEFAULT;
  bool path = false, check = false, inPlace = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--mode" && i + 1 < argc) {
      std::string m = argv[++i];
      if (m == "compact") mode = pml::ShowMode::COMPACT;
      else if (m == "simple") mode = pml::ShowMode::SIMPLE;
      else if (m == "mixed") mode = pml::ShowMode::MIXED;
      else if (m == "formatted") mode = pml::ShowMode::FORMATTED;
      else return usageError("unknown mode '" + m + "'");
    } else if (a == "--pattern" && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 0);
      if (!end || *end || v < 0 || v > 15) return usageError("pattern must be 0..15");
      pattern = static_cast<int>(v);
    } else if (a == "--path") {
      path = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--in-place") {
      inPlace = true;
    } else if (a == "-" || a.empty() || a[0] != '-') {
      if (!file.empty()) return usageError("only one FILE may be given");
      file = a;
    } else {
      return usageError("unknown option '" + a + "'");
    }
  }
  if (inPlace && (file.empty() || file == "-")) return usageError("--in-place needs a FILE");
  if (path) pattern |= pml::ShowPattern::PATH;

  // Read the whole document.
  std::string text;
  if (!zek_tools::readInput("pmlfmt", file, text)) return 1;
  char const* name = file.empty() || file == "-" ? "<stdin>" : file.c_str();

  // Parse unit after unit.
  std::vector<std::unique_ptr<pml::ntv::Unit>> units;
  char const* unitStart = text.c_str();  // where the unit being parsed begins
  try {
    char const* cursor = text.c_str();
    char const* const begin = cursor;
    while (!blankOrComment(text, static_cast<std::size_t>(cursor - begin))) {
      std::unique_ptr<pml::ntv::Unit> u(new pml::ntv::Unit());
      char const* before = cursor;
      unitStart = cursor;
      if (!pml::ntvFromPml(*u, cursor)) {
        std::cerr << "pmlfmt: " << name << ": cannot parse\n";
        return 1;
      }
      if (cursor == before) break;  // nothing consumed: only comments remain
      if (u->empty() && u->name().empty()) break;
      units.push_back(std::move(u));
    }
  } catch (pml::pmlParseError const& e) {
    // The error counts from where its unit began: make it file:line:col.
    unsigned long line = 1, col = 1;
    for (char const* q = text.c_str(); q < unitStart; ++q) {
      if (*q == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    if (e.line() > 1) col = 1;
    std::cerr << "pmlfmt: " << name << ":" << line + e.line() - 1 << ":" << col + e.column() - 1 << ": "
              << e.what() << "\n";
    return 1;
  } catch (std::invalid_argument const& e) {
    std::cerr << "pmlfmt: " << name << ": " << e.what() << "\n";
    return 1;
  }
  if (check) return 0;

  std::ostringstream out;
  pml::ShowPattern const pat(pattern);
  pml::ShowMode const md(mode);
  for (auto const& u : units) {
    pml::ntvToPml(*u, out, md, pat);
    std::string const& s = out.str();
    if (s.empty() || s.back() != '\n') out << '\n';
  }

  if (!inPlace) {
    std::cout << out.str();
    return std::cout.good() ? 0 : 1;
  }
  // Write next to the input and rename over it, keeping its permissions.
  std::string tmpl = file + ".XXXXXX";
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    std::cerr << "pmlfmt: cannot create a temporary file next to " << file << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  std::string const data = out.str();
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  struct stat st;
  if (ok && ::stat(file.c_str(), &st) == 0) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.data(), file.c_str()) != 0) {
    std::cerr << "pmlfmt: cannot rewrite " << file << ": " << std::strerror(errno) << "\n";
    ::unlink(tmp.data());
    return 1;
  }
  return 0;
}
