// nbrdump - decodes nbr bytes and prints the value tree in the dump format.
//
//   nbrdump [--hex] [--compact] [FILE]
//
// Reads raw bytes from FILE (or standard input), or with --hex a text of
// hexadecimal digit pairs (blanks, line breaks and an optional "0x" prefix
// per pair are ignored).  Prints the first value's dump; bytes after it are
// reported on standard error and otherwise ignored, as the decoder does.
// Exit status: 0 decoded, 1 malformed or empty input, 2 bad usage.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/read_input.h"
#include "zek/base/exception.h"
#include "zek/log/dumper.h"
#include "zek/mlc/tracked.h"
#include "zek/nbr/parser.h"
#include "zek/nbr/value.h"

namespace {

char const kUsage[] =
    "usage: nbrdump [options] [FILE]\n"
    "Decodes one nbr value from FILE (or standard input) and prints its tree.\n"
    "\n"
    "  --hex       the input is hexadecimal text (e.g. \"FF 01 28 01 00 FF 01 29\")\n"
    "  --compact   print the tree on one line\n"
    "  --help      this text\n"
    "\n"
    "Exit status: 0 success, 1 malformed or empty input, 2 bad usage.\n";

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
      if (high >= 0) { err = "odd number of hex digits before offset " + std::to_string(i); return false; }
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
  if (high >= 0) { err = "odd number of hex digits"; return false; }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool hex = false, compact = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--hex") {
      hex = true;
    } else if (a == "--compact") {
      compact = true;
    } else if (a == "-" || a.empty() || a[0] != '-') {
      if (!file.empty()) { std::cerr << "nbrdump: only one FILE may be given\n" << kUsage; return 2; }
      file = a;
    } else {
      std::cerr << "nbrdump: unknown option '" << a << "'\n" << kUsage;
      return 2;
    }
  }

  std::string input;
  if (!zek_tools::readInput("nbrdump", file, input)) return 1;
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

  zek::nbr::parser p(zek::istr(bytes.data(), bytes.size()));
  zek::nbr::ValueBase* v = nullptr;
  try {
    v = p.parseValue();
  } catch (zek::ExceptionBase const& e) {
    std::cerr << "nbrdump: malformed nbr input: " << e.what() << "\n";
    return 1;
  }
  if (!v) {
    std::cerr << "nbrdump: malformed nbr input: no value at offset 0\n";
    return 1;
  }
  {
    zek::dumper d(std::cout, compact, "\n", "    ", 0, "");
    v->dump(d);
  }
  std::cout << "\n";
  if (p.cursor() < bytes.size()) {
    std::cerr << "nbrdump: " << (bytes.size() - p.cursor()) << " byte(s) after the value ignored\n";
  }
  ZEK_DELETE_AT("nbrdump", v);
  return std::cout.good() ? 0 : 1;
}
