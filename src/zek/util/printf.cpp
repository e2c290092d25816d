// Printf: placeholders replaced in order.
#include "zek/util/printf.h"

#include <ostream>

#include "zek/log/dumper.h"

namespace zek {

Printf::Printf(char const* format, char flag, char left, char right, char escape)
    : format_(format), flag_(flag), left_(left), right_(right), escape_(escape), curr_(0) {
  cut();
}

void Printf::cut() {
  std::size_t const n = format_.size();
  std::size_t cut = 0;
  std::size_t i = 0;
  while (i < n) {
    if (format_[i] != flag_) {
      ++i;
      continue;
    }
    if (i > cut) tags_.emplace_back(cut, i);
    std::size_t const close = format_.find(right_, i + 1);
    if (close == std::string::npos) {
      // A placeholder without its closing character: the rest of the text.
      tags_.emplace_back(i, n);
      cut = n;
      break;
    }
    // With flag '%' and right '}', "a%{x}b" gives the ranges 0-1, 1-5 and 5-6; the closing
    // character belongs to the placeholder.
    tags_.emplace_back(i, close + 1);
    cut = close + 1;
    i = close + 1;
  }
  if (cut < n) tags_.emplace_back(cut, n);
}

Printf const& Printf::replaceNext(istr const& value) const {
  std::size_t const count = tags_.size();
  while (curr_ < count && !isPlaceholder(tags_[curr_])) appendTag(tempbuf_, tags_[curr_++]);
  // When no placeholder is left, curr_ is at the end and the value is simply appended after the
  // text.
  tempbuf_ += value;
  if (curr_ < count) ++curr_;  // the placeholder value stands for
  return *this;
}

String const& Printf::str() const {
  // Works on a copy, so replaceNext can go on afterwards. The returned reference is to result_,
  // which the next call changes.
  String r(tempbuf_);
  for (std::size_t i = curr_; i < tags_.size(); ++i) appendTag(r, tags_[i]);
  result_.swap(r);
  return result_;
}

void Printf::reset() {
  curr_ = 0;
  tempbuf_.clear();
}

dumper& Printf::dump(dumper& d) const {
  std::vector<String> texts;
  texts.reserve(tags_.size());
  for (Tag const& t : tags_) texts.push_back(String(format_.substr(t.first, t.second - t.first)));
  DumpBlock b(d, "zek::Printf");
  d.field("format_", format_)
      .field("tags_", texts)
      .field("curr_", curr_)
      .field("tempbuf_", tempbuf_)
      .field("result_", result_)
      .field("flag_", flag_)
      .field("left_", left_)
      .field("right_", right_)
      .field("escape_", escape_);
  return d;
}

std::ostream& Printf::dump(std::ostream& os) const { return dumpTo(os, *this, true); }

}  // namespace zek
