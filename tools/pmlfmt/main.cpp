// pmlfmt - reads pml documents and writes them again in a chosen show mode.
//
//   pmlfmt [-m MODE | --mode=MODE] [--path] [--pattern=N] [--check | --validate]
//          [-i | --in-place] [--version] [FILE...]
//
// Without FILE (or with "-") the document is read from standard input.  A
// document may hold several units one after another; each is written in
// turn.  Every document is checked strictly first (zek::pml::check): a NUL byte,
// unbalanced brackets, an unclosed comment or quote, or text after the last
// unit is an error with its file:line:column, exit status 1, and the file is
// left as it was.  Every read or write failure is reported and gives exit
// status 1 as well, and so does running out of memory.
//
// --check answers whether every document is well formed and already in the
// chosen mode's form (the text pmlfmt would write, byte for byte): exit 1
// with "FILE: not in MODE form" otherwise.  --validate only checks that
// every document is well formed.
//
// --in-place rewrites a file only when the whole document was read and the
// new text reads back to the same tree.  The new text goes to a temporary
// file in the file's own directory, is flushed to disk, gets the file's mode
// and owner, and is renamed over it.  A symbolic link is followed: its target
// is rewritten and the link stays.  A file with several hard links is
// refused (a rename would split the links; rewriting in place could leave a
// torn file on a write error), and so is a file with comments, which the
// document tree does not keep.  A file whose text would not change is not
// touched at all.  A file its owner made read-only (no owner write bit) is
// refused: the mode says it is not to be changed.
#include <fcntl.h>
#include <getopt.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/read_input.h"
#include "zek/base/version.h"
#include "zek/pml/ntv.h"
#include "zek/pml/pml_check.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_show.h"
#include "zek/pml/show_mode.h"

namespace {

char const kTool[] = "pmlfmt";

char const kUsage[] =
    "usage: pmlfmt [options] [FILE...]\n"
    "Reads pml documents from the FILEs (or standard input) and writes them again.\n"
    "\n"
    "  -m, --mode=M      show mode: formatted (default), simple, mixed, compact\n"
    "      --path        show each unit's path in a comment (formatted mode)\n"
    "      --pattern=N   show pattern bits: 1 value, 2 type, 4 name, 8 path (default 7)\n"
    "      --check       print nothing; exit 0 when every document is well formed and\n"
    "                    already in the chosen mode's form, 1 otherwise\n"
    "      --validate    print nothing; exit 0 when every document is well formed\n"
    "  -i, --in-place    rewrite each FILE (a temporary file renamed over it; links\n"
    "                    are followed; files with comments or hard links, and files\n"
    "                    without the owner's write permission, are refused)\n"
    "      --version     the version of pmlfmt and of the zek library\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit status: 0 success, 1 malformed document (or, with --check, one not in\n"
    "form), a file that cannot be read or written, or too little memory, 2 bad usage.\n";

int usageError(std::string const& msg) {
  std::cerr << kTool << ": " << msg << "\n"
            << "Try 'pmlfmt --help' for more information.\n";
  return 2;
}

struct Options {
  int mode = zek::pml::ShowMode::FORMATTED;
  int pattern = zek::pml::ShowPattern::DEFAULT;
  bool check = false;     // well formed and in the mode's form
  bool validate = false;  // well formed
  bool inPlace = false;
};

struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

// The line and column of a byte offset of text.
Position positionOf(std::string const& text, std::size_t offset) {
  Position p;
  p.line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++p.line;
      lineStart = i + 1;
    }
  }
  p.column = offset - lineStart + 1;
  return p;
}

void errorAt(std::string const& name, std::string const& text, std::size_t offset,
             std::string const& what) {
  Position const p = positionOf(text, offset);
  std::cerr << kTool << ": " << name << ":" << p.line << ":" << p.column << ": " << what << "\n";
}

// Parses a checked text into its units.  False (reported) when the parser
// refuses it after all.
bool parseUnits(std::string const& name, std::string const& text, std::size_t count,
                std::vector<std::unique_ptr<zek::pml::ntv::Unit>>& units) {
  units.clear();
  char const* cursor = text.c_str();
  char const* unitStart = cursor;
  try {
    for (std::size_t n = 0; n < count; ++n) {
      unitStart = cursor;
      std::unique_ptr<zek::pml::ntv::Unit> u(new zek::pml::ntv::Unit());
      if (!zek::pml::ntvFromPml(*u, cursor)) {
        std::cerr << kTool << ": " << name << ": cannot parse\n";
        return false;
      }
      units.push_back(std::move(u));
    }
  } catch (zek::pml::pmlParseError const& e) {
    // The parser counts from where the unit began: make it file:line:col.
    Position const p = positionOf(text, static_cast<std::size_t>(unitStart - text.c_str()));
    unsigned long const line = p.line + e.line() - 1;
    unsigned long const col = e.line() > 1 ? e.column() : p.column + e.column() - 1;
    std::cerr << kTool << ": " << name << ":" << line << ":" << col << ": " << e.what() << "\n";
    return false;
  } catch (std::invalid_argument const& e) {
    std::cerr << kTool << ": " << name << ": " << e.what() << "\n";
    return false;
  }
  return true;
}

// The units' text in the mode, each followed by a line end; false when the
// stream failed (a string stream stops quietly when it cannot grow, so a
// rendering cut short would otherwise pass for the whole).
bool render(std::vector<std::unique_ptr<zek::pml::ntv::Unit>> const& units, zek::pml::ShowMode mode,
            zek::pml::ShowPattern pattern, std::string& text) {
  std::ostringstream out;
  for (auto const& u : units) {
    std::size_t const before = static_cast<std::size_t>(out.tellp());
    zek::pml::ntvToPml(*u, out, mode, pattern);
    if (!out) return false;
    if (static_cast<std::size_t>(out.tellp()) != before) out << '\n';
  }
  if (!out) return false;
  text = out.str();
  return true;
}

char const* modeName(int mode) {
  switch (mode) {
    case zek::pml::ShowMode::COMPACT:
      return "compact";
    case zek::pml::ShowMode::SIMPLE:
      return "simple";
    case zek::pml::ShowMode::MIXED:
      return "mixed";
    default:
      return "formatted";
  }
}

// The resolved path of file (symbolic links followed), or "" (reported).
std::string resolve(std::string const& file) {
  char buf[PATH_MAX];
  if (::realpath(file.c_str(), buf) == nullptr) {
    std::cerr << kTool << ": cannot resolve " << file << ": " << std::strerror(errno) << "\n";
    return std::string();
  }
  return buf;
}

// Replaces the file at path (already resolved) by data, keeping its mode and
// owner.  False (reported, file unchanged) on any failure.
bool replaceFile(std::string const& file, std::string const& path, std::string const& data) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    std::cerr << kTool << ": cannot stat " << file << ": " << std::strerror(errno) << "\n";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    std::cerr << kTool << ": " << file << ": not a regular file; not rewritten\n";
    return false;
  }
  if ((st.st_mode & S_IWUSR) == 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    std::cerr << kTool << ": " << file << ": read-only (mode " << mode << "); not rewritten\n";
    return false;
  }
  if (st.st_nlink > 1) {
    std::cerr << kTool << ": " << file << ": has " << st.st_nlink
              << " hard links, which a rewrite would separate; not rewritten\n";
    return false;
  }
  std::string tmpl = path + ".pmlfmt-XXXXXX";
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  int const fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    std::cerr << kTool << ": cannot create a temporary file next to " << file << ": "
              << std::strerror(errno) << "\n";
    return false;
  }
  char const* step = "write";
  bool ok = zek_tools::writeAll(fd, data.data(), data.size());
  if (ok) {
    struct stat tst;
    step = "keep the owner of";
    if (::fstat(fd, &tst) != 0) {
      ok = false;
    } else if ((tst.st_uid != st.st_uid || tst.st_gid != st.st_gid) &&
               ::fchown(fd, st.st_uid, st.st_gid) != 0) {
      ok = false;
    }
  }
  if (ok) {
    step = "keep the mode of";
    ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  }
  if (ok) {
    step = "flush";
    ok = ::fsync(fd) == 0;
  }
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    step = "write";
    err = errno;
  }
  if (ok && ::rename(tmp.data(), path.c_str()) != 0) {
    ok = false;
    step = "rename the new text over";
    err = errno;
  }
  if (!ok) {
    std::cerr << kTool << ": cannot " << step << " " << file << ": " << std::strerror(err)
              << "; not rewritten\n";
    ::unlink(tmp.data());
    return false;
  }
  // The rename is durable once the directory is flushed; a failure here
  // leaves the new text in place, so it is not an error.
  std::vector<char> dirBuf(path.begin(), path.end());
  dirBuf.push_back('\0');
  int const dfd = ::open(::dirname(dirBuf.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// Handles one input; false when it failed (reported).  Output for standard
// output is appended to out.
bool processOne(Options const& opt, std::string const& file, std::string& out) {
  std::string text;
  if (!zek_tools::readInput(kTool, file, text)) return false;
  std::string const name = zek_tools::inputName(file);

  zek::pml::CheckResult const chk = zek::pml::check(text);
  if (!chk) {
    std::cerr << kTool << ": " << chk.describe(name) << "\n";
    return false;
  }
  std::vector<std::unique_ptr<zek::pml::ntv::Unit>> units;
  if (!parseUnits(name, text, chk.units, units)) return false;
  if (opt.validate) return true;

  zek::pml::ShowMode const mode(opt.mode);
  zek::pml::ShowPattern const pattern(opt.pattern);
  std::string result;
  if (!render(units, mode, pattern, result)) {
    std::cerr << kTool << ": " << name << ": cannot render: out of memory\n";
    return false;
  }
  if (opt.check) {
    if (result == text) return true;
    std::cerr << kTool << ": " << name << ": not in " << modeName(opt.mode) << " form\n";
    return false;
  }
  if (!opt.inPlace) {
    out += result;
    return true;
  }

  if (chk.hasComment) {
    errorAt(name, text, chk.commentOffset,
            "the file has comments, which a rewrite would drop; not rewritten");
    return false;
  }
  // The new text must read back to the same tree, or the rewrite would
  // change the document.
  zek::pml::ShowMode const compact(zek::pml::ShowMode::COMPACT);
  zek::pml::ShowPattern const all(zek::pml::ShowPattern::DEFAULT);
  std::vector<std::unique_ptr<zek::pml::ntv::Unit>> again;
  zek::pml::CheckResult const chk2 = zek::pml::check(result);
  std::string before, after;
  if (!chk2 || chk2.units != chk.units || !parseUnits(name, result, chk2.units, again) ||
      !render(again, compact, all, after) || !render(units, compact, all, before) ||
      after != before) {
    std::cerr << kTool << ": " << name
              << ": the rewritten text would not read back as the same document; not rewritten\n";
    return false;
  }
  if (result == text) return true;
  std::string const path = resolve(file);
  if (path.empty()) return false;
  return replaceFile(file, path, result);
}

int run(int argc, char** argv) {
  Options opt;
  enum { kPath = 256, kPattern, kCheck, kValidate, kVersion };
  static option const longOpts[] = {
      {"mode", required_argument, nullptr, 'm'},
      {"path", no_argument, nullptr, kPath},
      {"pattern", required_argument, nullptr, kPattern},
      {"check", no_argument, nullptr, kCheck},
      {"validate", no_argument, nullptr, kValidate},
      {"in-place", no_argument, nullptr, 'i'},
      {"version", no_argument, nullptr, kVersion},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  bool path = false;
  opterr = 0;
  int c;
  while ((c = ::getopt_long(argc, argv, ":m:ih", longOpts, nullptr)) != -1) {
    switch (c) {
      case 'm': {
        std::string const m = optarg;
        if (m == "compact")
          opt.mode = zek::pml::ShowMode::COMPACT;
        else if (m == "simple")
          opt.mode = zek::pml::ShowMode::SIMPLE;
        else if (m == "mixed")
          opt.mode = zek::pml::ShowMode::MIXED;
        else if (m == "formatted")
          opt.mode = zek::pml::ShowMode::FORMATTED;
        else
          return usageError("unknown mode '" + m + "' (compact, simple, mixed, formatted)");
        break;
      }
      case kPath:
        path = true;
        break;
      case kPattern: {
        char* end = nullptr;
        errno = 0;
        long const v = std::strtol(optarg, &end, 0);
        if (errno != 0 || end == optarg || *end != '\0' || v < 0 || v > 15)
          return usageError("--pattern takes a number from 0 to 15");
        opt.pattern = static_cast<int>(v);
        break;
      }
      case kCheck:
        opt.check = true;
        break;
      case kValidate:
        opt.validate = true;
        break;
      case 'i':
        opt.inPlace = true;
        break;
      case kVersion: {
        std::string const v = std::string("pmlfmt (zek) ") + ZEK_VERSION_TEXT + ", library " +
                              zek::versionText() + "\n";
        return zek_tools::writeStdout(kTool, v) ? 0 : 1;
      }
      case 'h':
        return zek_tools::writeStdout(kTool, kUsage) ? 0 : 1;
      case ':':
        return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
      default:
        if (optopt != 0) return usageError(std::string("unknown option '-") + char(optopt) + "'");
        return usageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (path) opt.pattern |= zek::pml::ShowPattern::PATH;
  std::vector<std::string> files(argv + optind, argv + argc);
  if (files.empty()) files.push_back("-");
  if (opt.check && opt.inPlace) return usageError("--check and --in-place exclude each other");
  if (opt.validate && opt.inPlace)
    return usageError("--validate and --in-place exclude each other");
  if (opt.check && opt.validate) return usageError("--check and --validate exclude each other");
  int stdinUses = 0;
  for (auto const& f : files) {
    if (f == "-") ++stdinUses;
    if (f == "-" && opt.inPlace)
      return usageError("--in-place needs FILE names, not standard input");
  }
  if (stdinUses > 1) return usageError("standard input ('-') may be given once");

  bool allOk = true;
  for (auto const& f : files) {
    std::string out;
    if (!processOne(opt, f, out)) allOk = false;
    // Written file by file, so that a failing document does not hold back
    // the others' output.
    if (!out.empty() && !zek_tools::writeStdout(kTool, out)) return 1;
  }
  return allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (std::bad_alloc const&) {
    // No stream here: writing through one may need memory too.
    static char const msg[] = "pmlfmt: out of memory\n";
    (void)::write(2, msg, sizeof msg - 1);
    return 1;
  }
}
