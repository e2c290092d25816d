// The nbr values and streams: SimpleValue's readers, ComplexValue,
// OutputStream, InputStream and their dumps.
#include <cstdint>

#include "zek/log/dumper.h"
#include "zek/log/hex.h"
#include "zek/mlc/tracked.h"
#include "zek/nbr/input_stream.h"
#include "zek/nbr/output_stream.h"
#include "zek/nbr/parser.h"
#include "zek/nbr/value.h"
#include "zek/string/codepage.h"
#include "zek/util/binary_item.h"

namespace zek {
namespace nbr {

// --- SimpleValue ------------------------------------------------------------

unsigned long long SimpleValue::readUint(unsigned long width) const {
  return data_.empty() ? 0 : detail::littleEndian(data_.data(), data_.size(), width);
}

long long SimpleValue::readInt(unsigned long width) const {
  return static_cast<long long>(readUint(width));
}

SimpleValue const& SimpleValue::read(unsigned char& v) const {
  v = static_cast<unsigned char>(readUint(1));
  return *this;
}
SimpleValue const& SimpleValue::read(Byte& v) const { return read(v.value()); }
SimpleValue const& SimpleValue::read(bool& v) const {
  v = readUint(1) != 0;
  return *this;
}
SimpleValue const& SimpleValue::read(Bit& v) const { return read(v.value()); }
SimpleValue const& SimpleValue::read(char& v) const {
  v = static_cast<char>(static_cast<signed char>(readInt(1)));
  return *this;
}
SimpleValue const& SimpleValue::read(Char& v) const { return read(v.value()); }
SimpleValue const& SimpleValue::read(short& v) const {
  v = static_cast<short>(static_cast<std::uint16_t>(readInt(2)));
  return *this;
}
SimpleValue const& SimpleValue::read(Short& v) const {
  v.value() = static_cast<std::int16_t>(static_cast<std::uint16_t>(readInt(2)));
  return *this;
}
SimpleValue const& SimpleValue::read(unsigned short& v) const {
  v = static_cast<unsigned short>(readUint(2));
  return *this;
}
SimpleValue const& SimpleValue::read(Ushort& v) const {
  v.value() = static_cast<std::uint16_t>(readUint(2));
  return *this;
}
SimpleValue const& SimpleValue::read(long& v) const {
  v = static_cast<std::int32_t>(static_cast<std::uint32_t>(readInt(4)));
  return *this;
}
SimpleValue const& SimpleValue::read(Long& v) const {
  v.value() = static_cast<std::int32_t>(static_cast<std::uint32_t>(readInt(4)));
  return *this;
}
SimpleValue const& SimpleValue::read(unsigned long& v) const {
  v = static_cast<std::uint32_t>(readUint(4));
  return *this;
}
SimpleValue const& SimpleValue::read(Ulong& v) const {
  v.value() = static_cast<std::uint32_t>(readUint(4));
  return *this;
}
SimpleValue const& SimpleValue::read(long long& v) const {
  v = readInt(8);
  return *this;
}
SimpleValue const& SimpleValue::read(Longlong& v) const {
  v.value() = readInt(8);
  return *this;
}
SimpleValue const& SimpleValue::read(unsigned long long& v) const {
  v = readUint(8);
  return *this;
}
SimpleValue const& SimpleValue::read(Ulonglong& v) const {
  v.value() = readUint(8);
  return *this;
}
SimpleValue const& SimpleValue::read(float& v) const {
  v = detail::bitsFloat(readUint(4));
  return *this;
}
SimpleValue const& SimpleValue::read(Float& v) const { return read(v.value()); }
SimpleValue const& SimpleValue::read(double& v) const {
  v = detail::bitsDouble(readUint(8));
  return *this;
}
SimpleValue const& SimpleValue::read(Double& v) const { return read(v.value()); }
SimpleValue const& SimpleValue::read(Time& v) const {
  v = Time(readInt(8));
  return *this;
}
SimpleValue const& SimpleValue::read(String& v) const {
  utf8ToAnsi(data_, v);
  return *this;
}
SimpleValue const& SimpleValue::read(wstring& v) const {
  utf8ToWstring(data_, v);
  return *this;
}
SimpleValue const& SimpleValue::read(Bytes& v) const {
  v = data_;
  return *this;
}

dumper& SimpleValue::dump(dumper& d) const {
  if (text_) return d << data_;
  return d << hexdata(data_);
}

void ValueDelete::operator()(ValueBase* v) const { ZEK_DELETE_AT("zek::nbr::ValueDelete::operator()", v); }

// --- ComplexValue -----------------------------------------------------------

ComplexValue::~ComplexValue() {
  for (Item& item : items_) ZEK_DELETE_AT("zek::nbr::ComplexValue::~ComplexValue", item.value);
}

void ComplexValue::add(unsigned char tag, ValueBase* value) {
  if (!value) return;
  try {
    items_.push_back(Item{tag, value});
  } catch (...) {
    ZEK_DELETE_AT("zek::nbr::ComplexValue::add", value);
    throw;
  }
  if (tag < 255) index_[tag] = value;
}

ValueBase const* ComplexValue::get(unsigned char tag) const {
  auto const it = index_.find(tag);
  return it == index_.end() ? nullptr : it->second;
}

dumper& ComplexValue::dump(dumper& d) const {
  DumpBlock block(d, "", "@");
  for (Item const& item : items_) {
    d.indent();
    String label("[");
    label += std::to_string(static_cast<unsigned>(item.tag));
    label += "] ";
    d.raw(istr(label));
    item.value->dump(d);
    d.endline();
  }
  return d;
}

// --- OutputStream -----------------------------------------------------------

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

// --- InputStream ------------------------------------------------------------

InputStream::InputStream(istr bytes) : value_(nullptr), owned_(false) { init(bytes); }

InputStream::~InputStream() { release(); }

void InputStream::release() {
  if (owned_) ZEK_DELETE_AT("zek::nbr::InputStream::~InputStream", value_);
  value_ = nullptr;
  owned_ = false;
}

void InputStream::init(istr bytes) {
  release();
  value_ = parser::from(bytes);
  owned_ = value_ != nullptr;
}

void InputStream::swap(InputStream& o) {
  ValueBase* const v = value_;
  value_ = o.value_;
  o.value_ = v;
  bool const w = owned_;
  owned_ = o.owned_;
  o.owned_ = w;
}

dumper& InputStream::dump(dumper& d) const {
  DumpBlock block(d, "zek::nbr::InputStream", "@");
  if (value_) {
    d.indent();
    value_->dump(d);
    d.endline();
  }
  return d;
}

}  // namespace nbr
}  // namespace zek
