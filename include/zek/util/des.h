// zek/util/des.h - C3DES, the Data Encryption Standard (FIPS PUB 46-3) on
// byte buffers.
//
// Single DES (one pass per block, despite the name), electronic codebook
// mode (each 8-byte block on its own: no chaining, no initialisation
// vector), zero padding of a short last block (nothing marks the padding).
// The key is 8 bytes; the low bit of each key byte (the parity bit) has no
// effect.  Callers provide the key; the library holds none.
//
// An object is the working area of one call: every call rebuilds its state
// (the key schedule once per call).  It may be reused for any number of
// calls, one at a time; threads use separate objects.
#ifndef ZEK_UTIL_DES_H
#define ZEK_UTIL_DES_H

#include <cstdint>

#include "zek/base/export.h"

namespace zek {

class ZEK_API C3DES {
 public:
  C3DES();

  // Processes len bytes at in into out with the 8 bytes at key: mode 1
  // deciphers, any other mode enciphers.  out needs room for len rounded up
  // to a multiple of 8; it may be the same buffer as in (or overlap it in any
  // way).  Answers true; len 0 writes nothing.  A negative len or a null
  // buffer or key with len > 0 writes nothing and answers false.
  bool DoDES3(unsigned char mode, unsigned char* in, int len, unsigned char* out,
              unsigned char* const key);

 private:
  // The 16 round subkeys from key_, in reverse order when deciphering.
  void schedule();

  unsigned char key_[8];
  // The padded last block and its result.
  unsigned char in_[8];
  unsigned char out_[8];
  // Per round two words, each holding four of the eight 6-bit groups of the
  // subkey in one byte each (groups 1, 3, 5, 7 and 2, 4, 6, 8).
  std::uint32_t kn_[32];
  unsigned char mode_;
};

}  // namespace zek

#endif  // ZEK_UTIL_DES_H
