// nbr::OutputStream: the encoder of simple values and complex markers.
#include "zek/nbr/output_stream.h"

#include <cstring>

#include "../util/binary_item.h"
#include "wire.h"
#include "zek/log/dumper.h"
#include "zek/log/hex.h"
#include "zek/string/codepage.h"

namespace zek {
namespace nbr {

namespace {
char const kWriteFunc[] = "zek::nbr::OutputStream::operator<<";
}  // namespace

OutputStream& OutputStream::longOutOfRange() {
  ZEK_THROW_MSG_AT(kWriteFunc, OutOfRangeException, "long value does not fit the 4-byte field");
}

OutputStream& OutputStream::ulongOutOfRange() {
  ZEK_THROW_MSG_AT(kWriteFunc, OutOfRangeException,
                   "unsigned long value does not fit the 4-byte field");
}

namespace {
// The scratch buffer of text conversions: kept per thread, so that a
// stream converting one field after another allocates only while the
// longest text grows it.
thread_local String scratch;
}  // namespace

// ASCII text is written straight from v; other text is converted into scratch first, so the size
// written is that of the UTF-8 form.
OutputStream& OutputStream::operator<<(String const& v) {
  if (detail::isAscii(v.data(), v.size())) return write_i(v.data(), v.size(), true);
  ansiToUtf8(istr(v.data(), v.size()), scratch);
  return write_i(scratch.data(), scratch.size(), true);
}

// A null pointer is written as empty text, not refused.
OutputStream& OutputStream::operator<<(char const* v) {
  if (!v) return write_i(nullptr, 0, true);
  unsigned long const n = std::strlen(v);
  if (detail::isAscii(v, n)) return write_i(v, n, true);
  ansiToUtf8(istr(v, n), scratch);
  return write_i(scratch.data(), scratch.size(), true);
}

OutputStream& OutputStream::operator<<(iwstr v) {
  if (v.empty()) return write_i(nullptr, 0, true);
  wstringToUtf8(v, scratch);
  return write_i(scratch.data(), scratch.size(), true);
}

// Both streams sync first because pending_ and tag_ are not exchanged here, and the write cursors
// are dropped because they point into buffers that change owner. The tag 255 flag travels with the
// bytes it describes.
void OutputStream::swap(OutputStream& o) {
  sync();
  o.sync();
  cur_ = end_ = o.cur_ = o.end_ = nullptr;
  buf_.swap(o.buf_);
  bool const t = afterTag255_;
  afterTag255_ = o.afterTag255_;
  o.afterTag255_ = t;
}

dumper& OutputStream::dump(dumper& d) const {
  DumpBlock block(d, "zek::nbr::OutputStream", "@");
  d.indent();
  d << hexdata(str());
  d.endline();
  return d;
}

// The bytes written through cur_ are counted into buf_ before it is asked to grow, so that growth
// keeps them. Null means there is still no room for n bytes; the cursors are then null too, and
// callers append to buf_ instead.
unsigned char* OutputStream::roomSlow(unsigned long n) const {
  if (cur_) buf_.psize(static_cast<unsigned long>(cur_ - buf_.data()));
  cur_ = end_ = nullptr;
  buf_.needMore(n);
  if (n > buf_.max_size() - buf_.size()) return nullptr;
  cur_ = buf_.pbuf();
  end_ = buf_.data() + buf_.max_size();
  return cur_;
}

OutputStream& OutputStream::writeRaw(unsigned char c) {
  return writeRaw(reinterpret_cast<char const*>(&c), 1);
}

// Clears pending_ before writing, so the tag goes out once, whether through the cursor or by the
// append below.
void OutputStream::flushTag() const {
  pending_ = 0;
  if (unsigned char* const p = room(1)) {
    *p = tag_;
    cur_ = p + 1;
    return;
  }
  if (cur_) buf_.psize(static_cast<unsigned long>(cur_ - buf_.data()));
  cur_ = end_ = nullptr;
  buf_ += tag_;
}

// The sync puts a waiting tag and cursor writes ahead of these bytes. The cursors are dropped
// because the append may move the buffer; the next room() call sets them again.
OutputStream& OutputStream::writeRaw(char const* p, unsigned long n) {
  sync();
  cur_ = end_ = nullptr;
  if (p && n) buf_.append(p, n);
  afterTag255_ = false;
  return *this;
}

OutputStream& OutputStream::writeRawSlow(char const* p, unsigned long n) { return writeRaw(p, n); }

OutputStream& OutputStream::writeIntSlow(unsigned long long v, unsigned long width) {
  char item[10];
  return writeRaw(item, ::zek::detail::numberItem(item, v, width));
}

// Writes any waiting tag, then the size head, then the data. A null p counts as length 0, whatever
// n says.
OutputStream& OutputStream::writeBytes(char const* p, unsigned long n, bool text) {
  if (pending_) flushTag();
  if (!p) n = 0;
  char head[5];
  unsigned long k = ::zek::detail::stringHead(head, n, text ? 0xF0 : 0x00, kWriteFunc);
  // Only 41 binary bytes right after tag 255 get here, since text has 0xF1 as its first head byte.
  // The head becomes 02 29 00, low size byte first, which still reads as 41.
  if (afterTag255_ && k == 2 && head[0] == 1 && head[1] == 0x29) {
    // FF 01 29 would read as the end marker: the same size in two bytes.
    head[0] = 2;
    head[2] = 0;
    k = 3;
  }
  afterTag255_ = false;
  // Head and data are reserved together, so the fast path either writes the whole value or leaves
  // it to the two appends below.
  if (unsigned char* const out = room(k + n)) {
    std::memcpy(out, head, k);
    if (n) std::memcpy(out + k, p, n);
    wrote(out + k + n);
    return *this;
  }
  writeRaw(head, k);
  return writeRaw(p, n);
}

}  // namespace nbr
}  // namespace zek
