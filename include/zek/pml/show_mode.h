// zek/pml/show_mode.h - how a pml tree is written: the show mode (layout) and
// the show pattern (which parts of each unit).
//
//   ShowMode     1 COMPACT    one line, no blanks                   (default)
//                2 SIMPLE     one unit per line, indented
//                3 MIXED      one line, except lists of unnamed typed units
//                4 FORMATTED  as SIMPLE, and honours the PATH bit
//                other        "<UnknownShowMode>": writers write nothing
//   ShowPattern  bit set: 1 VALUE, 2 TYPE, 4 NAME, 8 PATH (default 7)
//
// Both are small value classes holding one int; printing them gives the names
// above (ShowPattern: "NONE" for 0, else the set bits in the order PATH NAME
// TYPE VALUE separated by one space).
#ifndef ZEK_PML_SHOW_MODE_H
#define ZEK_PML_SHOW_MODE_H

#include <ostream>
#include <string>

#include "zek/base/export.h"

namespace zek {
namespace pml {

class ZEK_API ShowMode {
 public:
  enum { COMPACT = 1, SIMPLE = 2, MIXED = 3, FORMATTED = 4 };

  ShowMode(int mode = COMPACT) : mode_(mode) {}  // NOLINT: converts from int on purpose
  ShowMode& operator=(int mode) {
    mode_ = mode;
    return *this;
  }
  ShowMode& set(int mode) {
    mode_ = mode;
    return *this;
  }
  int get() const { return mode_; }
  bool operator==(int mode) const { return mode_ == mode; }
  bool operator!=(int mode) const { return mode_ != mode; }
  // True for the four modes above.
  bool known() const { return mode_ >= COMPACT && mode_ <= FORMATTED; }

 private:
  int mode_;
};

class ZEK_API ShowPattern {
 public:
  enum { VALUE = 1, TYPE = 2, NAME = 4, PATH = 8, DEFAULT = NAME | TYPE | VALUE };

  ShowPattern(int bits = DEFAULT) : bits_(bits) {}  // NOLINT: converts from int on purpose
  ShowPattern& operator=(int bits) {
    bits_ = bits;
    return *this;
  }
  ShowPattern& reset(int bits) {
    bits_ = bits;
    return *this;
  }
  ShowPattern& show_name(bool on) { return setBit(NAME, on); }
  ShowPattern& show_type(bool on) { return setBit(TYPE, on); }
  ShowPattern& show_value(bool on) { return setBit(VALUE, on); }
  ShowPattern& show_path(bool on) { return setBit(PATH, on); }
  bool show_name() const { return (bits_ & NAME) != 0; }
  bool show_type() const { return (bits_ & TYPE) != 0; }
  bool show_value() const { return (bits_ & VALUE) != 0; }
  bool show_path() const { return (bits_ & PATH) != 0; }
  int data() const { return bits_; }

 private:
  ShowPattern& setBit(int bit, bool on) {
    bits_ = on ? (bits_ | bit) : (bits_ & ~bit);
    return *this;
  }
  int bits_;
};

// "COMPACT", "SIMPLE", "MIXED", "FORMATTED" or "<UnknownShowMode>".
ZEK_API std::ostream& operator<<(std::ostream& os, ShowMode const& m);
// "NONE", or e.g. "PATH NAME TYPE VALUE".
ZEK_API std::ostream& operator<<(std::ostream& os, ShowPattern const& p);

// The same names as text.
ZEK_API char const* showModeName(ShowMode const& m);
ZEK_API std::string showPatternName(ShowPattern const& p);

}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_SHOW_MODE_H
