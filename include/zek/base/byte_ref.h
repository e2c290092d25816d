// zek/base/byte_ref.h - ByteRef, a masked read of one byte from a slice.
//
// Holds a reference to a target byte and a mask.  Applied to a StringSlice
// it reads one byte as StringSlice::operator>> does (throwing
// OutOfRangeException at the end), stores it in the target and then keeps
// only the bits of the mask.  Owns nothing; the target must outlive it.
#ifndef ZEK_BASE_BYTE_REF_H
#define ZEK_BASE_BYTE_REF_H

#include "zek/base/export.h"
#include "zek/string/string_slice.h"

namespace zek {

class ZEK_API ByteRef {
 public:
  ByteRef(unsigned char& target, unsigned char mask) : target_(&target), mask_(mask) {}

  // target = (next byte of s) & mask; returns s.
  StringSlice& operator()(StringSlice& s) const {
    s >> *target_;
    *target_ = static_cast<unsigned char>(*target_ & mask_);
    return s;
  }

  unsigned char& target() const { return *target_; }
  unsigned char mask() const { return mask_; }

 private:
  unsigned char* target_;
  unsigned char mask_;
};

}  // namespace zek

#endif  // ZEK_BASE_BYTE_REF_H
