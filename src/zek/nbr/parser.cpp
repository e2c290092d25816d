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

#include "wire.h"
#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/log/report.h"
#include "zek/mlc/tracked.h"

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

// The first slab of a tree's arena: about what a tree of that many bytes
// takes (six times the bytes is the common case; records of small items
// take more and grow the arena), and no more than the value limit allows.
unsigned long firstSlab(unsigned long bytes, unsigned long maxValues) {
  unsigned long hint = bytes < (1ul << 20) ? bytes * 6 + 256 : (1ul << 22);
  if (maxValues && maxValues < (1ul << 20) && maxValues * 370 + 512 < hint)
    hint = maxValues * 370 + 512;
  return hint;
}

[[noreturn]] void tooDeep() {
  ZEK_THROW_MSG_AT(
      kParseValue, zek::nbr::DecodeException,
      "complex values nested deeper than " + std::to_string(parser::kMaxDepth) + " levels");
}

[[noreturn]] void tooLong(unsigned long size, unsigned long limit) {
  ZEK_THROW_MSG_AT(kParseValue, zek::nbr::DecodeException,
                   "input of " + std::to_string(size) + " bytes is over the limit of " +
                       std::to_string(limit) + " bytes");
}

[[noreturn]] void tooMany(unsigned long limit) {
  ZEK_THROW_MSG_AT(kParseValue, zek::nbr::DecodeException,
                   "more than " + std::to_string(limit) + " values");
}

unsigned char* bitmapOf(void* index, bool wide) {
  return static_cast<unsigned char*>(index) +
         (wide ? 256 * sizeof(unsigned int) : static_cast<unsigned long>(256));
}

void markSimple(unsigned char* bits, unsigned char tag, bool simple) {
  unsigned char const bit = static_cast<unsigned char>(1u << (tag & 7));
  if (simple)
    bits[tag >> 3] |= bit;
  else
    bits[tag >> 3] &= static_cast<unsigned char>(~bit);
}

}  // namespace

// The state of one tree decode: the arena, a stack of the items of the
// complex values being decoded (the items of a value are moved into one
// array of the arena when its end is reached) and the count of values for
// the limit.  The stack starts in place and grows on the heap by doubling.
// fill() keeps the hot parts in registers and writes them back here around
// anything that may allocate or recurse.
//
// The value limit is checked where a record ends (its items are counted
// then: the total is exact) and where the stack grows (so that the values
// pending on the stack stay within about twice the limit before the
// refusal); no check per item.
struct parser::Build {
  detail::Arena* arena;
  ComplexValue::Item* items;
  unsigned long size = 0;
  unsigned long capacity = kLocal;
  unsigned long done = 1;  // values of the finished records, and the root
  unsigned long limit;     // maxValues, all ones for none
  static constexpr unsigned long kLocal = 96;
  ComplexValue::Item local[kLocal];

  Build(detail::Arena* a, unsigned long maxValues)
      : arena(a), items(local), limit(maxValues ? maxValues : ~0ul) {}
  ~Build() {
    if (items != local) std::free(items);
  }
  void check(unsigned long pending) const {
    if (done > limit || pending > limit - done) tooMany(limit);
  }
  void more() {
    check(size);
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
  return p.decode(nullptr, nullptr);
}

ValueBase* parser::from(istr bytes, Limits const& limits) {
  parser p(bytes);
  return p.decode(&limits, nullptr);
}

bool parser::match(unsigned char a, unsigned char b, unsigned char c) const {
  return size_ - cursor_ >= 3 && static_cast<unsigned char>(data_[cursor_]) == a &&
         static_cast<unsigned char>(data_[cursor_ + 1]) == b &&
         static_cast<unsigned char>(data_[cursor_ + 2]) == c;
}

ValueBase* parser::parseValue(unsigned int depth) {
  if (depth >= kMaxDepth && detail::isBegin(data_, size_, cursor_)) tooDeep();
  return decode(nullptr, nullptr);
}

ValueBase* parser::decode(Limits const* limits, detail::Arena* arena) {
  if (limits && limits->maxBytes && size_ - cursor_ > limits->maxBytes)
    tooLong(size_ - cursor_, limits->maxBytes);
  if (eof()) {
    ZEK_LOG_TRACE_AT(kParseValue, "eof: empty iptr_");
    return nullptr;
  }
  unsigned long const maxValues = limits ? limits->maxValues : 0;
  if (!detail::isBegin(data_, size_, cursor_)) {
    if (!arena) return readSimple();
    detail::Simple const s = detail::scanSimple(data_, size_, cursor_);
    if (s.kind != detail::SimpleScan::Simple) {
      noValue(s.kind);
      return nullptr;
    }
    return new (arena->allocate(sizeof(SimpleValue))) SimpleValue(istr(s.data, s.size), s.text);
  }
  if (arena) {
    // Everything in the caller's arena, the root too.
    Build build(arena, maxValues);
    ComplexValue* const root = new (arena->allocate(sizeof(ComplexValue))) ComplexValue();
    root->arena_ = arena;
    root->in_arena_ = true;
    fill(build, root, 0);
    return root;
  }
  // The root is a heap object of its own (the caller deletes it); the rest
  // of the tree goes into the arena the root owns.
  arena = detail::Arena::make(firstSlab(size_ - cursor_, maxValues));
  ComplexValue* root;
  try {
    root = ZEK_NEW_AT(kParseValue, ComplexValue)();
  } catch (...) {
    detail::Arena::release(arena);
    throw;
  }
  root->arena_ = arena;
  Building b{root};
  Build build(arena, maxValues);
  fill(build, root, 0);
  return b.release();
}

namespace {

// A bump allocation of n bytes (a multiple of 8) from the free range of the
// arena that fill() holds in registers; the slow path adds a slab and
// reloads the range.
inline __attribute__((always_inline)) void* take(char*& cur, char*& end, detail::Arena* a,
                                                 std::size_t n) {
  if (static_cast<std::size_t>(end - cur) >= n) {
    void* const p = cur;
    cur += n;
    return p;
  }
  void* const p = detail::Arena::takeSlow(a, cur, n);
  cur = detail::Arena::curOf(a);
  end = detail::Arena::endOf(a);
  return p;
}

constexpr std::size_t kIndexAlloc = 256 + 32;  // byte index and bitmap

// All ones into a new byte index and its bitmap: 18 stores of 16 bytes,
// written out (the compiler makes a loop of them, or a memset of this
// size, into a string instruction that costs more to start than these
// stores take).
typedef unsigned char Ones16 __attribute__((vector_size(16), aligned(1), may_alias));
inline void fillOnes(unsigned char* p) {
  Ones16 const o = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Ones16* const v = reinterpret_cast<Ones16*>(p);
  v[0] = o, v[1] = o, v[2] = o, v[3] = o, v[4] = o, v[5] = o, v[6] = o, v[7] = o, v[8] = o;
  v[9] = o, v[10] = o, v[11] = o, v[12] = o, v[13] = o, v[14] = o, v[15] = o, v[16] = o, v[17] = o;
  static_assert(kIndexAlloc == 18 * 16, "the stores cover the index and the bitmap");
}

}  // namespace

// Decodes the complex value at the cursor (its begin marker) into v, in one
// pass: each item goes onto the build stack and into v's tag index (made in
// the arena when the record is not empty) as it is decoded; at the end the
// items are moved into one array of the arena.  The cursor, the arena's
// free range, the stack and the value budget live in locals (no store of the
// loop can alias them) and are written back around recursion and the end.
void parser::fill(Build& b, ComplexValue* v, unsigned int depth) {
  typedef ComplexValue::Item Item;
  unsigned char const* const d = reinterpret_cast<unsigned char const*>(data_);
  unsigned char const* const e = d + size_;
  unsigned char const* p = d + cursor_ + 3;
  detail::Arena* const arena = b.arena;
  char* cur = detail::Arena::curOf(arena);
  char* end = detail::Arena::endOf(arena);
  unsigned long const mark = b.size;
  // The stack as pointers: first is this record's first item, it the next
  // free slot, last the end of the stack; byteEnd the slot from which on the
  // byte index no longer serves (255 items), or null when the fast path is
  // off (no index yet, the index widened, or the record mixed).
  Item* first = b.items + mark;
  Item* it = first;
  Item* last = b.items + b.capacity;
  Item* byteEnd = nullptr;
  unsigned char* index8 = nullptr;
  unsigned int* index32 = nullptr;
  // The simple-value bitmap starts all ones; the first value that is not
  // simple turns the record "mixed": from then on every item goes through
  // the general path, which keeps the bitmap (a tag absent from the index
  // is never looked up in it).
  unsigned char* bits = nullptr;
  bool mixed = false;
  // An empty record (its end marker or the end of the bytes right after the
  // begin marker) gets no index.
  if (p < e && !detail::isEnd(data_, size_, static_cast<unsigned long>(p - d))) {
    index8 = static_cast<unsigned char*>(take(cur, end, arena, kIndexAlloc));
    fillOnes(index8);
    bits = index8 + 256;
    byteEnd = first + 255;
  }
  for (;;) {
    ValueBase* value;
    unsigned char tag;
    bool simple = true;
    // The common item first: a tag below 255 and a simple value with one
    // size byte whose data is all there (what scanSimple would find).
    if (e - p >= 4 && p[0] != 0xFF && (p[1] == 0x01 || p[1] == 0xF1) && p[2] != 0 &&
        e - p - 3 >= p[2]) {
      unsigned long const n = p[2];
      tag = p[0];
      value = new (take(cur, end, arena, sizeof(SimpleValue)))
          SimpleValue(istr(reinterpret_cast<char const*>(p + 3), n), p[1] == 0xF1);
      p += 3 + n;
      if (it < byteEnd) {  // the usual case
        index8[tag] = static_cast<unsigned char>(it - first);
        if (it == last) {
          b.size = static_cast<unsigned long>(it - b.items);
          b.more();
          first = b.items + mark;
          it = b.items + b.size;
          last = b.items + b.capacity;
          byteEnd = first + 255;
        }
        it->value = value;
        it->tag = tag;
        ++it;
        continue;
      }
    } else {
      if (p >= e) break;
      if (detail::isEnd(data_, size_, static_cast<unsigned long>(p - d))) {
        p += 3;
        break;
      }
      tag = *p++;
      if (p >= e) {
        ZEK_LOG_TRACE_AT(kParseValue, "eof: empty value");
        break;
      }
      unsigned long at = static_cast<unsigned long>(p - d);
      if (detail::isBegin(data_, size_, at)) {
        if (depth + 1 >= kMaxDepth) tooDeep();
        ComplexValue* const c = new (take(cur, end, arena, sizeof(ComplexValue))) ComplexValue();
        c->arena_ = arena;
        c->in_arena_ = true;
        value = c;
        simple = false;
      } else {
        detail::Simple const s = detail::scanSimple(data_, size_, at);
        p = d + at;
        if (s.kind != detail::SimpleScan::Simple) {
          noValue(s.kind);
          continue;
        }
        value = new (take(cur, end, arena, sizeof(SimpleValue)))
            SimpleValue(istr(s.data, s.size), s.text);
      }
    }
    // The general path into the index (widened past 255 items) and onto
    // the stack.
    unsigned long const count = static_cast<unsigned long>(it - first);
    if (it == last) {
      b.size = static_cast<unsigned long>(it - b.items);
      b.more();
      first = b.items + mark;
      it = b.items + b.size;
      last = b.items + b.capacity;
    }
    if (index8 && count >= 255) {
      b.size = static_cast<unsigned long>(it - b.items);
      detail::Arena::setCur(arena, cur);
      widen(b, index8, index32, bits, mark, count);
      cur = detail::Arena::curOf(arena);
      end = detail::Arena::endOf(arena);
    }
    if (tag != 255) {
      if (index8)
        index8[tag] = static_cast<unsigned char>(count);
      else
        index32[tag] = static_cast<unsigned int>(count);
      if (!simple) mixed = true;
      if (mixed) markSimple(bits, tag, simple);
    }
    byteEnd = index8 && !mixed ? first + 255 : nullptr;
    it->value = value;
    it->tag = tag;
    ++it;
    if (!simple) {
      b.size = static_cast<unsigned long>(it - b.items);
      cursor_ = static_cast<unsigned long>(p - d);
      detail::Arena::setCur(arena, cur);
      fill(b, static_cast<ComplexValue*>(value), depth + 1);
      p = d + cursor_;
      first = b.items + mark;
      it = b.items + b.size;
      last = b.items + b.capacity;
      cur = detail::Arena::curOf(arena);
      end = detail::Arena::endOf(arena);
    }
  }
  cursor_ = static_cast<unsigned long>(p - d);
  detail::Arena::setCur(arena, cur);
  b.size = static_cast<unsigned long>(it - b.items);
  finish(b, v, mark, index8 ? static_cast<void*>(index8) : index32, !index8);
}

// The index of the record being filled outgrows bytes (its 256th item):
// the positions so far go into an index of unsigned ints, with the bitmap.
void parser::widen(Build& b, unsigned char*& index8, unsigned int*& index32, unsigned char*& bits,
                   unsigned long mark, unsigned long count) {
  if (index32) return;
  void* const p = b.arena->allocate(256 * sizeof(unsigned int) + 32);
  index32 = static_cast<unsigned int*>(p);
  std::memset(index32, 0xFF, 256 * sizeof(unsigned int));
  unsigned char* const wideBits = bitmapOf(p, true);
  std::memcpy(wideBits, bits, 32);
  for (unsigned long i = 0; i < count; ++i) {
    unsigned char const t = b.items[mark + i].tag;
    if (t != 255) index32[t] = static_cast<unsigned int>(i);
  }
  index8 = nullptr;
  bits = wideBits;
}

// Moves the items decoded since mark into one array of the arena and hands
// v its index.
void parser::finish(Build& b, ComplexValue* v, unsigned long mark, void* index, bool wide) {
  unsigned long const n = b.size - mark;
  b.size = mark;
  b.done += n;
  b.check(b.size);
  if (!n) return;
  if (n > 0xFFFFFFFFul)
    ZEK_THROW_MSG_AT(kParseValue, zek::nbr::DecodeException, "more than 2^32 items");
  ComplexValue::Item* const items =
      static_cast<ComplexValue::Item*>(b.arena->allocate(n * sizeof(ComplexValue::Item)));
  std::memcpy(items, b.items + mark, n * sizeof(ComplexValue::Item));
  v->items_.data_ = items;
  v->items_.size_ = n;
  v->owned_from_ = n;
  v->index_ = index;
  v->wide_ = wide;
}

ValueBase* parser::readSimple() {
  detail::Simple const s = detail::scanSimple(data_, size_, cursor_);
  if (s.kind != detail::SimpleScan::Simple) {
    noValue(s.kind);
    return nullptr;
  }
  return ZEK_NEW_AT(kReadSimple, SimpleValue)(istr(s.data, s.size), s.text);
}

// --- Decoder ----------------------------------------------------------------

Decoder::~Decoder() {
  value_ = nullptr;
  detail::Arena::release(arena_);
}

// The arena is taken out of the decoder while it is reset: when the reset
// has to make a new slab and that fails, the decoder holds none (the next
// decode makes one) rather than one already freed.
void Decoder::clear() {
  value_ = nullptr;
  detail::Arena* const a = arena_;
  arena_ = nullptr;
  if (a) arena_ = detail::Arena::reset(a);
}

ValueBase* Decoder::decode(istr bytes) {
  clear();
  if (!arena_)
    arena_ = detail::Arena::make(firstSlab(bytes.data() ? bytes.size() : 0, limits_.maxValues));
  parser p(bytes);
  value_ = p.decode(&limits_, arena_);
  return value_;
}

}  // namespace nbr
}  // namespace zek
