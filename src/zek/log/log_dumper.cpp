// The dumper: layout steps, blocks, display and plain forms, and the one
// implementation of the quoted string, the hex line and the hex block.
#include <sstream>
#include <string>

#include "../base/hex_digits.h"
#include "zek/base/bytes.h"
#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/base/time.h"
#include "zek/log/dumper.h"
#include "zek/log/hex.h"
#include "zek/mlc/tracked.h"
#include "zek/string/codepage.h"
#include "zek/string/iwstr.h"
#include "zek/util/util_func.h"

namespace zek {
namespace {

// Printable in the C locale, independent of the process's locale.
inline bool cPrintable(unsigned char c) { return CharIsPrint(static_cast<char>(c)); }

inline void putHex2(std::string& out, unsigned char c) {
  out += detail::hexDigit(c >> 4);
  out += detail::hexDigit(c);
}

// Digits come out lowest first, so they go into buf and are copied out backwards. The do-while
// gives 0 one digit, and zeros then pad to minDigits: v = 16 with minDigits 6 gives "000010".
// minDigits must not exceed the 32 characters of buf; the value itself needs at most 16 with a
// 64-bit long.
void appendHexNumber(std::string& out, unsigned long v, int minDigits) {
  char buf[32];
  int n = 0;
  do {
    buf[n++] = detail::hexDigit(static_cast<unsigned>(v & 0xF));
    v >>= 4;
  } while (v);
  while (n < minDigits) buf[n++] = '0';
  while (n) out += buf[--n];
}

// The downcast is unchecked. It holds only while owned_ is true, when the stream was created by
// one of the constructors as an ostringstream.
std::ostringstream* ownedStream(std::ostream* s) { return static_cast<std::ostringstream*>(s); }

// Bytes shown by quoted(), writeHexLine() and writeHexBlock() before the omit mark takes over.
// raw() does not apply it.
const unsigned long kDataLimit = 256;

}  // namespace

// Null separators become empty strings, since a std::string must not be built from a null pointer.
dumper::Config::Config(bool c, char const* ls, char const* is, unsigned int l, char const* eol)
    : compact(c),
      lineSeparator(ls ? ls : ""),
      indentSeparator(is ? is : ""),
      level(l),
      eolSeparator(eol ? eol : "") {}

// This form and the next write into a heap stream of their own, which the destructor frees and
// str() reads back.
dumper::dumper(bool compact, char const* lineSeparator, char const* indentSeparator,
               unsigned int level, char const* eolSeparator)
    : stream_(ZEK_NEW_AT("zek::dumper::dumper", std::ostringstream)()),
      config_(compact, lineSeparator, indentSeparator, level, eolSeparator),
      owned_(true) {}

dumper::dumper(Config const& cfg)
    : stream_(ZEK_NEW_AT("zek::dumper::dumper", std::ostringstream)()),
      config_(cfg),
      owned_(true) {}

// The two forms taking a stream only borrow it: os must outlive the dumper, and str() throws.
dumper::dumper(std::ostream& os, bool compact, char const* lineSeparator,
               char const* indentSeparator, unsigned int level, char const* eolSeparator)
    : stream_(&os),
      config_(compact, lineSeparator, indentSeparator, level, eolSeparator),
      owned_(false) {}

dumper::dumper(std::ostream& os, Config const& cfg) : stream_(&os), config_(cfg), owned_(false) {}

dumper::~dumper() {
  if (owned_) ZEK_DELETE_AT("zek::dumper::~dumper", ownedStream(stream_));
}

// A borrowed stream may be of any ostream type, so there is no text to fetch from it and the cast
// in ownedStream() would be invalid; hence the throw before it.
String dumper::str() const {
  if (!owned_) ZEK_THROW_AT("zek::dumper::str", zek::UnsupportedFunctionException);
  return String(ownedStream(stream_)->str());
}

dumper& dumper::dump(dumper& d) const {
  DumpBlock b(d, "zek::dumper");
  d.field("str()", str());
  d.field("lineSeparator()", lineSeparator());
  d.field("indentSeparator()", indentSeparator());
  d.field("eolSeparator()", eolSeparator());
  d.field("level()", level());
  d.field("compact()", compact());
  d.field("first_", first_);
  d.field("owned_", owned_);
  return d;
}

// Starts a field. In compact form the separator goes before each field but the first, so no comma
// trails at the end of a block. Otherwise the line separator and one indentSeparator per level are
// written: level 2 with a two-blank indent gives four blanks.
dumper& dumper::indent() {
  if (config_.compact) {
    if (first_) {
      first_ = false;
    } else {
      stream_->write(", ", 2);
    }
    return *this;
  }
  std::string text(config_.lineSeparator);
  for (unsigned int i = 0; i < config_.level; ++i) text += config_.indentSeparator;
  stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
  return *this;
}

// Writes nothing in compact form, where indent() alone separates the fields.
dumper& dumper::endline() {
  if (!config_.compact && !config_.eolSeparator.empty())
    stream_->write(config_.eolSeparator.data(),
                   static_cast<std::streamsize>(config_.eolSeparator.size()));
  return *this;
}

// Breaks the line in compact form too, and flushes the stream through std::endl.
dumper& dumper::nl() {
  *stream_ << std::endl;
  return *this;
}

dumper& dumper::raw(istr s) {
  if (s.data() && s.size()) stream_->write(s.data(), static_cast<std::streamsize>(s.size()));
  return *this;
}

// An empty or null text writes nothing, not even the quotes. Neighbouring unprintable bytes share
// one escape group: the bytes 'a', 1, 2, 'b' give "a\x{0102}b". The text is built in full first
// and reaches the stream in one write.
dumper& dumper::quoted(istr s) {
  unsigned long const n = s.data() ? s.size() : 0;
  if (n == 0) return *this;
  unsigned long const m = n < kDataLimit ? n : kDataLimit;
  std::string out;
  out.reserve(m + 32);
  out += '"';
  bool escaped = false;
  for (unsigned long i = 0; i < m; ++i) {
    unsigned char const c = static_cast<unsigned char>(s.data()[i]);
    // The newline byte itself is not written. The line separator and the current indent stand in
    // for it, so a continued line starts where the fields of the block do.
    if (c == '\n') {
      out += config_.lineSeparator;
      for (unsigned int k = 0; k < config_.level; ++k) out += config_.indentSeparator;
    } else if (cPrintable(c)) {
      if (escaped) {
        out += '}';
        escaped = false;
      }
      out += static_cast<char>(c);
    } else {
      if (!escaped) {
        out += "\\x{";
        escaped = true;
      }
      putHex2(out, c);
    }
  }
  if (escaped) out += '}';
  // The mark sits inside the closing quote and gives the whole size, not the number left out: 300
  // bytes show 256 and then <omit data up to 300>.
  if (n > kDataLimit) {
    out += "<omit data up to ";
    out += std::to_string(n);
    out += '>';
  }
  out += '"';
  stream_->write(out.data(), static_cast<std::streamsize>(out.size()));
  return *this;
}

// Opens a block and must be matched by one pop(). The name is dropped in compact form, and the
// prefix is written only along with a name.
void dumper::push(char const* name, char const* prefix) {
  if (config_.compact) {
    stream_->put('{');
  } else {
    std::string text;
    if (name && *name) {
      if (prefix) text += prefix;
      text += name;
      text += ' ';
    }
    text += '{';
    text += config_.eolSeparator;
    stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
    // Raised after the opening line is written, so that the fields, not the brace, are indented
    // one step deeper.
    ++config_.level;
  }
  // The flag is put aside for pop(), and the block starts afresh so that its first field gets no
  // comma.
  savedFirst_ = first_;
  first_ = true;
}

void dumper::pop() {
  first_ = savedFirst_;
  if (config_.compact) {
    stream_->put('}');
    return;
  }
  std::string text(config_.eolSeparator);
  // Lowered before the indent is built, so the closing brace lines up with the line that opened
  // the block. The test keeps the unsigned level from wrapping below 0.
  if (config_.level) --config_.level;
  text += config_.lineSeparator;
  for (unsigned int i = 0; i < config_.level; ++i) text += config_.indentSeparator;
  text += '}';
  stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Display forms.
dumper& dumper::operator<<(bool v) { return raw(v ? istr("true", 4) : istr("false", 5)); }
dumper& dumper::operator<<(char v) { return *this << static_cast<unsigned char>(v); }
dumper& dumper::operator<<(unsigned char v) {
  stream_->put('\'');
  Print(*stream_, static_cast<char>(v));
  stream_->put('\'');
  return *this;
}
// Numbers and addresses look the same in both forms, so the display form passes them on to
// write().
dumper& dumper::operator<<(short v) { return write(v); }
dumper& dumper::operator<<(unsigned short v) { return write(v); }
dumper& dumper::operator<<(int v) { return write(v); }
dumper& dumper::operator<<(unsigned int v) { return write(v); }
dumper& dumper::operator<<(long v) { return write(v); }
dumper& dumper::operator<<(unsigned long v) { return write(v); }
dumper& dumper::operator<<(long long v) { return write(v); }
dumper& dumper::operator<<(unsigned long long v) { return write(v); }
dumper& dumper::operator<<(float v) { return write(v); }
dumper& dumper::operator<<(double v) { return write(v); }
dumper& dumper::operator<<(void const* v) { return write(v); }
// Shown as text with quotes, escapes and the kDataLimit cut, while write() passes all the bytes on
// unchanged.
dumper& dumper::operator<<(Bytes const& v) {
  return quoted(istr(reinterpret_cast<char const*>(v.data()), v.size()));
}
dumper& dumper::operator<<(Time const& v) {
  String const text = v.toDateTime();
  return quoted(istr(text.data(), text.size()));
}
// Wide text does not go through quoted(), so kDataLimit is not applied here. Empty text leaves out
// the quotes, as it does there.
dumper& dumper::operator<<(iwstr const& v) {
  if (v.empty()) return *this;
  stream_->put('"');
  *stream_ << v;
  stream_->put('"');
  return *this;
}
// The pointer is taken as wide text, not printed as an address.
dumper& dumper::operator<<(unsigned short const* v) { return *this << iwstr(v); }
dumper& dumper::operator<<(wstring const& v) { return *this << iwstr(v.data(), v.size()); }

// Plain forms: the standard stream form.
dumper& dumper::write(bool v) {
  // Put as a character, so a boolalpha flag on a borrowed stream has no effect.
  stream_->put(v ? '1' : '0');
  return *this;
}
dumper& dumper::write(char v) {
  stream_->put(v);
  return *this;
}
// Written as the character with that code, not as a number.
dumper& dumper::write(unsigned char v) {
  stream_->put(static_cast<char>(v));
  return *this;
}
dumper& dumper::write(Bytes const& v) {
  return raw(istr(reinterpret_cast<char const*>(v.data()), v.size()));
}
dumper& dumper::write(Time const& v) {
  String const text = v.toDateTime();
  return raw(istr(text.data(), text.size()));
}
dumper& dumper::write(iwstr const& v) {
  String text;
  wstringToAnsi(v, text);
  return raw(istr(text.data(), text.size()));
}
dumper& dumper::write(unsigned short const* v) { return write(iwstr(v)); }
dumper& dumper::write(wstring const& v) { return write(iwstr(v.data(), v.size())); }

// These go through the stream's own operator, so format flags set on a borrowed stream, such as
// std::hex or a precision, apply to them.
#define ZEK_DUMPER_WRITE_(T)   \
  dumper& dumper::write(T v) { \
    *stream_ << v;             \
    return *this;              \
  }
ZEK_DUMPER_WRITE_(short)
ZEK_DUMPER_WRITE_(unsigned short)
ZEK_DUMPER_WRITE_(int)
ZEK_DUMPER_WRITE_(unsigned int)
ZEK_DUMPER_WRITE_(long)
ZEK_DUMPER_WRITE_(unsigned long)
ZEK_DUMPER_WRITE_(long long)
ZEK_DUMPER_WRITE_(unsigned long long)
ZEK_DUMPER_WRITE_(float)
ZEK_DUMPER_WRITE_(double)
ZEK_DUMPER_WRITE_(void const*)
#undef ZEK_DUMPER_WRITE_

dumper& indent(dumper& d) { return d.indent(); }
dumper& endline(dumper& d) { return d.endline(); }
dumper& nl(dumper& d) { return d.nl(); }

// Hex value types.
namespace detail {

// Pairs are separated by blanks, with none at the end. The omit mark follows the last pair
// directly and gives the total in decimal. A null p counts as no data and writes nothing.
void writeHexLine(std::ostream& os, unsigned char const* p, unsigned long n) {
  if (!p) n = 0;
  unsigned long const m = n < kDataLimit ? n : kDataLimit;
  std::string out;
  out.reserve(m * 3 + 32);
  for (unsigned long i = 0; i < m; ++i) {
    if (i) out += ' ';
    putHex2(out, p[i]);
  }
  if (n > kDataLimit) {
    out += "<omit data up to ";
    out += std::to_string(n);
    out += '>';
  }
  os.write(out.data(), static_cast<std::streamsize>(out.size()));
}

// The heading and its rule appear even for empty data. Each row begins with its line break, so the
// block ends without one. A full row is 8 columns of offset, 48 of pairs, a blank and 16
// characters: 73, the length of the rule.
void writeHexBlock(std::ostream& os, dump_hex_base const& block) {
  unsigned char const* const p = block.data();
  unsigned long const n = p ? block.size() : 0;
  unsigned long const m = n < kDataLimit ? n : kDataLimit;
  std::string out("\n        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  0123456789ABCDEF\n");
  out.append(73, '-');
  os.write(out.data(), static_cast<std::streamsize>(out.size()));
  for (unsigned long r = 0; r < m; r += 16) {
    out.assign("\n");
    appendHexNumber(out, r, 6);
    out += ": ";
    for (unsigned long j = 0; j < 16; ++j) {
      if (r + j < m) {
        putHex2(out, p[r + j]);
      } else {
        // Blank cells keep the character column in place on a short last row: 20 bytes make a
        // second row, 000010, with 4 pairs and 12 blank cells.
        out += "  ";
      }
      out += ' ';
    }
    out += ' ';
    // The pairs must reach the stream before the characters, because writeChar() writes to os
    // directly and not into out.
    os.write(out.data(), static_cast<std::streamsize>(out.size()));
    for (unsigned long j = 0; j < 16 && r + j < m; ++j) block.writeChar(os, p[r + j]);
  }
  if (n > kDataLimit) {
    // The byte count of the mark is hexadecimal here, as the row offsets are.
    out.assign("\n");
    // For 512 bytes this row reads 000100: <omit data up to 200>.
    appendHexNumber(out, kDataLimit, 6);
    out += ": <omit data up to ";
    appendHexNumber(out, n, 1);
    out += '>';
    os.write(out.data(), static_cast<std::streamsize>(out.size()));
  }
}

}  // namespace detail

std::ostream& operator<<(std::ostream& os, rawstring const& v) {
  istr t = v.text();
  if (t.data() && t.size()) os.write(t.data(), static_cast<std::streamsize>(t.size()));
  return os;
}
std::ostream& operator<<(std::ostream& os, hexdata const& v) {
  detail::writeHexLine(os, v.data(), v.size());
  return os;
}
std::ostream& operator<<(std::ostream& os, write_hex const& v) {
  detail::writeHexLine(os, v.data(), v.size());
  return os;
}
std::ostream& operator<<(std::ostream& os, dump_hex_base const& v) {
  detail::writeHexBlock(os, v);
  return os;
}
// A dot replaces each unprintable character, so a control byte cannot break the layout of a hex
// block.
std::ostream& operator<<(std::ostream& os, show_printable const& v) {
  char const c = v.value();
  os.put(cPrintable(static_cast<unsigned char>(c)) ? c : '.');
  return os;
}

dumper& operator<<(dumper& d, rawstring const& v) { return d.raw(v.text()); }
// The one hex type here whose layout follows the dumper: a single line when compact, a block
// otherwise. On a plain ostream it is a single line.
dumper& operator<<(dumper& d, hexdata const& v) {
  if (d.compact()) {
    detail::writeHexLine(d.internal_stream(), v.data(), v.size());
  } else {
    detail::writeHexBlock(d.internal_stream(), dump_hex<show_printable>(v.data(), v.size()));
  }
  return d;
}
// Stays on one line even when the dumper is not compact.
dumper& operator<<(dumper& d, write_hex const& v) {
  detail::writeHexLine(d.internal_stream(), v.data(), v.size());
  return d;
}
// Stays a block of several lines even in a compact dumper.
dumper& operator<<(dumper& d, dump_hex_base const& v) {
  detail::writeHexBlock(d.internal_stream(), v);
  return d;
}

}  // namespace zek
