// DES from the tables of FIPS PUB 46-3.
//
// Speed arrangement (same results as the textbook steps):
//  - the initial and final permutations are five masked swaps of bit groups
//    between the two halves (the permutation factors into them), checked
//    against the standard's tables by the known-answer tests;
//  - the expansion E is not built: group j of E(R) is R rotated so that its
//    six bits are the low bits, and groups 1, 3, 5, 7 (2, 4, 6, 8) sit one
//    byte apart in R rotated right by 3 (left by 1);
//  - each S-box is merged with the P permutation into 64 32-bit words, so a
//    round is eight lookups and exclusive-ors; both halves are kept rotated
//    left by one bit through the rounds (the merged tables too), which saves
//    a rotation per round;
//  - the key schedule is computed once per call.
// All tables are computed at compile time from the standard's tables.
#include "zek/util/des.h"

#include <cstring>
#include <vector>

namespace zek {

namespace {

typedef unsigned char u8;
typedef std::uint32_t u32;
typedef std::uint64_t u64;

// Bit positions count from 1 at the most significant bit, as in the standard.
constexpr u8 kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                        62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                        57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                        61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr u8 kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                        38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                        36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                        34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr u8 kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                       2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr u8 kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                         35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                         46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr u8 kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                         26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                         51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr u8 kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr u8 kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Exchanges the bits of a selected by m << n with the bits of b selected by m.
constexpr void swapMove(u32& a, u32& b, unsigned n, u32 m) {
  u32 const t = ((a >> n) ^ b) & m;
  b ^= t;
  a ^= t << n;
}

// IP on the block held as two big-endian halves: l, r become L0, R0.
constexpr void initialPermutation(u32& l, u32& r) {
  swapMove(l, r, 4, 0x0F0F0F0Fu);
  swapMove(l, r, 16, 0x0000FFFFu);
  swapMove(r, l, 2, 0x33333333u);
  swapMove(r, l, 8, 0x00FF00FFu);
  swapMove(l, r, 1, 0x55555555u);
}

// IP^-1 (the steps of IP in reverse order).
constexpr void finalPermutation(u32& l, u32& r) {
  swapMove(l, r, 1, 0x55555555u);
  swapMove(r, l, 8, 0x00FF00FFu);
  swapMove(r, l, 2, 0x33333333u);
  swapMove(l, r, 16, 0x0000FFFFu);
  swapMove(l, r, 4, 0x0F0F0F0Fu);
}

// The swaps are exactly the standard's permutations: both are linear in the
// bits, so it is enough that every single-bit block lands where the table
// says.
constexpr bool swapsMatchTable(u8 const (&perm)[64], bool initial) {
  for (int in = 0; in < 64; ++in) {
    u32 l = in < 32 ? u32(1) << (31 - in) : 0;
    u32 r = in < 32 ? 0 : u32(1) << (63 - in);
    if (initial)
      initialPermutation(l, r);
    else
      finalPermutation(l, r);
    u64 const got = (u64(l) << 32) | r;
    u64 want = 0;
    for (int i = 0; i < 64; ++i)
      if (perm[i] - 1 == in) want |= u64(1) << (63 - i);
    if (got != want) return false;
  }
  return true;
}
static_assert(swapsMatchTable(kIP, true), "initial permutation");
static_assert(swapsMatchTable(kFP, false), "final permutation");

// S-box j merged with P: the permuted output for each 6-bit input, rotated
// left by one bit.
struct SPTables {
  u32 sp[8][64];
};
constexpr SPTables makeSP() {
  u32 single[32] = {};  // P's output mask of each input bit
  for (int i = 0; i < 32; ++i) single[kP[i] - 1] |= u32(1) << (31 - i);
  SPTables r{};
  for (int j = 0; j < 8; ++j)
    for (int v = 0; v < 64; ++v) {
      int const row = ((v >> 4) & 2) | (v & 1);
      int const col = (v >> 1) & 15;
      u32 const s = u32(kS[j][row * 16 + col]) << (28 - 4 * j);
      u32 out = 0;
      for (int b = 0; b < 32; ++b)
        if (s & (u32(1) << (31 - b))) out |= single[b];
      r.sp[j][v] = (out << 1) | (out >> 31);  // rotated as the halves are
    }
  return r;
}
constexpr SPTables kSP = makeSP();

inline u32 rotr(u32 x, unsigned k) { return (x >> k) | (x << (32 - k)); }
inline u32 rotl(u32 x, unsigned k) { return (x << k) | (x >> (32 - k)); }

// f(R, K) = P(S(E(R) ^ K)) with K as its two packed words; r and the result
// are rotated left by one bit.  Groups 1, 3, 5, 7 of E(R) sit one byte apart
// in R rotated right by 3, groups 2, 4, 6, 8 in R rotated left by 1.
inline u32 feistel(u32 r, u32 kOdd, u32 kEven) {
  u32 w = rotr(r, 4) ^ kOdd;
  u32 f = kSP.sp[0][(w >> 24) & 63] | kSP.sp[2][(w >> 16) & 63] | kSP.sp[4][(w >> 8) & 63] |
          kSP.sp[6][w & 63];
  w = r ^ kEven;
  f |= kSP.sp[1][(w >> 24) & 63] | kSP.sp[3][(w >> 16) & 63] | kSP.sp[5][(w >> 8) & 63] |
       kSP.sp[7][w & 63];
  return f;
}

inline u32 load32(u8 const* p) {
  return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}
inline void store32(u8* p, u32 v) {
  p[0] = static_cast<u8>(v >> 24);
  p[1] = static_cast<u8>(v >> 16);
  p[2] = static_cast<u8>(v >> 8);
  p[3] = static_cast<u8>(v);
}

// One block from in to out (which may be the same bytes).
inline void cryptBlock(u8 const* in, u8* out, u32 const* kn) {
  u32 l = load32(in);
  u32 r = load32(in + 4);
  initialPermutation(l, r);
  l = rotl(l, 1);
  r = rotl(r, 1);
  for (int i = 0; i < 32; i += 4) {
    l ^= feistel(r, kn[i], kn[i + 1]);
    r ^= feistel(l, kn[i + 2], kn[i + 3]);
  }
  // The halves swapped (R16 L16), then IP^-1.
  u32 a = rotr(r, 1);
  u32 b = rotr(l, 1);
  finalPermutation(a, b);
  store32(out, a);
  store32(out + 4, b);
}

// Two independent blocks with their rounds interleaved: a round of one
// block does not wait for the other, so the two dependency chains overlap.
// Both blocks are read before either is written.
inline void cryptTwoBlocks(u8 const* in, u8* out, u32 const* kn) {
  u32 l0 = load32(in), r0 = load32(in + 4);
  u32 l1 = load32(in + 8), r1 = load32(in + 12);
  initialPermutation(l0, r0);
  initialPermutation(l1, r1);
  l0 = rotl(l0, 1);
  r0 = rotl(r0, 1);
  l1 = rotl(l1, 1);
  r1 = rotl(r1, 1);
  for (int i = 0; i < 32; i += 4) {
    l0 ^= feistel(r0, kn[i], kn[i + 1]);
    l1 ^= feistel(r1, kn[i], kn[i + 1]);
    r0 ^= feistel(l0, kn[i + 2], kn[i + 3]);
    r1 ^= feistel(l1, kn[i + 2], kn[i + 3]);
  }
  u32 a0 = rotr(r0, 1), b0 = rotr(l0, 1);
  u32 a1 = rotr(r1, 1), b1 = rotr(l1, 1);
  finalPermutation(a0, b0);
  finalPermutation(a1, b1);
  store32(out, a0);
  store32(out + 4, b0);
  store32(out + 8, a1);
  store32(out + 12, b1);
}

}  // namespace

C3DES::C3DES() : key_(), in_(), out_(), kn_(), mode_(0) {}

void C3DES::schedule() {
  u64 const key = (u64(load32(key_)) << 32) | load32(key_ + 4);
  // PC1: C (28 bits) and D (28 bits), the parity bits left out.
  u32 c = 0, d = 0;
  for (int i = 0; i < 28; ++i) c = (c << 1) | static_cast<u32>((key >> (64 - kPC1[i])) & 1);
  for (int i = 28; i < 56; ++i) d = (d << 1) | static_cast<u32>((key >> (64 - kPC1[i])) & 1);
  bool const decipher = mode_ == 1;
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    u64 const cd = (u64(c) << 28) | d;  // 56 bits, bit 1 at position 55
    u32 groups[8] = {};
    for (int i = 0; i < 48; ++i) {
      u32 const bit = static_cast<u32>((cd >> (56 - kPC2[i])) & 1);
      groups[i / 6] = (groups[i / 6] << 1) | bit;
    }
    int const slot = decipher ? 15 - round : round;
    kn_[2 * slot] = (groups[0] << 24) | (groups[2] << 16) | (groups[4] << 8) | groups[6];
    kn_[2 * slot + 1] = (groups[1] << 24) | (groups[3] << 16) | (groups[5] << 8) | groups[7];
  }
}

bool C3DES::DoDES3(unsigned char mode, unsigned char* in, int len, unsigned char* out,
                   unsigned char* const key) {
  if (len == 0) return true;
  if (len < 0 || !in || !out || !key) return false;
  mode_ = mode;
  std::memcpy(key_, key, 8);
  schedule();

  unsigned long const n = static_cast<unsigned long>(len);
  unsigned long const total = (n + 7) / 8 * 8;
  // Block by block is safe when out starts at or before in (each block is
  // read before its own output is written) or the buffers are apart; an out
  // inside the input would overwrite unread input, so that case reads from a
  // copy.
  unsigned char const* src = in;
  std::vector<unsigned char> work;
  if (out > in && out < in + n) {
    work.assign(in, in + n);
    src = work.data();
  }
  unsigned long pos = 0;
  for (; pos + 16 <= n; pos += 16) cryptTwoBlocks(src + pos, out + pos, kn_);
  for (; pos + 8 <= n; pos += 8) cryptBlock(src + pos, out + pos, kn_);
  if (pos < total) {
    std::memset(in_, 0, sizeof in_);
    std::memcpy(in_, src + pos, n - pos);
    cryptBlock(in_, out_, kn_);
    std::memcpy(out + pos, out_, 8);
  }
  return true;
}

}  // namespace zek
