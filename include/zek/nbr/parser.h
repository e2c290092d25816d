// zek/nbr/parser.h - nbr::parser, the nbr decoder.
//
//   zek::nbr::ValueBase* v = zek::nbr::parser::from(bytes);   // caller owns v
//
// from() decodes the one value at the start of the bytes (later bytes are
// ignored) and answers it, or null when there is none.  Decoded simple values
// point into the bytes, which must outlive the tree.  Input that cannot be
// decoded ends that value with no value (at most a trace entry on the "ZEK"
// logger); inside a complex value only that item is lost, a missing end
// marker is accepted and data cut short gives a shorter value.
//
// Two inputs are refused with nbr::DecodeException (nothing is leaked; the
// partly decoded tree is freed):
//   * a head byte whose los is above 4: "lengthOfSize > 4";
//   * complex values nested deeper than kMaxDepth levels (the bytes come
//     from peers; the limit keeps decoding off the end of the stack).
//
// Memory: a simple value at the top is one heap object; a complex value at
// the top is one heap object (the root) that owns an arena holding every
// nested value, item array and tag index of the tree, so decoding costs no
// allocation per item and deleting the root frees the tree in one step.
// Only the root is announced to the leak checker.  For reading a record
// without building any tree, see zek/nbr/reader.h.
//
// A parser is a read cursor over bytes it does not own; one thread at a time.
#ifndef ZEK_NBR_PARSER_H
#define ZEK_NBR_PARSER_H

#include "zek/base/export.h"
#include "zek/nbr/value.h"
#include "zek/string/istr.h"

namespace zek {
namespace nbr {

class ZEK_API parser {
 public:
  // Complex values may nest this many levels (the outermost is level 1).
  static constexpr unsigned int kMaxDepth = 512;

  explicit parser(istr bytes)
      : data_(bytes.data()), size_(bytes.data() ? bytes.size() : 0), cursor_(0) {}

  // Decodes one value from the start of the bytes; the caller owns it.
  static ValueBase* from(istr bytes);

  // Decodes the value at the cursor (simple or complex), or null.
  ValueBase* parseValue() { return parseValue(0); }
  // Decodes the simple value at the cursor, or null.
  ValueBase* readSimple();

  bool eof() const { return cursor_ >= size_; }
  unsigned long cursor() const { return cursor_; }

 private:
  struct Build;
  ValueBase* parseValue(unsigned int depth);
  void fill(Build& b, ComplexValue* v, unsigned int depth);
  void finish(Build& b, ComplexValue* v, unsigned long mark);
  bool match(unsigned char a, unsigned char b, unsigned char c) const;

  char const* data_;
  unsigned long size_;
  unsigned long cursor_;
};

}  // namespace nbr
}  // namespace zek

#endif  // ZEK_NBR_PARSER_H
