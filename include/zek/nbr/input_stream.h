// zek/nbr/input_stream.h - nbr::InputStream, the holder of a decoded tree.
//
// Made from bytes it decodes them (parser::from) and owns the result; the
// bytes are not copied and must outlive the tree.  Made from a value it only
// refers to it.  Not copyable (a tree has a single owner); swap() exchanges
// trees and ownership.  One thread at a time.
#ifndef ZEK_NBR_INPUT_STREAM_H
#define ZEK_NBR_INPUT_STREAM_H

#include "zek/base/export.h"
#include "zek/nbr/value.h"
#include "zek/string/istr.h"

namespace zek {

class dumper;

namespace nbr {

class ZEK_API InputStream {
 public:
  // Refers to v without owning it.
  explicit InputStream(ValueBase* v = nullptr) : value_(v), owned_(false) {}
  // Decodes the bytes and owns the tree (nbr::DecodeException as parser).
  explicit InputStream(istr bytes);
  InputStream(InputStream const&) = delete;
  InputStream& operator=(InputStream const&) = delete;
  // Destroys an owned tree.
  ~InputStream();

  // Destroys an owned tree, then decodes the bytes and owns the result.
  void init(istr bytes);
  void str(istr bytes) { init(bytes); }

  // The tree (null when there is none).  Not a pointer to const, so that
  // callers may keep it in a plain value pointer; the tree stays owned here.
  ValueBase* get() const { return value_; }
  void swap(InputStream& o);

  // A block "zek::nbr::InputStream" holding the value's dump.
  dumper& dump(dumper& d) const;

 private:
  void release();

  ValueBase* value_;
  bool owned_;
};

}  // namespace nbr
}  // namespace zek

#endif  // ZEK_NBR_INPUT_STREAM_H
