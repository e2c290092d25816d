// StringRef: the throwing moves, checked access, column formatting.
#include "zek/string/string_ref.h"

#include <cstring>
#include <ostream>

#include "zek/base/bytes.h"
#include "zek/base/exception.h"
#include "zek/base/scalar.h"
#include "zek/base/throw.h"
#include "zek/string/string.h"

namespace zek {

namespace {
// Works on a buffer through a pointer, a capacity maxSize_ and a current size curSize_. The column
// calls left(), right() and center() place text within the full capacity, set it off with blanks
// and leave curSize_ alone. They cut text that is too long and do not touch the other bytes, so
// several columns can share one line.
unsigned char const kNul = 0;
}  // namespace

StringRef::StringRef(Bytes& b) : StringRef(b.buffer(), b.max_size(), 0) {}

void StringRef::throwIncrement() {
  ZEK_THROW_AT("zek::StringRef::operator`++'", OutOfRangeException);
}

void StringRef::throwAdvance() { ZEK_THROW_AT("zek::StringRef::advance", OutOfRangeException); }

StringRef& StringRef::operator<<(Byte const& b) { return *this << static_cast<char>(b.value()); }

unsigned char const& StringRef::at(unsigned long i) const {
  // The terminator position counts only while it lies inside the buffer.
  if (i < curSize_ || (i == curSize_ && i < maxSize_)) return buffer_[i];
  return kNul;
}

// Unlike the const form, this accepts the whole capacity and throws beyond it, since a shared NUL
// must not be handed out for writing.
unsigned char& StringRef::at(unsigned long i) {
  if (i < maxSize_) return buffer_[i];
  ZEK_THROW_AT("zek::CharAt", zek::OutOfRangeException);
}

StringRef& StringRef::left(istr s) {
  unsigned long const cap = maxSize_;
  if (s.empty() || cap == 0) return *this;
  // One byte is held back for the blank after the text. With cap = 8, "abc" fills bytes 0 to 2 and
  // the blank goes to 3.
  unsigned long const k = s.size() < cap - 1 ? s.size() : cap - 1;
  std::memmove(buffer_, s.data(), k);
  buffer_[k] = ' ';
  return *this;
}

StringRef& StringRef::right(istr s) {
  unsigned long const cap = maxSize_;
  if (s.empty() || cap == 0) return *this;
  unsigned long const k = s.size() < cap - 1 ? s.size() : cap - 1;
  buffer_[cap - k - 1] = ' ';
  // Text that is too long keeps its tail: with cap = 8 and ten bytes, k is 7 and the first three
  // are skipped.
  std::memmove(buffer_ + cap - k, s.data() + (s.size() - k), k);
  return *this;
}

StringRef& StringRef::right(char c, unsigned long n) {
  unsigned long const cap = maxSize_;
  if (n == 0 || cap == 0) return *this;
  unsigned long const k = n < cap - 1 ? n : cap - 1;
  buffer_[cap - k - 1] = ' ';
  std::memset(buffer_ + cap - k, static_cast<unsigned char>(c), k);
  return *this;
}

StringRef& StringRef::center(istr s) {
  unsigned long const cap = maxSize_;
  // Two bytes are needed for the blanks, and cap - 2 would wrap below that.
  if (s.empty() || cap < 2) return *this;
  unsigned long const k = s.size() < cap - 2 ? s.size() : cap - 2;
  // With cap = 10 and "abc", p is 3, so the blanks land on 2 and 6. As cap - k is at least 2, p is
  // at least 1 and p - 1 stays inside the buffer.
  unsigned long const p = (cap - k) / 2;
  buffer_[p - 1] = ' ';
  std::memmove(buffer_ + p, s.data() + (s.size() - k) / 2, k);
  buffer_[p + k] = ' ';
  return *this;
}

// Turns each run of dots and colons into a single dot, so "a::b.:c" gives "a.b.c". Runs at either
// end also leave one dot.
String normalizeName(istr s) {
  String out;
  if (s.empty()) return out;
  out.reserve(s.size());
  bool inRun = false;
  for (unsigned long i = 0; i < s.size(); ++i) {
    char const c = s[i];
    if (c == '.' || c == ':') {
      if (!inRun) out += '.';
      inRun = true;
    } else {
      out += c;
      inRun = false;
    }
  }
  return out;
}

}  // namespace zek
