// The nbr values: SimpleValue's readers, ComplexValue and their dumps.
#include <cstdint>

#include "zek/log/dumper.h"
#include "zek/log/hex.h"
#include "zek/mlc/tracked.h"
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

}  // namespace nbr
}  // namespace zek
