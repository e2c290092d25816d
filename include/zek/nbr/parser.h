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
// Limits (off unless given): from(bytes, limits) and a Decoder made with
// limits refuse, with nbr::DecodeException and before anything is kept,
// bytes longer than Limits::maxBytes and trees of more than
// Limits::maxValues values (every decoded simple and complex value counts,
// the root too).  What a value costs in memory is in docs/formats.md; the
// value count bounds a tree's memory, the byte count the time to scan it.
//
// Decoder: the tree decoder for a caller that decodes one record after
// another.  It keeps the memory of the previous tree and decodes the next
// one into it (the way a protobuf message is reused):
//
//   zek::nbr::Decoder dec;                       // kept across records
//   for (...) {
//     zek::nbr::ValueBase* v = dec.decode(bytes);   // the previous tree is gone
//     ...                                            // v lives until the next decode
//   }
//
// The tree answered by decode() belongs to the decoder; it stays valid until
// the next decode(), clear() or the decoder's end, and must not be deleted.
// A refused input (an exception) leaves no tree and the decoder ready for
// the next decode.
//
// A parser is a read cursor over bytes it does not own; one thread at a time
// (the same for a Decoder).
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

  // Bounds on what one decode takes; 0 is no bound.
  struct Limits {
    unsigned long maxBytes = 0;   // the length of the bytes handed in
    unsigned long maxValues = 0;  // decoded values (simple and complex)
  };

  explicit parser(istr bytes)
      : data_(bytes.data()), size_(bytes.data() ? bytes.size() : 0), cursor_(0) {}

  // Decodes one value from the start of the bytes; the caller owns it.
  static ValueBase* from(istr bytes);
  // The same within the limits (DecodeException past them).
  static ValueBase* from(istr bytes, Limits const& limits);

  // Decodes the value at the cursor (simple or complex), or null.
  ValueBase* parseValue() { return parseValue(0); }
  // Decodes the simple value at the cursor, or null.
  ValueBase* readSimple();

  bool eof() const { return cursor_ >= size_; }
  unsigned long cursor() const { return cursor_; }

 private:
  friend class Decoder;
  struct Build;
  ValueBase* parseValue(unsigned int depth);
  // Decodes the value at the cursor.  With arena null, a complex value is
  // a tracked root owning a new arena and a simple value a tracked heap
  // object; else everything, the root too, goes into arena.
  ValueBase* decode(Limits const* limits, detail::Arena* arena);
  void fill(Build& b, ComplexValue* v, unsigned int depth);
  void widen(Build& b, unsigned char*& index8, unsigned int*& index32, unsigned char*& bits,
             unsigned long mark, unsigned long count);
  void finish(Build& b, ComplexValue* v, unsigned long mark, void* index, bool wide);
  bool match(unsigned char a, unsigned char b, unsigned char c) const;

  char const* data_;
  unsigned long size_;
  unsigned long cursor_;
};

class ZEK_API Decoder {
 public:
  Decoder() {}
  explicit Decoder(parser::Limits const& limits) : limits_(limits) {}
  Decoder(Decoder const&) = delete;
  Decoder& operator=(Decoder const&) = delete;
  // Frees the tree and the memory kept for the next one.
  ~Decoder();

  // Ends the previous tree, then decodes the value at the start of the bytes
  // (later bytes are ignored) into the kept memory; the value or null, as
  // parser::from.  The bytes must outlive the tree.  Refused input throws
  // nbr::DecodeException as parser::from does; the decoder then holds no
  // tree and stays usable.
  ValueBase* decode(istr bytes);
  // The tree of the last decode (null when there is none).
  ValueBase* get() const { return value_; }
  // Ends the tree; the memory stays for the next decode.
  void clear();

  parser::Limits const& limits() const { return limits_; }
  void setLimits(parser::Limits const& limits) { limits_ = limits; }

 private:
  detail::Arena* arena_ = nullptr;
  ValueBase* value_ = nullptr;
  parser::Limits limits_;
};

}  // namespace nbr
}  // namespace zek

#endif  // ZEK_NBR_PARSER_H
