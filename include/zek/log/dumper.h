// zek/log/dumper.h - structured debug dumps.
//
// zek::dumper writes the state of an object as indented, labelled text.  Every
// dumpable class of the library has a member `dumper& dump(dumper&) const`
// (or a free `operator<<(dumper&, T const&)`) and follows one layout:
//
//   @zek::ConfigFile {
//       config_ = "p2p_config.pml"
//       mps = ...
//   }
//
// A block is opened with DumpBlock (prefix "@", the class name, " {"), each
// field is `indent()`, label, " = ", value, `endline()`, and the block closes
// with "}" at the block's own indentation.  In compact mode the same content
// is written on one line: "{1, {2, 3}}" - no labels, items separated by ", ".
//
//   dumper& Foo::dump(dumper& d) const {
//     DumpBlock b(d, "zek::Foo");
//     d.field("size_", size_).field("name_", name_);
//     return d;
//   }
//
// Display forms (operator<<) versus plain forms (write): strings are quoted
// with non-printable bytes in "\x{..}" groups and cut at 256 bytes, chars are
// quoted and named ('<LF>'), bool is "true"/"false".  Containers (vector with
// index labels, list, set, map, multimap, array_ref, zek::stack) dump as
// blocks.  A pointer to a dumpable value dumps its pointee or "null".  Raw
// text and hex data: see zek/log/hex.h.
//
// A dumper either owns a string stream (the constructors without a stream;
// str() returns the text) or writes to a caller's stream, which it never owns
// (str() then throws UnsupportedFunctionException).  A dumper is used by one
// thread at a time and takes no lock; dumps of shared objects take their own
// object's lock.
//
// Code: src/zek/log/log_dumper.cpp.
#ifndef ZEK_LOG_DUMPER_H
#define ZEK_LOG_DUMPER_H

#include <cstddef>
#include <iosfwd>
#include <list>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class iwstr;
class Bytes;
class Time;
template <class T, class C>
class stack;

class ZEK_API dumper : noncopyable {
 public:
  // The layout settings, copied by value.  `level` is live state: raised by
  // one while a non-compact block is open.
  struct Config {
    bool compact = false;
    String lineSeparator = String("\n");      // written at the start of every indented line
    String indentSeparator = String("    ");  // written once per level after lineSeparator
    unsigned int level = 0;
    String eolSeparator;  // written at the end of every field line and after "{"

    Config() = default;
    Config(bool compact, char const* lineSeparator, char const* indentSeparator, unsigned int level,
           char const* eolSeparator);
  };

  // Owns a string stream (made by tracked creation); str() returns its text.
  explicit dumper(bool compact = false, char const* lineSeparator = "\n",
                  char const* indentSeparator = "    ", unsigned int level = 0,
                  char const* eolSeparator = "");
  explicit dumper(Config const& cfg);
  // Writes to the caller's stream, which must outlive the dumper.
  dumper(std::ostream& os, bool compact, char const* lineSeparator = "\n",
         char const* indentSeparator = "    ", unsigned int level = 0,
         char const* eolSeparator = "");
  dumper(std::ostream& os, Config const& cfg);
  ~dumper();

  bool compact() const { return config_.compact; }
  dumper& compact(bool c) {
    config_.compact = c;
    return *this;
  }
  String const& lineSeparator() const { return config_.lineSeparator; }
  dumper& lineSeparator(String const& s) {
    config_.lineSeparator = s;
    return *this;
  }
  String const& indentSeparator() const { return config_.indentSeparator; }
  dumper& indentSeparator(String const& s) {
    config_.indentSeparator = s;
    return *this;
  }
  String const& eolSeparator() const { return config_.eolSeparator; }
  dumper& eolSeparator(String const& s) {
    config_.eolSeparator = s;
    return *this;
  }
  unsigned int level() const { return config_.level; }
  dumper& level(unsigned int l) {
    config_.level = l;
    return *this;
  }
  Config const& cfg() const { return config_; }
  std::ostream& internal_stream() const { return *stream_; }

  // The text written so far.  Throws UnsupportedFunctionException (reported,
  // from "zek::dumper::str") when the dumper writes to a caller's stream.
  String str() const;

  // Block "zek::dumper" with str(), the separators, level(), compact(),
  // first_ and owned_.  Throws as str() does for a dumper on a caller's stream.
  dumper& dump(dumper& d) const;

  // Layout steps.
  //   indent():  non-compact: lineSeparator, then indentSeparator level times;
  //              compact: ", " before every item of a block but the first.
  //   endline(): non-compact: eolSeparator; compact: nothing.
  //   nl():      a line end, and flushes the stream.
  //   raw(s):    the bytes of s as they are.
  dumper& indent();
  dumper& endline();
  dumper& nl();
  dumper& raw(istr s);

  // The quoted-string writer, the one display form of 8-bit text: nothing for
  // null or empty text; else a double quote, the first 256 bytes (printable
  // bytes as they are, runs of other bytes as "\x{0102}", a line feed as
  // lineSeparator plus the indentation), "<omit data up to N>" when the text
  // is longer, and a closing double quote.
  dumper& quoted(istr s);

  // One field line: indent(), label and " = " (non-compact only), the value's
  // display form, endline().
  template <class T>
  dumper& field(char const* label, T const& value);
  // An element line of a container: indent(), the value, endline().
  template <class T>
  dumper& item(T const& value);

  dumper& operator<<(dumper& (*manip)(dumper&)) { return manip(*this); }

  // Display forms.
  dumper& operator<<(bool v);
  dumper& operator<<(char v);
  dumper& operator<<(unsigned char v);
  dumper& operator<<(short v);
  dumper& operator<<(unsigned short v);
  dumper& operator<<(int v);
  dumper& operator<<(unsigned int v);
  dumper& operator<<(long v);
  dumper& operator<<(unsigned long v);
  dumper& operator<<(long long v);
  dumper& operator<<(unsigned long long v);
  dumper& operator<<(float v);
  dumper& operator<<(double v);
  dumper& operator<<(void const* v);
  dumper& operator<<(istr v) { return quoted(v); }
  dumper& operator<<(char const* v) { return quoted(istr(v)); }
  dumper& operator<<(unsigned char const* v) { return quoted(istr(v)); }
  dumper& operator<<(String const& v) { return quoted(istr(v.data(), v.size())); }
  dumper& operator<<(std::string const& v) { return quoted(istr(v.data(), v.size())); }
  dumper& operator<<(Bytes const& v);
  dumper& operator<<(Time const& v);            // the quoted date-time text
  dumper& operator<<(iwstr const& v);           // "..." converted, nothing when empty
  dumper& operator<<(unsigned short const* v);  // 16-bit C string, as iwstr
  dumper& operator<<(wstring const& v);         // as iwstr

  // Plain forms.
  dumper& write(bool v);  // "1" / "0"
  dumper& write(char v);
  dumper& write(unsigned char v);
  dumper& write(short v);
  dumper& write(unsigned short v);
  dumper& write(int v);
  dumper& write(unsigned int v);
  dumper& write(long v);
  dumper& write(unsigned long v);
  dumper& write(long long v);
  dumper& write(unsigned long long v);
  dumper& write(float v);
  dumper& write(double v);
  dumper& write(void const* v);
  dumper& write(istr v) { return raw(v); }
  dumper& write(char const* v) { return raw(istr(v)); }
  dumper& write(unsigned char const* v) { return raw(istr(v)); }
  dumper& write(String const& v) { return raw(istr(v.data(), v.size())); }
  dumper& write(std::string const& v) { return raw(istr(v.data(), v.size())); }
  dumper& write(Bytes const& v);
  dumper& write(Time const& v);
  dumper& write(iwstr const& v);
  dumper& write(unsigned short const* v);
  dumper& write(wstring const& v);

 private:
  friend class DumpBlock;
  // Opens a block: non-compact: prefix, name and " " (when name is non-empty),
  // "{", eolSeparator, level + 1; compact: "{".  Saves first_ in its one slot.
  void push(char const* name, char const* prefix);
  // Closes the innermost block (restores first_, writes the closing brace).
  void pop();

  std::ostream* stream_;
  Config config_;
  bool owned_;
  bool first_ = true;
  bool savedFirst_ = true;
};

// Manipulators: d << indent << "x" << endline.
ZEK_API dumper& indent(dumper& d);
ZEK_API dumper& endline(dumper& d);
ZEK_API dumper& nl(dumper& d);

// Scope guard of a block: opens it on construction and closes it on
// destruction, so a block is closed even when a field's dump throws.
class ZEK_API DumpBlock : noncopyable {
 public:
  DumpBlock(dumper& d, char const* name, char const* prefix = "@") : d_(d) {
    d_.push(name, prefix);
  }
  ~DumpBlock() { d_.pop(); }

 private:
  dumper& d_;
};

// A view of n elements at p, dumped as a "zek::array_ref" block.  Owns
// nothing.
template <class T>
struct array_ref {
  T const* data;
  std::size_t size;
  array_ref(T const* p, std::size_t n) : data(p), size(n) {}
  T const* begin() const { return data; }
  T const* end() const { return data + size; }
};
template <class T>
array_ref<T> make_array_ref(T const* p, std::size_t n) {
  return array_ref<T>(p, n);
}

namespace detail {

template <class T, class = void>
struct has_member_dump : std::false_type {};
template <class T>
struct has_member_dump<T, decltype(void(std::declval<T const&>().dump(std::declval<dumper&>())))>
    : std::true_type {};

template <class T, class = void>
struct is_dumpable : std::false_type {};
template <class T>
struct is_dumpable<T, decltype(void(std::declval<dumper&>() << std::declval<T const&>()))>
    : std::true_type {};

// Pointers whose display form is text or an address, never the pointee.
template <class T>
struct is_text_pointee
    : std::integral_constant<
          bool, std::is_same<T, char>::value || std::is_same<T, unsigned char>::value ||
                    std::is_same<T, signed char>::value || std::is_same<T, unsigned short>::value ||
                    std::is_void<T>::value> {};

template <class T, class = void>
struct has_ostream_out : std::false_type {};
template <class T>
struct has_ostream_out<T, decltype(void(std::declval<std::ostream&>() << std::declval<T const&>()))>
    : std::true_type {};

// Key text of a map entry: text keys as they are, arithmetic keys in
// decimal, other keys by their stream form or their compact dump.
inline void appendKey(String& out, char k) { out += k; }
inline void appendKey(String& out, unsigned char k) { out += static_cast<char>(k); }
inline void appendKey(String& out, char const* k) {
  if (k) out += k;
}
inline void appendKey(String& out, std::string const& k) { out += k; }
inline void appendKey(String& out, istr k) {
  if (k.data()) out.append(k.data(), k.size());
}
template <class K>
void appendKey(String& out, K const& k) {
  if constexpr (std::is_same<K, bool>::value) {
    out += k ? "true" : "false";
  } else if constexpr (std::is_arithmetic<K>::value) {
    out += std::to_string(k);
  } else if constexpr (std::is_convertible<K const&, istr>::value) {
    appendKey(out, static_cast<istr>(k));
  } else if constexpr (has_ostream_out<K>::value) {
    std::ostringstream os;
    os << k;
    out += os.str();
  } else {
    dumper d(true);
    d << k;
    out += d.str();
  }
}

template <class It>
dumper& dumpSequence(dumper& d, char const* name, It b, It e) {
  DumpBlock blk(d, name);
  for (; b != e; ++b) d.item(*b);
  return d;
}

template <class It>
dumper& dumpPairs(dumper& d, char const* name, It b, It e) {
  DumpBlock blk(d, name);
  for (; b != e; ++b) {
    String key;
    appendKey(key, b->first);
    d.indent().raw(istr(key.data(), key.size())).raw(istr(" : ", 3)) << b->second;
    d.endline();
  }
  return d;
}

}  // namespace detail

template <class T>
dumper& dumper::field(char const* label, T const& value) {
  indent();
  if (!config_.compact) {
    raw(istr(label));
    raw(istr(" = ", 3));
  }
  *this << value;
  return endline();
}

template <class T>
dumper& dumper::item(T const& value) {
  indent();
  *this << value;
  return endline();
}

// An object with a member dump(dumper&) const.
template <class T>
auto operator<<(dumper& d, T const& v)
    -> std::enable_if_t<detail::has_member_dump<T>::value, dumper&> {
  v.dump(d);
  return d;
}

// A pointer to a dumpable value: "null", or the pointee's display form.
// Text pointers (char, unsigned char, unsigned short) and untyped pointers
// keep their own forms.
template <class T>
auto operator<<(dumper& d, T const* p)
    -> std::enable_if_t<!detail::is_text_pointee<std::remove_cv_t<T>>::value &&
                            detail::is_dumpable<T>::value,
                        dumper&> {
  if (!p) return d.raw(istr("null", 4));
  return d << *p;
}

template <class T, class A>
dumper& operator<<(dumper& d, std::vector<T, A> const& v) {
  DumpBlock blk(d, "zek::vector");
  std::size_t i = 0;
  for (auto const& e : v) {
    d.indent();
    if (!d.compact()) {
      std::string label = "[" + std::to_string(i) + "] ";
      d.raw(istr(label.data(), label.size()));
    }
    d << e;
    d.endline();
    ++i;
  }
  return d;
}

template <class T, class A>
dumper& operator<<(dumper& d, std::list<T, A> const& v) {
  return detail::dumpSequence(d, "zek::list", v.begin(), v.end());
}

template <class T, class C, class A>
dumper& operator<<(dumper& d, std::set<T, C, A> const& v) {
  return detail::dumpSequence(d, "zek::set", v.begin(), v.end());
}

template <class K, class V, class C, class A>
dumper& operator<<(dumper& d, std::map<K, V, C, A> const& v) {
  return detail::dumpPairs(d, "zek::map", v.begin(), v.end());
}

template <class K, class V, class C, class A>
dumper& operator<<(dumper& d, std::multimap<K, V, C, A> const& v) {
  return detail::dumpPairs(d, "zek::multimap", v.begin(), v.end());
}

template <class T>
dumper& operator<<(dumper& d, array_ref<T> const& v) {
  return detail::dumpSequence(d, "zek::array_ref", v.begin(), v.end());
}

// zek::stack (zek/log/call_stack.h): bottom (oldest) to top.
template <class T, class C>
dumper& operator<<(dumper& d, stack<T, C> const& v) {
  return detail::dumpSequence(d, "zek::stack", v.begin(), v.end());
}

// Dumping to a plain stream: a dumper on os with the default separators,
// compact as the class chooses.
template <class T>
std::ostream& dumpTo(std::ostream& os, T const& v, bool compact) {
  dumper d(os, compact, "\n", "    ", 0, "");
  d << v;
  return os;
}

}  // namespace zek

#include "zek/log/hex.h"

#endif  // ZEK_LOG_DUMPER_H
