// The nbr values: SimpleValue's readers, ComplexValue and their dumps.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "zek/log/dumper.h"
#include "zek/log/hex.h"
#include "zek/mlc/tracked.h"
#include "zek/nbr/value.h"
#include "zek/string/codepage.h"
#include "zek/util/binary_item.h"
#include "zek/nbr/wire.h"

namespace zek {
namespace nbr {

// --- SimpleValue ------------------------------------------------------------

unsigned long long SimpleValue::readUint(unsigned long width) const {
  return data_.empty() ? 0 : ::zek::detail::littleEndian(data_.data(), data_.size(), width);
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
  v = ::zek::detail::bitsFloat(readUint(4));
  return *this;
}
SimpleValue const& SimpleValue::read(Float& v) const { return read(v.value()); }
SimpleValue const& SimpleValue::read(double& v) const {
  v = ::zek::detail::bitsDouble(readUint(8));
  return *this;
}
SimpleValue const& SimpleValue::read(Double& v) const { return read(v.value()); }
SimpleValue const& SimpleValue::read(Time& v) const {
  v = Time(readInt(8));
  return *this;
}
SimpleValue const& SimpleValue::read(String& v) const {
  if (detail::isAscii(data_.data(), data_.size()))
    v.assign(data_.data(), data_.size());  // ASCII is the same in UTF-8 and the code page
  else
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

namespace {
char const kDestroy[] = "zek::nbr::ComplexValue::~ComplexValue";
char const kAdd[] = "zek::nbr::ComplexValue::add";
}  // namespace

ComplexValue::~ComplexValue() {
  for (unsigned long i = owned_from_; i < items_.size_; ++i)
    ZEK_DELETE_AT(kDestroy, items_.data_[i].value);
  if (items_.capacity_) std::free(items_.data_);
  if (heap_index_) std::free(last_);
  if (arena_ && !in_arena_) detail::Arena::release(arena_);
}

// Moves the item array and the index to the heap, so that add() can grow
// them; a value of a decoded tree asks its arena to destroy it first.
void ComplexValue::ownArrays() {
  if (!heap_index_) {
    void* const p = std::malloc(255 * sizeof(unsigned int));
    if (!p) throw std::bad_alloc();
    unsigned int* const index = static_cast<unsigned int*>(p);
    unsigned present = 0;
    for (unsigned long long w : tags_) present += static_cast<unsigned>(__builtin_popcountll(w));
    if (present) std::memcpy(index, last_, present * sizeof(unsigned int));
    last_ = index;
    heap_index_ = true;
    if (in_arena_) arena_->addCleanup(this);
  }
}

void ComplexValue::reindex(unsigned char tag, unsigned long position) {
  if (tag == 255) return;
  unsigned const w = tag >> 6;
  unsigned long long const bit = 1ULL << (tag & 63);
  unsigned rank = static_cast<unsigned>(__builtin_popcountll(tags_[w] & (bit - 1)));
  for (unsigned i = 0; i < w; ++i) rank += static_cast<unsigned>(__builtin_popcountll(tags_[i]));
  if (!(tags_[w] & bit)) {
    unsigned present = 0;
    for (unsigned long long x : tags_) present += static_cast<unsigned>(__builtin_popcountll(x));
    std::memmove(last_ + rank + 1, last_ + rank, (present - rank) * sizeof(unsigned int));
    tags_[w] |= bit;
  }
  last_[rank] = static_cast<unsigned int>(position);
}

void ComplexValue::add(unsigned char tag, ValueBase* value) {
  if (!value) return;
  try {
    ownArrays();
    if (items_.size_ == items_.capacity_ || !items_.capacity_) {
      unsigned long const cap = items_.size_ < 4 ? 8 : 2 * items_.size_;
      if (items_.size_ >= 0xFFFFFFFFul) throw std::length_error("nbr record of 2^32 items");
      void* const p = std::malloc(cap * sizeof(Item));
      if (!p) throw std::bad_alloc();
      if (items_.size_) std::memcpy(p, items_.data_, items_.size_ * sizeof(Item));
      if (items_.capacity_) std::free(items_.data_);
      items_.data_ = static_cast<Item*>(p);
      items_.capacity_ = cap;
    }
  } catch (...) {
    ZEK_DELETE_AT(kAdd, value);
    throw;
  }
  // Values decoded into the arena come first and stay the arena's; the ones
  // added here (from owned_from_ on) are owned.
  items_.data_[items_.size_] = Item{tag, value};
  reindex(tag, items_.size_);
  ++items_.size_;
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
