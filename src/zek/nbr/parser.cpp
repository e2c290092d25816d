// nbr::parser: decoding bytes from peers into a value tree.  Every step
// checks the end of the bytes first; every loop step consumes at least one
// byte; complex values nest at most parser::kMaxDepth levels; an exception
// frees the part of the tree already built.
#include <string>

#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/log/report.h"
#include "zek/mlc/tracked.h"
#include "zek/nbr/parser.h"
#include "zek/util/binary_item.h"

namespace zek {
namespace nbr {

namespace {

char const kParseValue[] = "zek::nbr::parser::parseValue";
char const kReadSimple[] = "zek::nbr::parser::readSimple";

// The library's narrow text is code page 936: these two trace texts are
// written as their GBK bytes.
// "打印日志时复杂数据被截断" (a complex value was cut off)
char const kComplexCut[] =
    "\xB4\xF2\xD3\xA1\xC8\xD5\xD6\xBE\xCA\xB1\xB8\xB4\xD4\xD3\xCA\xFD\xBE\xDD\xB1\xBB\xBD\xD8\xB6"
    "\xCF";
// "打印日志时数据被截断:长度数据不够" (the data was cut off: not enough size bytes)
char const kSizeCut[] =
    "\xB4\xF2\xD3\xA1\xC8\xD5\xD6\xBE\xCA\xB1\xCA\xFD\xBE\xDD\xB1\xBB\xBD\xD8\xB6\xCF"
    ":"
    "\xB3\xA4\xB6\xC8\xCA\xFD\xBE\xDD\xB2\xBB\xB9\xBB";

// Owns a complex value while it is being decoded.
struct Building {
  ComplexValue* value;
  ~Building() {
    if (value) ZEK_DELETE_AT(kParseValue, value);
  }
  ComplexValue* release() {
    ComplexValue* v = value;
    value = nullptr;
    return v;
  }
};

}  // namespace

ValueBase* parser::from(istr bytes) {
  parser p(bytes);
  return p.parseValue();
}

bool parser::match(unsigned char a, unsigned char b, unsigned char c) const {
  return size_ - cursor_ >= 3 && static_cast<unsigned char>(data_[cursor_]) == a &&
         static_cast<unsigned char>(data_[cursor_ + 1]) == b &&
         static_cast<unsigned char>(data_[cursor_ + 2]) == c;
}

ValueBase* parser::parseValue(unsigned int depth) {
  if (eof()) {
    ZEK_LOG_TRACE_AT(kParseValue, "eof: empty iptr_");
    return nullptr;
  }
  if (!match(0xFF, 0x01, 0x28)) return readSimple();
  if (depth >= kMaxDepth) {
    ZEK_THROW_MSG_AT(kParseValue, zek::nbr::DecodeException,
                     "complex values nested deeper than " + std::to_string(kMaxDepth) +
                         " levels");
  }
  cursor_ += 3;
  Building b{ZEK_NEW_AT(kParseValue, ComplexValue)()};
  while (!eof()) {
    if (match(0xFF, 0x01, 0x29)) break;
    unsigned char const tag = static_cast<unsigned char>(data_[cursor_++]);
    if (eof()) {
      ZEK_LOG_TRACE_AT(kParseValue, "eof: empty value");
      return b.release();
    }
    if (ValueBase* v = parseValue(depth + 1)) b.value->add(tag, v);
  }
  if (match(0xFF, 0x01, 0x29)) cursor_ += 3;
  return b.release();
}

ValueBase* parser::readSimple() {
  if (eof()) {
    ZEK_LOG_TRACE_AT(kReadSimple, "empty iptr_");
    return nullptr;
  }
  unsigned char const head = static_cast<unsigned char>(data_[cursor_++]);
  if (head == 0) {
    ZEK_LOG_TRACE_AT(kReadSimple, "zero length of size");
    return nullptr;
  }
  if (eof()) {
    ZEK_LOG_TRACE_AT(kReadSimple, "no data after length of size");
    return nullptr;
  }
  if (head == 0xFF) {
    ZEK_LOG_TRACE_AT(kReadSimple, kComplexCut);
    return nullptr;
  }
  bool const text = (head & 0xF0) == 0xF0;
  unsigned long const los = head & 0x0F;
  if (los > 4) ZEK_THROW_MSG_AT(kReadSimple, zek::nbr::DecodeException, "lengthOfSize > 4");
  if (size_ - cursor_ < los) {
    ZEK_LOG_TRACE_AT(kReadSimple, kSizeCut);
    return nullptr;
  }
  if (los == 0) {
    ZEK_LOG_TRACE_AT(kReadSimple, "empty size");
    return nullptr;
  }
  unsigned long long const size = detail::littleEndian(data_ + cursor_, los, 4);
  cursor_ += los;
  if (size == 0) return nullptr;
  if (eof()) {
    ZEK_LOG_TRACE_AT(kReadSimple, "no data after size");
    return nullptr;
  }
  unsigned long const left = size_ - cursor_;
  unsigned long const n = size < left ? static_cast<unsigned long>(size) : left;
  istr const data(data_ + cursor_, n);
  cursor_ += n;
  return ZEK_NEW_AT(kReadSimple, SimpleValue)(data, text);
}

}  // namespace nbr
}  // namespace zek
