// zek/string/mem.h - Mem, a raw window over a caller's memory.
//
// Two words (data, size - in that order, unlike the text views); never owns
// memory.  copy() writes no terminator; copyZ() terminates inside the window.
#ifndef ZEK_STRING_MEM_H
#define ZEK_STRING_MEM_H

#include <iosfwd>

#include "zek/base/export.h"
#include "zek/base/types.h"
#include "zek/string/istr.h"

namespace zek {

class ZEK_API Mem {
 public:
  Mem() : data_(nullptr), size_(0) {}
  Mem(void* p, unsigned long size) : data_(p), size_(size) {}
  Mem(Mem const&) = default;
  Mem& operator=(Mem const&) = default;

  void* data() const { return data_; }
  unsigned long size() const { return size_; }

  // MemSet(data, c, size).
  Mem& fill(int c);
  // MemCopy of min(size, s.size()) bytes; no terminator.
  Mem& copy(istr const& s);
  Mem& operator=(istr const& s) { return copy(s); }
  // Copies min(size - 1, s.size()) bytes and a NUL; nothing when size is 0.
  Mem& copyZ(istr const& s);
  // MemCmp over the common length, else size - s.size() (clamped to int).
  int cmp(istr const& s) const;

  operator istr() const { return istr(static_cast<char const*>(data_), size_); }

  // As istr(data, size).dump(os).
  void dump(std::ostream& os) const;

 private:
  void* data_;
  unsigned long size_;
};

}  // namespace zek

#endif  // ZEK_STRING_MEM_H
