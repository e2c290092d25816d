// zek/util/multi_string.h - MultiString, a text held both whole and as the
// list of its parts between separators.
//
// Whichever side was set last decides the other: setting the whole text
// splits it at the separator, setting the parts (or a new separator) joins
// them.  An empty separator splits the text into single characters.  The
// separator is matched bytewise.  A value type; not thread-safe.
//
// Code: src/zek/util/MultiString.cpp.
#ifndef ZEK_UTIL_MULTI_STRING_H
#define ZEK_UTIL_MULTI_STRING_H

#include <iosfwd>
#include <list>

#include "zek/base/export.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class dumper;

class ZEK_API MultiString {
 public:
  typedef std::list<String> List;

  MultiString() {}
  // full_ = full, sep_ = sep, then split().
  MultiString(istr const& full, istr const& sep);
  // list_ = parts, sep_ = sep, then merge().
  MultiString(List const& parts, istr const& sep);
  MultiString(MultiString const&) = default;
  MultiString& operator=(MultiString const&) = default;
  ~MultiString() = default;

  // The whole text, then split().
  MultiString& set(istr const& full) { return this->full(full); }
  MultiString& full(istr const& full);
  istr full() const { return istr(full_); }

  // A new separator; the parts are kept and the whole is rebuilt.
  MultiString& separator(istr const& sep);
  istr separator() const { return istr(sep_); }

  // New parts, then merge().
  MultiString& list(List const& parts);
  List const& list() const { return list_; }

  // Appends one part (and the separator before it unless it is the first).
  MultiString& add(istr const& s);
  // Empties the whole and the parts; the separator is kept.
  MultiString& clear();

  // full_ = the parts joined with the separator.
  void merge();
  // list_ = full_ cut at every separator (see the header comment).
  void split();

  // Block "zek::MultiString" with full_, list_ and sep_.
  dumper& dump(dumper& d) const;
  // The compact dump on a plain stream.
  std::ostream& dump(std::ostream& os) const;

 private:
  String full_;
  List list_;
  String sep_;
};

}  // namespace zek

#endif  // ZEK_UTIL_MULTI_STRING_H
