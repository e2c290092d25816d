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
//   if (rec) if (auto* v = dynamic_cast<zek::nbr::SimpleValue const*>(rec->get(2)))
//     v->read(port);                                 // unsigned short 300
//
// Ownership: a SimpleValue is a view into the decoded bytes (it owns
// nothing); a ComplexValue owns the values of its items and deletes them
// (announcing each release to the leak checker).  Values are not copyable:
// each has a single owner.  No locks: one thread uses a tree at a time.
//
// The code of these classes lives in src/zek/nbr/lsd.cpp.
#ifndef ZEK_NBR_VALUE_H
#define ZEK_NBR_VALUE_H

#include <list>
#include <map>
#include <memory>

#include "zek/base/bytes.h"
#include "zek/base/scalar.h"
#include "zek/base/time.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

namespace nbr {

class ValueBase {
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
class SimpleValue : public ValueBase {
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

  SimpleValue const& read(unsigned char& v) const;
  SimpleValue const& read(Byte& v) const;
  SimpleValue const& read(bool& v) const;
  SimpleValue const& read(Bit& v) const;
  SimpleValue const& read(char& v) const;
  SimpleValue const& read(Char& v) const;
  SimpleValue const& read(short& v) const;
  SimpleValue const& read(Short& v) const;
  SimpleValue const& read(unsigned short& v) const;
  SimpleValue const& read(Ushort& v) const;
  SimpleValue const& read(long& v) const;
  SimpleValue const& read(Long& v) const;
  SimpleValue const& read(unsigned long& v) const;
  SimpleValue const& read(Ulong& v) const;
  SimpleValue const& read(long long& v) const;
  SimpleValue const& read(Longlong& v) const;
  SimpleValue const& read(unsigned long long& v) const;
  SimpleValue const& read(Ulonglong& v) const;
  SimpleValue const& read(float& v) const;
  SimpleValue const& read(Float& v) const;
  SimpleValue const& read(double& v) const;
  SimpleValue const& read(Double& v) const;
  SimpleValue const& read(Time& v) const;
  SimpleValue const& read(String& v) const;
  SimpleValue const& read(wstring& v) const;
  SimpleValue const& read(Bytes& v) const;

 private:
  long long readInt(unsigned long width) const;
  unsigned long long readUint(unsigned long width) const;

  istr data_;
  bool text_;
};

// Items in wire order, and an index from tag to the last value of that tag
// (tag 255 is never indexed).
class ComplexValue : public ValueBase {
 public:
  struct Item {
    unsigned char tag;
    ValueBase* value;  // owned by the ComplexValue
  };
  typedef std::list<Item> Items;
  typedef Items::const_iterator const_iterator;

  ComplexValue() {}
  ComplexValue(ComplexValue const&) = delete;
  ComplexValue& operator=(ComplexValue const&) = delete;
  // Deletes every item's value (each release announced to the leak checker).
  ~ComplexValue() override;

  bool simple() const override { return false; }
  // A nested block with an empty name; one line "[tag] value" per item.
  dumper& dump(dumper& d) const override;

  // Appends the item and takes ownership of value (a null value is not
  // added).  Tags below 255 are indexed: the last item of a tag is found.
  void add(unsigned char tag, ValueBase* value);
  // The indexed value of tag, or null.
  ValueBase const* get(unsigned char tag) const;

  Items const& data() const { return items_; }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

 private:
  Items items_;
  std::map<unsigned char, ValueBase*> index_;
};

// Deletes a value tree made by the parser (or by tracked creation),
// announcing the release to the leak checker.  ValuePtr owns one:
//   zek::nbr::ValuePtr v(zek::nbr::parser::from(bytes));
struct ValueDelete {
  void operator()(ValueBase* v) const;
};
typedef std::unique_ptr<ValueBase, ValueDelete> ValuePtr;

}  // namespace nbr
}  // namespace zek

#endif  // ZEK_NBR_VALUE_H
