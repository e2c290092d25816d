// nbr::OutputStream: the encoder of simple values and complex markers.
#include "zek/nbr/output_stream.h"

#include "zek/log/dumper.h"
#include "zek/log/hex.h"
#include "zek/string/codepage.h"
#include "zek/util/binary_item.h"

namespace zek {
namespace nbr {

namespace {
char const kWriteFunc[] = "zek::nbr::OutputStream::operator<<";
}  // namespace

OutputStream& OutputStream::operator<<(null_type) { return writeRaw(static_cast<unsigned char>(0)); }

OutputStream& OutputStream::operator<<(empty_type) {
  char const item[2] = {1, 0};
  return writeRaw(item, 2);
}

OutputStream& OutputStream::operator<<(unsigned char v) {
  char const item[3] = {1, 1, static_cast<char>(v)};
  return writeRaw(item, 3);
}

OutputStream& OutputStream::operator<<(long v) {
  return writeInt(detail::checkedLong(v, kWriteFunc), 4);
}

OutputStream& OutputStream::operator<<(unsigned long v) {
  return writeInt(detail::checkedUlong(v, kWriteFunc), 4);
}

OutputStream& OutputStream::operator<<(float v) { return writeInt(detail::floatBits(v), 4); }

OutputStream& OutputStream::operator<<(double v) { return writeInt(detail::doubleBits(v), 8); }

OutputStream& OutputStream::operator<<(String const& v) {
  if (v.empty()) return write_i(nullptr, 0, true);
  Bytes utf8;
  ansiToUtf8(istr(v.data(), v.size()), utf8);
  return write_i(utf8.c_str(), utf8.size(), true);
}

OutputStream& OutputStream::operator<<(iwstr v) {
  if (v.empty()) return write_i(nullptr, 0, true);
  Bytes utf8;
  wstringToUtf8(v, utf8);
  return write_i(utf8.c_str(), utf8.size(), true);
}

OutputStream& OutputStream::beginComplex() {
  char const marker[3] = {'\xFF', 1, 0x28};
  return writeRaw(marker, 3);
}

OutputStream& OutputStream::tag(unsigned char t) {
  writeRaw(t);
  afterTag255_ = t == 255;
  return *this;
}

OutputStream& OutputStream::endComplex() {
  char const marker[3] = {'\xFF', 1, 0x29};
  return writeRaw(marker, 3);
}

void OutputStream::reset() {
  buf_.assign(static_cast<char const*>(nullptr), 0);
  afterTag255_ = false;
}

void OutputStream::swap(OutputStream& o) {
  buf_.swap(o.buf_);
  bool const t = afterTag255_;
  afterTag255_ = o.afterTag255_;
  o.afterTag255_ = t;
}

dumper& OutputStream::dump(dumper& d) const {
  DumpBlock block(d, "zek::nbr::OutputStream", "@");
  d.indent();
  d << hexdata(str());
  d.endline();
  return d;
}

OutputStream& OutputStream::writeRaw(unsigned char c) {
  buf_ += c;
  afterTag255_ = false;
  return *this;
}

OutputStream& OutputStream::writeRaw(char const* p, unsigned long n) {
  if (p && n) buf_.append(p, n);
  afterTag255_ = false;
  return *this;
}

OutputStream& OutputStream::writeInt(unsigned long long v, unsigned long width) {
  char item[10];
  return writeRaw(item, detail::numberItem(item, v, width));
}

OutputStream& OutputStream::write_i(char const* p, unsigned long n, bool text) {
  if (!p) n = 0;
  char head[5];
  unsigned long k = detail::stringHead(head, n, text ? 0xF0 : 0x00, kWriteFunc);
  if (afterTag255_ && k == 2 && head[0] == 1 && head[1] == 0x29) {
    // FF 01 29 would read as the end marker: the same size in two bytes.
    head[0] = 2;
    head[2] = 0;
    k = 3;
  }
  writeRaw(head, k);
  return writeRaw(p, n);
}

}  // namespace nbr
}  // namespace zek
