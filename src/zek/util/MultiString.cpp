// MultiString: a text and its parts.
#include <cstring>
#include <ostream>

#include "zek/log/dumper.h"
#include "zek/util/multi_string.h"

namespace zek {

// Keeps a joined text and its list of parts in step around one separator. Setting the text splits
// it into list_, while setting the list or the separator joins list_ back into full_; add extends
// both sides directly.
MultiString::MultiString(istr const& full, istr const& sep) : full_(full), sep_(sep) { split(); }

MultiString::MultiString(List const& parts, istr const& sep) : list_(parts), sep_(sep) { merge(); }

MultiString& MultiString::full(istr const& full) {
  full_ = String(full);
  split();
  return *this;
}

// The existing parts are kept and rejoined; the old text is not split again by the new separator.
MultiString& MultiString::separator(istr const& sep) {
  sep_ = String(sep);
  merge();
  return *this;
}

MultiString& MultiString::list(List const& parts) {
  list_ = parts;
  merge();
  return *this;
}

// The addition stays one part even if it contains the separator; only a later split would divide
// it.
MultiString& MultiString::add(istr const& s) {
  if (!list_.empty()) full_ += sep_;
  full_ += s;
  list_.push_back(String(s));
  return *this;
}

MultiString& MultiString::clear() {
  full_.clear();
  list_.clear();
  return *this;
}

void MultiString::merge() {
  String joined;
  bool first = true;
  for (String const& part : list_) {
    if (!first) joined += sep_;
    joined += part;
    first = false;
  }
  full_.swap(joined);
}

void MultiString::split() {
  list_.clear();
  // An empty text has no parts, rather than one empty part.
  if (full_.empty()) return;
  std::size_t const n = full_.size();
  if (sep_.empty()) {
    for (std::size_t i = 0; i < n; ++i) list_.push_back(String(istr(full_.data() + i, 1)));
    return;
  }
  std::size_t const k = sep_.size();
  std::size_t cut = 0;
  std::size_t i = 0;
  while (i + k <= n) {
    if (std::memcmp(full_.data() + i, sep_.data(), k) == 0) {
      list_.push_back(String(istr(full_.data() + cut, i - cut)));
      i += k;
      cut = i;
    } else {
      ++i;
    }
  }
  // The tail is pushed even when empty, so "a,,b," split at "," gives "a", "", "b" and "".
  list_.push_back(String(istr(full_.data() + cut, n - cut)));
}

dumper& MultiString::dump(dumper& d) const {
  DumpBlock b(d, "zek::MultiString");
  d.field("full_", full_).field("list_", list_).field("sep_", sep_);
  return d;
}

std::ostream& MultiString::dump(std::ostream& os) const { return dumpTo(os, *this, true); }

}  // namespace zek
