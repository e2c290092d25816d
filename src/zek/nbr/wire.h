// zek/nbr/wire.h - the scanning rules of the nbr wire format shared by
// the tree decoder (parser.cpp) and the pull reader (reader.cpp), so that
// both cut the bytes into values in exactly the same places; and the arena
// that holds a decoded tree (private to the library).
#ifndef ZEK_NBR_WIRE_H
#define ZEK_NBR_WIRE_H

#include <cstddef>
#include <cstdlib>
#include <new>

namespace zek {
namespace nbr {

class ComplexValue;

namespace detail {

// True when every byte is 01..7F: such text is the same in UTF-8 and in the
// narrow code page, so it needs no conversion.  (NUL is left to the
// converters.)
inline bool isAscii(char const* p, unsigned long n) {
  unsigned long i = 0;
  for (; i + 8 <= n; i += 8) {
    unsigned long long w;
    __builtin_memcpy(&w, p + i, 8);
    // a byte with its top bit set, or a zero byte
    if ((w & 0x8080808080808080ULL) || ((w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL))
      return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) - 1u >= 0x7Fu) return false;
  return true;
}

inline bool isMarker(char const* data, unsigned long size, unsigned long pos, unsigned char last) {
  return size - pos >= 3 && static_cast<unsigned char>(data[pos]) == 0xFF &&
         data[pos + 1] == 0x01 && static_cast<unsigned char>(data[pos + 2]) == last;
}
inline bool isBegin(char const* data, unsigned long size, unsigned long pos) {
  return isMarker(data, size, pos, 0x28);
}
inline bool isEnd(char const* data, unsigned long size, unsigned long pos) {
  return isMarker(data, size, pos, 0x29);
}

// What the bytes at a simple value's position hold.  Every kind but
// Simple decodes to no value in the tree; the numbers are the trace
// entries the tree decoder writes for them.
enum class SimpleScan : unsigned char {
  Simple,    // data view made (possibly cut short by the end of the bytes)
  AtEnd,     // no byte left ("empty iptr_")
  Null,      // head 00 ("zero length of size")
  HeadOnly,  // nothing after the head ("no data after length of size")
  Marker,    // head FF: a cut or stray marker
  BadLos,    // los above 4: refused ("lengthOfSize > 4")
  SizeCut,   // fewer size bytes than los
  NoSize,    // los 0 under the text nibble ("empty size")
  Empty,     // size 0 (the empty item, an empty text): no entry
  SizeOnly   // nothing after the size ("no data after size")
};

struct Simple {
  SimpleScan kind;
  bool text;
  bool cut;  // fewer data bytes than the size says
  char const* data;
  unsigned long size;
};

// Scans the simple value at pos, advancing pos exactly as the decoder
// consumes bytes (a BadLos leaves pos after the head).
inline Simple scanSimple(char const* d, unsigned long size, unsigned long& pos) {
  Simple r{SimpleScan::AtEnd, false, false, nullptr, 0};
  if (pos >= size) return r;
  unsigned char const head = static_cast<unsigned char>(d[pos++]);
  if (head == 0) {
    r.kind = SimpleScan::Null;
    return r;
  }
  if (pos >= size) {
    r.kind = SimpleScan::HeadOnly;
    return r;
  }
  if (head == 0xFF) {
    r.kind = SimpleScan::Marker;
    return r;
  }
  r.text = (head & 0xF0) == 0xF0;
  unsigned long const los = head & 0x0F;
  if (los > 4) {
    r.kind = SimpleScan::BadLos;
    return r;
  }
  if (size - pos < los) {
    r.kind = SimpleScan::SizeCut;
    return r;
  }
  if (los == 0) {
    r.kind = SimpleScan::NoSize;
    return r;
  }
  unsigned long n = 0;
  for (unsigned long i = los; i > 0; --i) n = (n << 8) | static_cast<unsigned char>(d[pos + i - 1]);
  pos += los;
  if (n == 0) {
    r.kind = SimpleScan::Empty;
    return r;
  }
  if (pos >= size) {
    r.kind = SimpleScan::SizeOnly;
    return r;
  }
  unsigned long const left = size - pos;
  r.kind = SimpleScan::Simple;
  r.cut = n > left;
  r.data = d + pos;
  r.size = n < left ? n : left;
  pos += r.size;
  return r;
}

// The memory of one decoded tree: a chain of slabs from which values, item
// arrays and tag indexes are cut by bumping a pointer.  Nothing is freed
// piecemeal; release() runs the registered clean-ups (complex values of the
// tree that a caller changed with add()) and frees every slab at once;
// reset() does the same but keeps the memory for the next tree (a
// Decoder's).  The Arena itself lives at the start of its first slab.  One
// thread at a time.  The tree decoder bumps the free range in its own
// registers and writes it back before anything else allocates.
class Arena {
 public:
  // A new arena whose first slab has room for about hint bytes.
  static Arena* make(unsigned long hint);
  // Runs the clean-ups, frees the slabs (the first one may be kept for the
  // next decode of this thread).
  static void release(Arena* a) noexcept;
  // Runs the clean-ups and empties the arena for the next tree.  One slab is
  // reused from its start; after a tree that needed several, they are
  // replaced by one slab of their total size (up to the growth bound), so
  // that the next tree of that size fits in one.  Answers the arena to use
  // from now on (a new one when the slabs were replaced).
  static Arena* reset(Arena* a);

  void* allocate(std::size_t n) {
    n = (n + 7) & ~static_cast<std::size_t>(7);
    if (n > static_cast<std::size_t>(end_ - cur_)) return grow(n);
    void* p = cur_;
    cur_ += n;
    return p;
  }
  // A complex value of this tree that must be destroyed before the slabs go.
  void addCleanup(ComplexValue* v);

  // For a decoder that keeps the free range [cur, end) in its own
  // registers: read it, write cur back, and the slow path of a bump at cur
  // (cur written back, a slab added).
  static char* curOf(Arena const* a) { return a->cur_; }
  static char* endOf(Arena const* a) { return a->end_; }
  static void setCur(Arena* a, char* cur) { a->cur_ = cur; }
  static void* takeSlow(Arena* a, char* cur, std::size_t n) {
    a->cur_ = cur;
    return a->grow(n);
  }

 private:
  struct Slab {
    Slab* next;
    std::size_t size;  // bytes after the header
  };
  struct Cleanup {
    Cleanup* next;
    ComplexValue* value;
  };
  Arena() {}
  void* grow(std::size_t n);
  void runCleanups() noexcept;

  Slab* first_ = nullptr;
  Slab* last_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  char* start_ = nullptr;  // the first byte of the first slab after the arena
  std::size_t next_ = 0;
  Cleanup* cleanups_ = nullptr;
};

}  // namespace detail
}  // namespace nbr
}  // namespace zek

#endif  // ZEK_NBR_WIRE_H
