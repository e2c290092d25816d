// nbr::InputStream: the holder of a decoded tree.
#include "zek/nbr/input_stream.h"

#include "zek/log/dumper.h"
#include "zek/mlc/tracked.h"
#include "zek/nbr/parser.h"

namespace zek {
namespace nbr {

// Decodes bytes through parser::from() and owns the resulting tree until release(), a new init()
// or destruction. A null value_ means that nothing was decoded.
InputStream::InputStream(istr bytes) : value_(nullptr), owned_(false) { init(bytes); }

InputStream::~InputStream() { release(); }

void InputStream::release() {
  if (owned_) ZEK_DELETE_AT("zek::nbr::InputStream::~InputStream", value_);
  value_ = nullptr;
  owned_ = false;
}

void InputStream::init(istr bytes) {
  // The old tree goes first, so if the parser throws, the stream is left empty instead of pointing
  // at a deleted value.
  release();
  value_ = parser::from(bytes);
  owned_ = value_ != nullptr;
}

void InputStream::swap(InputStream& o) {
  ValueBase* const v = value_;
  value_ = o.value_;
  o.value_ = v;
  // Ownership must travel with its pointer, or release() would act on the wrong tree.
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
