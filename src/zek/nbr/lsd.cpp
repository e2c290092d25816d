// The nbr values: SimpleValue's readers, ComplexValue and their dumps.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "../util/binary_item.h"
#include "wire.h"
#include "zek/log/dumper.h"
#include "zek/log/hex.h"
#include "zek/mlc/tracked.h"
#include "zek/nbr/value.h"
#include "zek/string/codepage.h"

namespace zek {
namespace nbr {

// --- SimpleValue ------------------------------------------------------------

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

// Text goes to the dumper as the stored bytes; anything else is shown in hex, so binary data
// cannot garble the log.
dumper& SimpleValue::dump(dumper& d) const {
  if (text_) return d << data_;
  return d << hexdata(data_);
}

void ValueDelete::operator()(ValueBase* v) const {
  ZEK_DELETE_AT("zek::nbr::ValueDelete::operator()", v);
}

// --- ComplexValue -----------------------------------------------------------

namespace {
char const kDestroy[] = "zek::nbr::ComplexValue::~ComplexValue";
char const kAdd[] = "zek::nbr::ComplexValue::add";
}  // namespace

// Items below owned_from_ belong to the arena and are left alone: with 3 decoded items and 1
// added, only position 3 is deleted. A zero capacity_ means the item array is not on the heap. The
// arena goes last, since the array and index may lie in it, and only a root outside the arena
// releases it.
ComplexValue::~ComplexValue() {
  for (unsigned long i = owned_from_; i < items_.size_; ++i)
    ZEK_DELETE_AT(kDestroy, items_.data_[i].value);
  if (items_.capacity_) std::free(items_.data_);
  if (heap_index_) std::free(index_);
  if (arena_ && !in_arena_) detail::Arena::release(arena_);
}

// Moves the index to the heap (unsigned ints and the bitmap), so that
// add() can set any position; a value of a decoded tree asks its arena to
// destroy it first.
void ComplexValue::ownArrays() {
  // Besides saving work, this return keeps the arena cleanup registered at most once per value.
  if (heap_index_) return;
  void* const p = std::malloc(kWideIndexBytes + kBitmapBytes);
  if (!p) throw std::bad_alloc();
  unsigned int* const index = static_cast<unsigned int*>(p);
  unsigned char* const bits = static_cast<unsigned char*>(p) + kWideIndexBytes;
  for (unsigned t = 0; t < 255; ++t) {
    if (!index_)
      index[t] = 0xFFFFFFFFu;
    else if (wide_)
      index[t] = static_cast<unsigned int const*>(index_)[t];
    else {
      // 0xFF marks an absent tag in the byte index. It must widen to all ones, or the tag would
      // appear to sit at position 255.
      unsigned char const i = static_cast<unsigned char const*>(index_)[t];
      index[t] = i == 0xFF ? 0xFFFFFFFFu : i;
    }
  }
  index[255] = 0xFFFFFFFFu;
  if (index_)
    std::memcpy(bits,
                static_cast<unsigned char const*>(index_) + (wide_ ? kWideIndexBytes : kIndexBytes),
                kBitmapBytes);
  else
    std::memset(bits, 0, kBitmapBytes);
  index_ = index;
  wide_ = true;
  heap_index_ = true;
  if (in_arena_) arena_->addCleanup(this);
}

// Takes ownership of value even on failure: if memory runs out or the record is full, value is
// deleted before the exception goes on. A null is ignored. For a repeated tag both items stay in
// items_, but the index points to the newest.
void ComplexValue::add(unsigned char tag, ValueBase* value) {
  if (!value) return;
  try {
    ownArrays();
    // The index holds 32-bit positions and all ones means absent, so the highest position allowed
    // is 0xFFFFFFFE.
    if (items_.size_ >= 0xFFFFFFFFul) throw std::length_error("nbr record of 2^32 items");
    // Zero capacity with items present means a decoded array in the arena: it is copied to the
    // heap and not freed. 3 such items move to room for 8, 10 move to room for 20.
    if (items_.size_ == items_.capacity_ || !items_.capacity_) {
      unsigned long const cap = items_.size_ < 4 ? 8 : 2 * items_.size_;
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
  if (tag != 255) {
    static_cast<unsigned int*>(index_)[tag] = static_cast<unsigned int>(items_.size_);
    unsigned char* const bits = static_cast<unsigned char*>(index_) + kWideIndexBytes;
    unsigned char const bit = static_cast<unsigned char>(1u << (tag & 7));
    // The bit tells whether the tag's newest item is a SimpleValue. Tag 10 uses byte 1, mask 4.
    if (dynamic_cast<SimpleValue*>(value))
      bits[tag >> 3] |= bit;
    else
      bits[tag >> 3] &= static_cast<unsigned char>(~bit);
  }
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
