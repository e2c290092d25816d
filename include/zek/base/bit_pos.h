// zek/base/bit_pos.h - BitPos, a bit position, and BitsSub, a run of bits.
//
// BitPos is byte_no (16 bits) and bit_no (0 to 7); its total is
// byte_no * 8 + bit_no.  A total beyond the 16-bit byte range keeps only the
// low 16 bits of its byte number.  BitsSub is a begin position and a size in
// bits; end() is the position size bits after begin.  Plain values.
#ifndef ZEK_BASE_BIT_POS_H
#define ZEK_BASE_BIT_POS_H

#include <cstdint>

#include "zek/base/export.h"

namespace zek {

class ZEK_API BitPos {
 public:
  BitPos() : byte_no_(0), bit_no_(0) {}
  // The bit number is kept to 0-7 (bit & 7).
  BitPos(unsigned short byte, unsigned char bit)
      : byte_no_(byte), bit_no_(static_cast<unsigned char>(bit & 7)) {}
  // From a total, as fromTotal; implicit (BitPos p = 13UL; is bit 5 of
  // byte 1).
  BitPos(unsigned long total) { fromTotal(total); }
  BitPos(BitPos const&) = default;
  BitPos& operator=(BitPos const&) = default;

  // byte_no = total / 8 (kept to 16 bits), bit_no = total % 8.
  BitPos& fromTotal(unsigned long total) {
    byte_no_ = static_cast<unsigned short>(total / 8);
    bit_no_ = static_cast<unsigned char>(total % 8);
    return *this;
  }
  unsigned long toTotal() const { return static_cast<unsigned long>(byte_no_) * 8 + bit_no_; }
  unsigned short byte_no() const { return byte_no_; }
  unsigned char bit_no() const { return bit_no_; }

  bool operator==(BitPos const& o) const { return byte_no_ == o.byte_no_ && bit_no_ == o.bit_no_; }
  bool operator!=(BitPos const& o) const { return !(*this == o); }

 private:
  unsigned short byte_no_;
  unsigned char bit_no_;
};

class ZEK_API BitsSub {
 public:
  BitsSub(BitPos const& begin, unsigned long size) : begin_(begin), size_(size) {}

  BitPos const& begin() const { return begin_; }
  unsigned long size() const { return size_; }
  // The position of begin's total + size.
  BitPos end() const { return BitPos(begin_.toTotal() + size_); }

 private:
  BitPos begin_;
  unsigned long size_;
};

}  // namespace zek

#endif  // ZEK_BASE_BIT_POS_H
