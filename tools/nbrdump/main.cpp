// nbrdump - decodes nbr bytes and prints the value tree in the dump format.
//
//   nbrdump [-x|--hex] [-c|--compact] [-o FILE|--output=FILE] [FILE]
//
// Reads raw bytes from FILE (or standard input, also for "-"), or with --hex
// a text of hexadecimal digit pairs (blanks, commas, line breaks and an
// optional "0x" prefix per pair are ignored).  Prints the first value's
// dump, with the null item (00) as "null" and the empty item (01 00, or an
// empty text) as "empty", also inside records where the decoded tree drops
// them.  Bytes after the value are reported on standard error and otherwise
// ignored, as the decoder does.  A record cut short (its end marker, a tag's
// value or a value's data missing) is printed as far as it goes, with a
// warning, and gives exit status 1.
//
// Exit status: 0 decoded; 1 malformed, cut short or empty input, or a read
// or write error (each with a message on standard error); 2 bad usage.
// Options follow the GNU conventions (getopt_long: --output=FILE or
// --output FILE, unambiguous abbreviations, "--" ends the options).
#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "zek/base/exception.h"
#include "zek/base/version.h"
#include "zek/log/dumper.h"
#include "zek/nbr/parser.h"
#include "zek/nbr/reader.h"
#include "zek/nbr/value.h"

namespace {

// A usage error: one line saying what is wrong, then where help is.
int usageError(std::string const& msg) {
  std::cerr << "nbrdump: " << msg << "\n"
            << "Try 'nbrdump --help' for more information.\n";
  return 2;
}

char const kUsage[] =
    "usage: nbrdump [options] [FILE]\n"
    "Decodes one nbr value from FILE (or standard input) and prints its tree.\n"
    "\n"
    "  -x, --hex           the input is hexadecimal text (e.g. \"FF 01 28 01 00 FF 01 29\")\n"
    "  -c, --compact       print the tree on one line\n"
    "  -o, --output=FILE   write the tree to FILE instead of standard output\n"
    "  -h, --help          this text\n"
    "  -V, --version       the version of nbrdump and of the zek library\n"
    "\n"
    "Exit status: 0 success; 1 malformed, cut short or empty input, or a read or\n"
    "write error; 2 bad usage.\n";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex text to bytes; on a bad character sets err and answers false.
bool fromHex(std::string const& text, std::string& out, std::string& err) {
  out.clear();
  int high = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      if (high >= 0) {
        err = "odd number of hex digits before offset " + std::to_string(i);
        return false;
      }
      continue;
    }
    if (high < 0 && c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      ++i;
      continue;
    }
    int d = hexDigit(c);
    if (d < 0) {
      err = "not a hex digit at offset " + std::to_string(i);
      return false;
    }
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) {
    err = "odd number of hex digits";
    return false;
  }
  return true;
}

// Reads all of FILE (standard input for "" and "-"); on an error prints
// "nbrdump: cannot read NAME: reason" and answers false.  A directory, a
// closed standard input or a failing device are errors, not empty input.
bool readAll(std::string const& file, std::string& out) {
  bool const useStdin = file.empty() || file == "-";
  std::string const name = useStdin ? std::string("standard input") : file;
  std::FILE* f = useStdin ? stdin : std::fopen(file.c_str(), "rb");
  if (!f) {
    std::cerr << "nbrdump: cannot open " << name << ": " << std::strerror(errno) << "\n";
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    errno = 0;
    std::size_t const n = std::fread(buf, 1, sizeof buf, f);
    out.append(buf, n);
    if (n < sizeof buf) {
      if (std::ferror(f)) {
        std::cerr << "nbrdump: cannot read " << name << ": " << std::strerror(errno ? errno : EIO)
                  << "\n";
        ok = false;
      }
      break;
    }
  }
  if (!useStdin) std::fclose(f);
  return ok;
}

// Prints the value at the reader as ComplexValue::dump would, with the
// items the tree drops shown as "null" / "empty"; notes the first place
// where the input was cut short.  Nesting is bounded by the reader.
class Printer {
 public:
  Printer(zek::istr bytes, std::ostream& os, bool compact)
      : bytes_(bytes), d_(os, compact, "\n", "    ", 0, "") {}

  void print(zek::nbr::Reader& r) { value(r); }
  bool wasCut() const { return cutAt_ != kNone; }
  unsigned long cutAt() const { return cutAt_; }
  std::string const& why() const { return why_; }

 private:
  static constexpr unsigned long kNone = ~0ul;

  void value(zek::nbr::Reader& r) {
    switch (r.kind()) {
      case zek::nbr::Reader::Complex:
        if (r.enter()) {
          record(r);
          r.leave();
        }
        break;
      case zek::nbr::Reader::Simple: {
        zek::istr view;
        if (r.read(view) == zek::nbr::Reader::Truncated) cut(r.position(), "value cut short");
        zek::nbr::SimpleValue(view, r.text()).dump(d_);
        break;
      }
      case zek::nbr::Reader::Null:
        d_.raw(zek::istr("null"));
        break;
      case zek::nbr::Reader::Empty:
        d_.raw(zek::istr("empty"));
        break;
      case zek::nbr::Reader::Broken:
        d_.raw(zek::istr("(cut off)"));
        cut(r.position(), "value cut off before its data");
        break;
      case zek::nbr::Reader::None:
        break;
    }
  }

  void record(zek::nbr::Reader& r) {
    zek::DumpBlock block(d_, "", "@");
    while (r.next()) {
      d_.indent();
      d_.raw(zek::istr("[" + std::to_string(static_cast<unsigned>(r.tag())) + "] "));
      value(r);
      d_.endline();
    }
    unsigned long const p = r.position();
    bool const closed = bytes_.size() - p >= 3 &&
                        static_cast<unsigned char>(bytes_.data()[p]) == 0xFF &&
                        bytes_.data()[p + 1] == 0x01 && bytes_.data()[p + 2] == 0x29;
    if (!closed) cut(p, "record without its end marker");
  }

  void cut(unsigned long at, char const* why) {
    if (cutAt_ != kNone) return;
    cutAt_ = at;
    why_ = why;
  }

  zek::istr bytes_;
  zek::dumper d_;
  unsigned long cutAt_ = kNone;
  std::string why_;
};

}  // namespace

int main(int argc, char** argv) {
  bool hex = false, compact = false;
  std::string output;
  static option const longOptions[] = {
      {"hex", no_argument, nullptr, 'x'},          {"compact", no_argument, nullptr, 'c'},
      {"output", required_argument, nullptr, 'o'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (;;) {
    int const c = getopt_long(argc, argv, ":xco:hV", longOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'x':
        hex = true;
        break;
      case 'c':
        compact = true;
        break;
      case 'o':
        output = optarg;
        break;
      case 'h':
        std::cout << kUsage;
        std::cout.flush();
        if (!std::cout) {
          std::cerr << "nbrdump: cannot write standard output: " << std::strerror(errno) << "\n";
          return 1;
        }
        return 0;
      case 'V':
        std::cout << "nbrdump (zek) " << ZEK_VERSION_TEXT << ", library " << zek::versionText()
                  << "\n";
        std::cout.flush();
        if (!std::cout) {
          std::cerr << "nbrdump: cannot write standard output: " << std::strerror(errno) << "\n";
          return 1;
        }
        return 0;
      case ':':
        return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
      default:
        if (optopt != 0) return usageError(std::string("unknown option '-") + char(optopt) + "'");
        return usageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (argc - optind > 1) return usageError("only one FILE may be given");
  std::string const file = optind < argc ? argv[optind] : "";

  std::string input;
  if (!readAll(file, input)) return 1;
  std::string bytes;
  if (hex) {
    std::string err;
    if (!fromHex(input, bytes, err)) {
      std::cerr << "nbrdump: malformed hex input: " << err << "\n";
      return 1;
    }
  } else {
    bytes.swap(input);
  }
  if (bytes.empty()) {
    std::cerr << "nbrdump: empty input\n";
    return 1;
  }
  zek::istr const data(bytes.data(), bytes.size());

  // The tree decoder's verdict first: its refusals are the messages.
  try {
    zek::nbr::ValuePtr v(zek::nbr::parser::from(data));
  } catch (zek::ExceptionBase const& e) {
    std::cerr << "nbrdump: malformed nbr input: " << e.what() << "\n";
    return 1;
  }

  zek::nbr::Reader r(data);
  if (r.kind() == zek::nbr::Reader::None) {
    std::cerr << "nbrdump: malformed nbr input: no value at offset 0\n";
    return 1;
  }
  // The dump is made in memory first, so that a write error is seen once,
  // and the output file is only made when there is something to write.
  std::ostringstream text;
  Printer p(data, text, compact);
  p.print(r);
  text << "\n";

  std::FILE* out = stdout;
  std::string const outName = output.empty() || output == "-" ? "standard output" : output;
  if (outName != "standard output") {
    out = std::fopen(output.c_str(), "wb");
    if (!out) {
      std::cerr << "nbrdump: cannot open " << output << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  std::string const s = text.str();
  errno = 0;
  bool written = std::fwrite(s.data(), 1, s.size(), out) == s.size();
  written = std::fflush(out) == 0 && written;
  int const writeErr = errno;
  if (out != stdout) written = std::fclose(out) == 0 && written;
  if (!written) {
    std::cerr << "nbrdump: cannot write " << outName << ": "
              << std::strerror(writeErr ? writeErr : EIO) << "\n";
    return 1;
  }
  int status = 0;
  if (p.wasCut()) {
    std::cerr << "nbrdump: warning: input cut short at offset " << p.cutAt() << " (" << p.why()
              << ")\n";
    status = 1;
  }
  if (r.position() < bytes.size())
    std::cerr << "nbrdump: " << (bytes.size() - r.position())
              << " byte(s) after the value ignored\n";
  return status;
}
