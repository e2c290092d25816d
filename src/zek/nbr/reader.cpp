// nbr::Reader: the pull reader.  It shares the scanning rules of the tree
// decoder (zek/nbr/wire.h); every step tests the end of the bytes first and
// consumes at least one byte, and skipping counts the nesting instead of
// recursing, so hostile input can neither read outside the bytes nor use
// the stack.
#include "zek/nbr/reader.h"

#include "wire.h"
#include "zek/nbr/parser.h"
#include "zek/string/codepage.h"

namespace zek {
namespace nbr {

Reader::Reader(istr bytes) : bytes_(bytes.data()), end_(bytes.data() ? bytes.size() : 0) {
  current();
  ready();
}

void Reader::refuse(Status s) {
  status_ = s;
  kind_ = None;
  data_ = nullptr;
  size_ = 0;
  num_ = 0xFF;
  text_ = cut_ = false;
  lim_ = 0;
}

// Why the current value does not read as a number of w bytes.
Reader::Status Reader::numberNot(unsigned long w, unsigned long long& v) const {
  v = 0;
  if (kind_ != Simple) return kind_ == Complex ? Mismatch : (kind_ == Broken ? Truncated : NoValue);
  if (text_ || size_ > w) return Mismatch;
  return Truncated;  // cut_
}

// Reads the head of the value at pos_: a record stays unconsumed (pos_ at
// its begin marker); a simple value is consumed.
void Reader::current() {
  data_ = nullptr;
  size_ = 0;
  num_ = 0xFF;
  text_ = cut_ = false;
  if (pos_ >= end_) {
    kind_ = None;
    return;
  }
  if (detail::isBegin(bytes_, end_, pos_)) {
    kind_ = Complex;
    return;
  }
  detail::Simple const s = detail::scanSimple(bytes_, end_, pos_);
  switch (s.kind) {
    case detail::SimpleScan::Simple:
      kind_ = Simple;
      data_ = s.data;
      size_ = s.size;
      text_ = s.text;
      cut_ = s.cut;
      if (!s.text && !s.cut && s.size <= 8) num_ = static_cast<unsigned char>(s.size);
      return;
    case detail::SimpleScan::AtEnd:
      kind_ = None;
      return;
    case detail::SimpleScan::Null:
      kind_ = Null;
      return;
    case detail::SimpleScan::Empty:
      kind_ = Empty;
      text_ = s.text;
      return;
    case detail::SimpleScan::BadLos:
      refuse(Malformed);
      return;
    default:
      kind_ = Broken;
      return;
  }
}

// Skips the record whose begin marker is at pos_ (the current value),
// counting levels; depth_ levels are open around it.
bool Reader::skipComplex() {
  unsigned int open = 0;
  do {
    // at a value position
    if (detail::isBegin(bytes_, end_, pos_)) {
      if (depth_ + open >= kMaxDepth) {
        refuse(TooDeep);
        return false;
      }
      pos_ += 3;
      ++open;
    } else {
      detail::Simple const s = detail::scanSimple(bytes_, end_, pos_);
      if (s.kind == detail::SimpleScan::BadLos) {
        refuse(Malformed);
        return false;
      }
    }
    // to the next value position of the innermost open record
    for (;;) {
      if (pos_ >= end_) return true;  // the end of the bytes closes them all
      if (detail::isEnd(bytes_, end_, pos_)) {
        pos_ += 3;
        if (--open == 0) return true;
        continue;
      }
      ++pos_;  // the tag
      if (pos_ >= end_) return true;
      break;
    }
  } while (open > 0);
  return true;
}

static_assert(Reader::kMaxDepth == parser::kMaxDepth, "the reader and the tree nest alike");

bool Reader::enterRefused() {
  refuse(TooDeep);
  return false;
}

bool Reader::nextSlow() {
  bool const r = nextFull();
  ready();
  return r;
}

bool Reader::nextFull() {
  if (status_ != Ok || depth_ == 0) return false;
  if (kind_ == Complex && !skipComplex()) return false;
  kind_ = None;
  data_ = nullptr;
  size_ = 0;
  num_ = 0xFF;
  if (pos_ >= end_ || detail::isEnd(bytes_, end_, pos_)) return false;
  tag_ = static_cast<unsigned char>(bytes_[pos_++]);
  if (pos_ >= end_) return false;  // a tag without a value ends the record
  current();
  return status_ == Ok;
}

bool Reader::leaveSlow() {
  bool const r = leaveFull();
  ready();
  return r;
}

bool Reader::leaveFull() {
  if (status_ != Ok || depth_ == 0) return false;
  while (next()) {
  }
  if (status_ != Ok) return false;
  if (detail::isEnd(bytes_, end_, pos_)) pos_ += 3;
  --depth_;
  kind_ = None;
  num_ = 0xFF;
  return true;
}

Reader::Status Reader::bytesNot(istr& v) const {
  v = istr();
  if (kind_ != Simple) return kind_ == Complex ? Mismatch : (kind_ == Broken ? Truncated : NoValue);
  v = istr(data_, size_);
  return cut_ ? Truncated : Ok;
}

Reader::Status Reader::read(Bytes& v) {
  istr b;
  Status const s = bytes(b);
  v = b;
  return s;
}

Reader::Status Reader::read(String& v) {
  v.clear();
  if (kind_ == Simple && !text_) return Mismatch;
  istr b;
  Status const s = bytes(b);
  if (b.empty()) return s;
  if (detail::isAscii(b.data(), b.size()))
    v.assign(b.data(), b.size());
  else
    utf8ToAnsi(b, v);
  return s;
}

Reader::Status Reader::read(wstring& v) {
  v.clear();
  if (kind_ == Simple && !text_) return Mismatch;
  istr b;
  Status const s = bytes(b);
  if (!b.empty()) utf8ToWstring(b, v);
  return s;
}

}  // namespace nbr
}  // namespace zek
