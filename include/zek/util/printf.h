// zek/util/printf.h - Printf, a formatter that replaces placeholders in
// order.
//
// The format is cut once into literal runs and placeholders; a placeholder
// starts at the flag character and ends at the closing (right) character
// inclusive ("%1$" with flag '%' and right '$').  replaceNext(v) emits the
// literal runs up to the next placeholder and v in its place; str() gives
// the text so far followed by the rest of the format as written.  The left
// and escape characters are kept (and dumped) but play no part.
//
//   Printf p("a %1$ b %2$", '%', '{', '$', '\\');
//   p.replaceNext("x").replaceNext("y").str();   // "a x b y"
//
// The produced text is mutable state: replaceNext and str are const but a
// Printf is used by one thread at a time.
#ifndef ZEK_UTIL_PRINTF_H
#define ZEK_UTIL_PRINTF_H

#include <iosfwd>
#include <utility>
#include <vector>

#include "zek/base/export.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

class ZEK_API Printf {
 public:
  // A null format is the empty format.
  explicit Printf(char const* format, char flag = '%', char left = '{', char right = '$',
                  char escape = '\\');
  Printf(Printf const&) = default;
  Printf& operator=(Printf const&) = default;
  ~Printf() = default;

  // Emits the literal runs before the next placeholder, then value in its
  // place; with no placeholder left, value is appended at the end.
  Printf const& replaceNext(istr const& value) const;
  // The text so far, then every tag not yet emitted as written.
  String const& str() const;
  // Starts over: nothing emitted.
  void reset();

  String const& format() const { return format_; }

  // Block "zek::Printf" (tags_ as the "zek::vector" of the tag texts).
  dumper& dump(dumper& d) const;
  std::ostream& dump(std::ostream& os) const;

 private:
  typedef std::pair<std::size_t, std::size_t> Tag;  // [begin, end) in format_

  void cut();
  bool isPlaceholder(Tag const& t) const { return t.second > t.first && format_[t.first] == flag_; }
  void appendTag(String& out, Tag const& t) const {
    out.append(format_, t.first, t.second - t.first);
  }

  String format_;
  std::vector<Tag> tags_;
  char flag_;
  char left_;
  char right_;
  char escape_;
  mutable unsigned curr_;
  mutable String tempbuf_;
  mutable String result_;
};

}  // namespace zek

#endif  // ZEK_UTIL_PRINTF_H
