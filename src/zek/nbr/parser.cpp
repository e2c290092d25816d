// nbr::parser: decoding bytes from peers into a value tree.  Every step
// checks the end of the bytes first; every loop step consumes at least one
// byte; complex values nest at most parser::kMaxDepth levels; an exception
// frees the part of the tree already built (the root, and with it the
// arena that holds the rest).
#include "zek/nbr/parser.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/log/report.h"
#include "zek/mlc/tracked.h"
#include "zek/nbr/wire.h"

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

// Owns a decoded root while its tree is being built: an exception (the los
// or nesting refusal, memory) frees the root and with it the arena.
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

// The trace entry of a simple value that decodes to nothing; the refused
// los throws.
void noValue(detail::SimpleScan kind) {
  switch (kind) {
    case detail::SimpleScan::AtEnd:
      ZEK_LOG_TRACE_AT(kReadSimple, "empty iptr_");
      break;
    case detail::SimpleScan::Null:
      ZEK_LOG_TRACE_AT(kReadSimple, "zero length of size");
      break;
    case detail::SimpleScan::HeadOnly:
      ZEK_LOG_TRACE_AT(kReadSimple, "no data after length of size");
      break;
    case detail::SimpleScan::Marker:
      ZEK_LOG_TRACE_AT(kReadSimple, kComplexCut);
      break;
    case detail::SimpleScan::BadLos:
      ZEK_THROW_MSG_AT(kReadSimple, zek::nbr::DecodeException, "lengthOfSize > 4");
      break;
    case detail::SimpleScan::SizeCut:
      ZEK_LOG_TRACE_AT(kReadSimple, kSizeCut);
      break;
    case detail::SimpleScan::NoSize:
      ZEK_LOG_TRACE_AT(kReadSimple, "empty size");
      break;
    case detail::SimpleScan::SizeOnly:
      ZEK_LOG_TRACE_AT(kReadSimple, "no data after size");
      break;
    case detail::SimpleScan::Empty:
    case detail::SimpleScan::Simple:
      break;
  }
}

[[noreturn]] void tooDeep() {
  ZEK_THROW_MSG_AT(
      kParseValue, zek::nbr::DecodeException,
      "complex values nested deeper than " + std::to_string(parser::kMaxDepth) + " levels");
}

}  // namespace

// The state of one tree decode: the arena, and a stack of the items of the
// complex values being decoded (the items of a value are moved into one
// array of the arena when its end is reached).  The stack starts in place
// and grows on the heap by doubling.
struct parser::Build {
  detail::Arena* arena;
  ComplexValue::Item* items;
  unsigned long size = 0;
  unsigned long capacity = kLocal;
  static constexpr unsigned long kLocal = 96;
  ComplexValue::Item local[kLocal];

  explicit Build(detail::Arena* a) : arena(a), items(local) {}
  ~Build() {
    if (items != local) std::free(items);
  }
  void push(unsigned char tag, ValueBase* v) {
    unsigned long const n = size;
    if (n == capacity) more();
    size = n + 1;
    ComplexValue::Item* const it = items + n;
    it->value = v;
    it->tag = tag;  // the byte store last: it may alias anything
  }
  void more() {
    void* const p = std::malloc(2 * capacity * sizeof(ComplexValue::Item));
    if (!p) throw std::bad_alloc();
    std::memcpy(p, items, size * sizeof(ComplexValue::Item));
    if (items != local) std::free(items);
    items = static_cast<ComplexValue::Item*>(p);
    capacity *= 2;
  }
};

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
  if (!detail::isBegin(data_, size_, cursor_)) return readSimple();
  if (depth >= kMaxDepth) tooDeep();
  // The root is a heap object of its own (the caller deletes it); the rest
  // of the tree goes into the arena the root owns.
  unsigned long const left = size_ - cursor_;
  detail::Arena* const arena =
      detail::Arena::make(left < (1ul << 20) ? left * 5 + 256 : (1ul << 22));
  ComplexValue* root;
  try {
    root = ZEK_NEW_AT(kParseValue, ComplexValue)();
  } catch (...) {
    detail::Arena::release(arena);
    throw;
  }
  root->arena_ = arena;
  Building b{root};
  Build build(arena);
  fill(build, root, depth);
  return b.release();
}

// Decodes the complex value at the cursor (its begin marker) into v.
void parser::fill(Build& b, ComplexValue* v, unsigned int depth) {
  cursor_ += 3;
  unsigned long const mark = b.size;
  for (;;) {
    // The common item first: a tag below 255 and a simple value with one
    // size byte whose data is all there (what scanSimple would find).
    if (size_ - cursor_ >= 4) {
      unsigned char const* const p = reinterpret_cast<unsigned char const*>(data_) + cursor_;
      unsigned long const n = p[2];
      if (p[0] != 0xFF && (p[1] == 0x01 || p[1] == 0xF1) && n != 0 && size_ - cursor_ - 3 >= n) {
        b.push(p[0], new (b.arena->allocate(sizeof(SimpleValue)))
                         SimpleValue(istr(reinterpret_cast<char const*>(p + 3), n), p[1] == 0xF1));
        cursor_ += 3 + n;
        continue;
      }
    }
    if (eof()) break;
    if (detail::isEnd(data_, size_, cursor_)) {
      cursor_ += 3;
      break;
    }
    unsigned char const tag = static_cast<unsigned char>(data_[cursor_++]);
    if (eof()) {
      ZEK_LOG_TRACE_AT(kParseValue, "eof: empty value");
      break;
    }
    if (detail::isBegin(data_, size_, cursor_)) {
      if (depth + 1 >= kMaxDepth) tooDeep();
      ComplexValue* const c = new (b.arena->allocate(sizeof(ComplexValue))) ComplexValue();
      c->arena_ = b.arena;
      c->in_arena_ = true;
      b.push(tag, c);
      fill(b, c, depth + 1);
      continue;
    }
    detail::Simple const s = detail::scanSimple(data_, size_, cursor_);
    if (s.kind != detail::SimpleScan::Simple) {
      noValue(s.kind);
      continue;
    }
    b.push(tag,
           new (b.arena->allocate(sizeof(SimpleValue))) SimpleValue(istr(s.data, s.size), s.text));
  }
  finish(b, v, mark);
}

// Moves the items decoded since mark into v: one array for the items and
// one for the index (255 bytes, or 255 unsigned ints past 255 items), both
// in the arena.
void parser::finish(Build& b, ComplexValue* v, unsigned long mark) {
  unsigned long const n = b.size - mark;
  b.size = mark;
  if (!n) return;
  if (n > 0xFFFFFFFFul)
    ZEK_THROW_MSG_AT(kParseValue, zek::nbr::DecodeException, "more than 2^32 items");
  ComplexValue::Item* const items =
      static_cast<ComplexValue::Item*>(b.arena->allocate(n * sizeof(ComplexValue::Item)));
  std::memcpy(items, b.items + mark, n * sizeof(ComplexValue::Item));
  v->items_.data_ = items;
  v->items_.size_ = n;
  v->owned_from_ = n;
  if (n <= 255) {
    unsigned char* const index = static_cast<unsigned char*>(b.arena->allocate(255));
    std::memset(index, 0xFF, 255);
    for (unsigned long i = 0; i < n; ++i)
      if (items[i].tag != 255) index[items[i].tag] = static_cast<unsigned char>(i);
    v->index_ = index;
  } else {
    unsigned int* const index =
        static_cast<unsigned int*>(b.arena->allocate(255 * sizeof(unsigned int)));
    std::memset(index, 0xFF, 255 * sizeof(unsigned int));
    for (unsigned long i = 0; i < n; ++i)
      if (items[i].tag != 255) index[items[i].tag] = static_cast<unsigned int>(i);
    v->index_ = index;
    v->wide_ = true;
  }
}

ValueBase* parser::readSimple() {
  detail::Simple const s = detail::scanSimple(data_, size_, cursor_);
  if (s.kind != detail::SimpleScan::Simple) {
    noValue(s.kind);
    return nullptr;
  }
  return ZEK_NEW_AT(kReadSimple, SimpleValue)(istr(s.data, s.size), s.text);
}

}  // namespace nbr
}  // namespace zek
