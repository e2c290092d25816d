// The dumper forms of the core types (scalars, time counters, the string
// buffers and views, source positions and call stacks).  The types are
// declared in the core, which the dumper is built on; their dumps are
// written with the dumper, so they sit here, above both.
#include <ostream>

#include "zek/base/scalar.h"
#include "zek/base/time_counter.h"
#include "zek/log/call_stack.h"
#include "zek/log/current.h"
#include "zek/log/dumper.h"
#include "zek/string/istr.h"
#include "zek/string/string_buffer.h"
#include "zek/string/string_ref.h"
#include "zek/string/string_slice.h"

namespace zek {

namespace detail {

dumper& scalarDump(dumper& d, long long v) { return d << v; }
dumper& scalarDump(dumper& d, unsigned long long v) { return d << v; }
dumper& scalarDump(dumper& d, float v) { return d << v; }
dumper& scalarDump(dumper& d, double v) { return d << v; }

}  // namespace detail

dumper& Bit::dump(dumper& d) const { return d << value_; }

dumper& TimeCounter::dump(dumper& d) const {
  DumpBlock b(d, "zek::TimeCounter");
  if (count_ != 0) {
    d.field("num", count_);
    d.field("tps", tps());
    d.field("cost", total_.toDuration());
  }
  return d;
}

std::ostream& TimeCounter::dump(std::ostream& os) const { return dumpTo(os, *this, true); }

dumper& StringBuffer::dump(dumper& d) const {
  DumpBlock b(d, "zek::StringBuffer");
  d.field("data()", istr(c_str(), psize_));
  d.field("max_size()", max_size_);
  d.field("psize()", psize_);
  d.field("gsize()", gsize_);
  d.field("internal_", internal_);
  return d;
}

std::ostream& StringBuffer::dump(std::ostream& os) const { return dumpTo(os, *this, true); }

dumper& StringRef::dump(dumper& d) const {
  DumpBlock b(d, "zek::StringRef");
  d.field("buffer_", istr(c_str(), curSize_));
  d.field("curSize_", curSize_);
  d.field("maxSize_", maxSize_);
  return d;
}

std::ostream& StringRef::dump(std::ostream& os) const { return dumpTo(os, *this, true); }

dumper& StringSlice::dump(dumper& d) const {
  DumpBlock b(d, "zek::StringSlice");
  d.field("addr_", istr(c_str(), size_));
  d.field("size_", size_);
  d.field("cursor_", cursor_);
  return d;
}

std::ostream& StringSlice::dump(std::ostream& os) const { return dumpTo(os, *this, true); }

dumper& Current::dump(dumper& d) const {
  DumpBlock block(d, "zek::Current");
  d.field("_v.file()", file_);
  d.field("_v.line()", line_);
  d.field("_v.func()", func_);
  d.field("_v.prefix()", prefix_);
  return d;
}

dumper& operator<<(dumper& d, Current const& c) { return c.dump(d); }

dumper& CallStack::dump(dumper& d) const {
  DumpBlock block(d, "zek::CallStack");
  d.field("_v.container()", container_);
  d.field("_v.separator()", separator_);
  return d;
}

dumper& operator<<(dumper& d, CallStack const& s) { return s.dump(d); }

}  // namespace zek
