// zek/nbr/value.h - the value tree of the nbr record encoding.
//
// An nbr value is either simple (one item of the binary item format, see
// zek/util/binary_stream.h, whose head byte says in its high nibble whether
// the bytes are text) or complex (a bracketed list of items, each a one-byte
// tag and a nested value).  The parser (zek/nbr/parser.h) makes the tree;
// applications read it:
//
//   zek::nbr::InputStream in(bytes);                 // bytes outlive the tree
//   auto* rec = dynamic_cast<zek::nbr::ComplexValue const*>(in.get());
//   if (rec) if (zek::nbr::SimpleValue* v = rec->getSimple(2))
//     v->read(port);                                 // unsigned short 300
//
// Ownership: a SimpleValue is a view into the decoded bytes (it owns
// nothing); a ComplexValue owns the values of its items.  A tree made by
// the parser keeps everything below its root in one arena that the root
// frees in one step (only the root is a tracked heap object); values added
// with add() are heap objects, deleted with their record (each release
// announced to the leak checker).  A tree decoded by a kept nbr::Decoder
// (zek/nbr/parser.h) lives in the decoder's memory, its root too, until
// the decoder's next decode.  Values are not copyable: each has a
// single owner.  No locks: one thread uses a tree at a time.  For reading
// without a tree see zek/nbr/reader.h.
//
// The code of these classes lives in src/zek/nbr/lsd.cpp.
#ifndef ZEK_NBR_VALUE_H
#define ZEK_NBR_VALUE_H

#include <cstring>
#include <iterator>
#include <list>
#include <memory>

#include "zek/base/bytes.h"
#include "zek/base/export.h"
#include "zek/base/scalar.h"
#include "zek/base/time.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

namespace nbr {

namespace detail {
class Arena;
}  // namespace detail

class ZEK_API ValueBase {
 public:
  virtual ~ValueBase() {}
  // True for a SimpleValue, false for a ComplexValue.
  virtual bool simple() const = 0;
  virtual dumper& dump(dumper& d) const = 0;

 protected:
  ValueBase() {}
  ValueBase(ValueBase const&) = default;
  ValueBase& operator=(ValueBase const&) = default;
};

// The data bytes of one simple value and its text flag.  The readers decode
// the bytes whatever the flag says: numbers take the first min(size, width)
// bytes as a little-endian number (width 1 for bool, char, unsigned char,
// Bit, Char, Byte; 2, 4, 8 by type); bool and Bit are true when that number
// is not 0; float and double reinterpret 4 and 8 bytes; Time takes 8 bytes
// of signed microseconds; String converts UTF-8 to the narrow code page,
// wstring UTF-8 to UTF-16; Bytes copies.  Empty data reads as zero.
class ZEK_API SimpleValue : public ValueBase {
 public:
  explicit SimpleValue(bool text = false) : data_(), text_(text) {}
  SimpleValue(istr data, bool text) : data_(data), text_(text) {}
  SimpleValue(SimpleValue const&) = default;
  SimpleValue& operator=(SimpleValue const&) = default;

  bool simple() const override { return true; }
  // Text values dump as quoted text, others as a hex dump of the bytes.
  dumper& dump(dumper& d) const override;

  istr data() const { return data_; }
  bool text() const { return text_; }

  SimpleValue const& read(unsigned char& v) const {
    v = static_cast<unsigned char>(readUint(1));
    return *this;
  }
  SimpleValue const& read(Byte& v) const { return read(v.value()); }
  SimpleValue const& read(bool& v) const {
    v = readUint(1) != 0;
    return *this;
  }
  SimpleValue const& read(Bit& v) const { return read(v.value()); }
  SimpleValue const& read(char& v) const {
    v = static_cast<char>(static_cast<signed char>(static_cast<unsigned char>(readUint(1))));
    return *this;
  }
  SimpleValue const& read(Char& v) const { return read(v.value()); }
  SimpleValue const& read(short& v) const {
    v = static_cast<short>(static_cast<unsigned short>(readUint(2)));
    return *this;
  }
  SimpleValue const& read(Short& v) const {
    v.value() = static_cast<short>(static_cast<unsigned short>(readUint(2)));
    return *this;
  }
  SimpleValue const& read(unsigned short& v) const {
    v = static_cast<unsigned short>(readUint(2));
    return *this;
  }
  SimpleValue const& read(Ushort& v) const {
    v.value() = static_cast<unsigned short>(readUint(2));
    return *this;
  }
  SimpleValue const& read(long& v) const {
    v = static_cast<int>(static_cast<unsigned int>(readUint(4)));
    return *this;
  }
  SimpleValue const& read(Long& v) const {
    v.value() = static_cast<int>(static_cast<unsigned int>(readUint(4)));
    return *this;
  }
  SimpleValue const& read(unsigned long& v) const {
    v = static_cast<unsigned int>(readUint(4));
    return *this;
  }
  SimpleValue const& read(Ulong& v) const {
    v.value() = static_cast<unsigned int>(readUint(4));
    return *this;
  }
  SimpleValue const& read(long long& v) const {
    v = readInt(8);
    return *this;
  }
  SimpleValue const& read(Longlong& v) const {
    v.value() = readInt(8);
    return *this;
  }
  SimpleValue const& read(unsigned long long& v) const {
    v = readUint(8);
    return *this;
  }
  SimpleValue const& read(Ulonglong& v) const {
    v.value() = readUint(8);
    return *this;
  }
  SimpleValue const& read(float& v) const {
    unsigned int const u = static_cast<unsigned int>(readUint(4));
    std::memcpy(&v, &u, sizeof v);
    return *this;
  }
  SimpleValue const& read(Float& v) const { return read(v.value()); }
  SimpleValue const& read(double& v) const {
    unsigned long long const u = readUint(8);
    std::memcpy(&v, &u, sizeof v);
    return *this;
  }
  SimpleValue const& read(Double& v) const { return read(v.value()); }
  SimpleValue const& read(Time& v) const {
    v = Time(readInt(8));
    return *this;
  }
  SimpleValue const& read(String& v) const;
  SimpleValue const& read(wstring& v) const;
  SimpleValue const& read(Bytes& v) const;

 private:
  // The first min(size, width) data bytes as a little-endian number: at
  // most two loads, overlapping where the count is not a power of two
  // (bytes read twice are OR-ed with themselves).  Nothing outside the view
  // is read.
  __attribute__((always_inline)) unsigned long long readUint(unsigned long width) const {
    unsigned long const n = data_.size() < width ? data_.size() : width;
    unsigned char const* const p = reinterpret_cast<unsigned char const*>(data_.data());
    if (n >= 4) {
      unsigned int lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      return lo | (static_cast<unsigned long long>(hi) << (8 * (n - 4)));
    }
    if (n >= 2) {
      unsigned short lo, hi;
      std::memcpy(&lo, p, 2);
      std::memcpy(&hi, p + n - 2, 2);
      return lo | (static_cast<unsigned long long>(hi) << (8 * (n - 2)));
    }
    return n ? p[0] : 0;
  }
  long long readInt(unsigned long width) const { return static_cast<long long>(readUint(width)); }

  istr data_;
  bool text_;
};

// Items in wire order, and an index from tag to the last value of that tag
// (tag 255 is never indexed).
//
// Storage: the items are one contiguous array and the index a table of the
// position of each tag's last item, so get() is one look-up and the index
// costs no allocation per item.  A tree decoded
// by the parser holds its nested values, item arrays and indexes in one
// arena owned by the root, released in one step with the root; add() on a
// value of such a tree moves that value's arrays to the heap (the values
// added are owned as usual).  A ComplexValue made by a caller keeps its
// arrays on the heap, growing them by doubling.
class ZEK_API ComplexValue : public ValueBase {
 public:
  struct Item {
    unsigned char tag;
    ValueBase* value;  // owned by the ComplexValue
  };
  // The item list: a read-only range in wire order (random-access
  // iterators).  It converts to a std::list<Item> copy for callers that
  // keep one.
  class ZEK_API Items {
   public:
    typedef Item value_type;
    typedef Item const& reference;
    typedef Item const& const_reference;
    typedef Item const* const_iterator;
    typedef const_iterator iterator;
    typedef std::reverse_iterator<const_iterator> const_reverse_iterator;
    typedef const_reverse_iterator reverse_iterator;
    typedef unsigned long size_type;

    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    size_type size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Item const& front() const { return data_[0]; }
    Item const& back() const { return data_[size_ - 1]; }
    Item const& operator[](size_type i) const { return data_[i]; }
    operator std::list<Item>() const { return std::list<Item>(begin(), end()); }

   private:
    friend class ComplexValue;
    friend class parser;
    Items() {}
    Items(Items const&) = delete;
    Items& operator=(Items const&) = delete;

    Item* data_ = nullptr;
    unsigned long size_ = 0;
    unsigned long capacity_ = 0;  // 0: the array is not on the heap
  };
  typedef Items::const_iterator const_iterator;

  ComplexValue() {}
  ComplexValue(ComplexValue const&) = delete;
  ComplexValue& operator=(ComplexValue const&) = delete;
  // Deletes every item's value it owns (each release announced to the leak
  // checker); the root of a decoded tree releases the tree's arena.
  ~ComplexValue() override;

  bool simple() const override { return false; }
  // A nested block with an empty name; one line "[tag] value" per item.
  dumper& dump(dumper& d) const override;

  // Appends the item and takes ownership of value (a null value is not
  // added).  Tags below 255 are indexed: the last item of a tag is found.
  void add(unsigned char tag, ValueBase* value);
  // The indexed value of tag, or null.  The value belongs to this tree;
  // the pointer is not const so that callers that keep or change the
  // values (add() on a nested record) can, as they always could.
  ValueBase* get(unsigned char tag) const {
    if (tag == 255 || !index_) return nullptr;
    if (!wide_) {
      unsigned char const i = static_cast<unsigned char const*>(index_)[tag];
      return i == 0xFF ? nullptr : items_.data_[i].value;
    }
    unsigned int const i = static_cast<unsigned int const*>(index_)[tag];
    return i == 0xFFFFFFFFu ? nullptr : items_.data_[i].value;
  }

  // The indexed value of tag when it is a SimpleValue, else null (no item
  // of that tag, or its last item is not a simple value): get() and the
  // type test in one look-up, without a virtual call.
  __attribute__((always_inline)) SimpleValue* getSimple(unsigned char tag) const {
    if (tag == 255 || !index_) return nullptr;
    unsigned char const* const bytes = static_cast<unsigned char const*>(index_);
    unsigned long i;
    unsigned char const* bits;
    if (!wide_) {
      i = bytes[tag];
      if (i == 0xFF) return nullptr;
      bits = bytes + kIndexBytes;
    } else {
      i = static_cast<unsigned int const*>(index_)[tag];
      if (i == 0xFFFFFFFFu) return nullptr;
      bits = bytes + kWideIndexBytes;
    }
    if (!((bits[tag >> 3] >> (tag & 7)) & 1)) return nullptr;
    return static_cast<SimpleValue*>(items_.data_[i].value);
  }

  Items const& data() const { return items_; }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

 private:
  friend class parser;
  void ownArrays();

  // The index is followed by a bitmap of 256 bits, one per tag: set when
  // the indexed value of the tag is a SimpleValue.
  static constexpr unsigned long kIndexBytes = 256;
  static constexpr unsigned long kWideIndexBytes = 256 * sizeof(unsigned int);
  static constexpr unsigned long kBitmapBytes = 32;

  Items items_;
  // Per tag below 255, the position of its last item: bytes while the
  // record has at most 255 items (0xFF: absent), else unsigned ints
  // (0xFFFFFFFF: absent), each array followed by the simple-value bitmap;
  // null while there is no item.
  void* index_ = nullptr;
  unsigned long owned_from_ = 0;    // items from here on own their values on the heap
  detail::Arena* arena_ = nullptr;  // the arena this value lives in / owns
  bool wide_ = false;               // index_ holds unsigned ints
  bool in_arena_ = false;           // the value itself lives in arena_
  bool heap_index_ = false;         // index_ is a heap array of 255 unsigned ints
};

// Deletes a value tree made by the parser (or by tracked creation),
// announcing the release to the leak checker.  ValuePtr owns one:
//   zek::nbr::ValuePtr v(zek::nbr::parser::from(bytes));
struct ZEK_API ValueDelete {
  void operator()(ValueBase* v) const;
};
typedef std::unique_ptr<ValueBase, ValueDelete> ValuePtr;

}  // namespace nbr
}  // namespace zek

#endif  // ZEK_NBR_VALUE_H
