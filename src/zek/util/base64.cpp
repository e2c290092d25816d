// Base64: table-driven encoding (one lookup per six bits pair, two per three
// bytes) and lenient decoding with a fast path for runs of clean groups.
#include "zek/util/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "zek/base/bytes.h"

namespace zek {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned long kLineChars = 76;
constexpr unsigned long kLineBytes = 57;  // the input of one full line

// Two alphabet characters for every 12-bit value, the first in the low
// byte (the order of memory on this little-endian target).
struct PairTable {
  std::uint16_t pair[4096];
};
constexpr PairTable makePairs() {
  PairTable t{};
  for (int v = 0; v < 4096; ++v)
    t.pair[v] = static_cast<std::uint16_t>(static_cast<unsigned char>(kAlphabet[v >> 6]) |
                                           (static_cast<unsigned char>(kAlphabet[v & 63]) << 8));
  return t;
}
constexpr PairTable kPairs = makePairs();

// The 6-bit value of a regular alphabet character, shifted into its place in
// a group of four; kBad for "=" and every other character, so one test
// tells whether a group of four takes the fast path.
constexpr std::uint32_t kBad = 0x01000000u;
struct DecodeTables {
  std::uint32_t d[4][256];
  signed char value[256];  // 0-63 for the alphabet, -2 for "=", -1 otherwise
};
constexpr int alphabetValue(int c) {
  return c >= 'A' && c <= 'Z'   ? c - 'A'
         : c >= 'a' && c <= 'z' ? c - 'a' + 26
         : c >= '0' && c <= '9' ? c - '0' + 52
         : c == '+'             ? 62
         : c == '/'             ? 63
                                : -1;
}
constexpr DecodeTables makeDecode() {
  DecodeTables t{};
  for (int c = 0; c < 256; ++c) {
    int const v = alphabetValue(c);
    t.value[c] = static_cast<signed char>(c == '=' ? -2 : v);
    for (int k = 0; k < 4; ++k)
      t.d[k][c] = v < 0 ? kBad : static_cast<std::uint32_t>(v) << (6 * (3 - k));
  }
  return t;
}
constexpr DecodeTables kDecode = makeDecode();

inline void encodeTriple(unsigned char const* in, char* out) {
  std::uint32_t const v =
      (static_cast<std::uint32_t>(in[0]) << 16) | (static_cast<std::uint32_t>(in[1]) << 8) | in[2];
  std::uint32_t const o = static_cast<std::uint32_t>(kPairs.pair[v >> 12]) |
                          (static_cast<std::uint32_t>(kPairs.pair[v & 0xFFF]) << 16);
  std::memcpy(out, &o, 4);
}

// Six bytes to eight characters; reads eight bytes of input.
inline void encodeSix(unsigned char const* in, char* out) {
  std::uint64_t v;
  std::memcpy(&v, in, 8);
  v = __builtin_bswap64(v);  // in[0] in the top byte
  std::uint64_t const o = static_cast<std::uint64_t>(kPairs.pair[(v >> 52) & 0xFFF]) |
                          (static_cast<std::uint64_t>(kPairs.pair[(v >> 40) & 0xFFF]) << 16) |
                          (static_cast<std::uint64_t>(kPairs.pair[(v >> 28) & 0xFFF]) << 32) |
                          (static_cast<std::uint64_t>(kPairs.pair[(v >> 16) & 0xFFF]) << 48);
  std::memcpy(out, &o, 8);
}

// n bytes (a multiple of 3) to 4n/3 characters.  Uses the eight-byte reads
// while at least eight input bytes remain readable (avail from in).
inline char* encodeRun(unsigned char const* in, unsigned long n, unsigned long avail, char* out) {
  unsigned long k = 0;
  while (n - k >= 6 && avail - k >= 8) {
    encodeSix(in + k, out);
    k += 6;
    out += 8;
  }
  for (; k < n; k += 3, out += 4) encodeTriple(in + k, out);
  return out;
}

}  // namespace

char Base64::encode(unsigned char v) { return kAlphabet[v & 63]; }

unsigned char Base64::decode(char c) {
  int const v = alphabetValue(static_cast<unsigned char>(c));
  return static_cast<unsigned char>(v < 0 || c == '/' ? 63 : v);
}

bool Base64::isBase64(char c) { return kDecode.value[static_cast<unsigned char>(c)] != -1; }

unsigned long Base64::encodedSize(unsigned long n) {
  unsigned long const chars = (n / 3 + (n % 3 ? 1 : 0)) * 4;
  unsigned long const breaks = chars ? (chars - 1) / kLineChars : 0;
  return chars + 2 * breaks;
}

void Base64::encodeInto(unsigned char const* in, unsigned long n, char* out) {
  unsigned long pos = 0;
  while (n - pos > kLineBytes) {  // more than one line of text remains
    out = encodeRun(in + pos, kLineBytes, n - pos, out);
    *out++ = '\r';
    *out++ = '\n';
    pos += kLineBytes;
  }
  unsigned long const whole = (n - pos) / 3 * 3;
  out = encodeRun(in + pos, whole, n - pos, out);
  pos += whole;
  unsigned long const rest = n - pos;
  if (rest) {
    unsigned char const b0 = in[pos];
    unsigned char const b1 = rest == 2 ? in[pos + 1] : 0;
    out[0] = encode(static_cast<unsigned char>(b0 >> 2));
    out[1] = encode(static_cast<unsigned char>(((b0 & 3) << 4) | (b1 >> 4)));
    out[2] = rest == 2 ? encode(static_cast<unsigned char>((b1 & 15) << 2)) : '=';
    out[3] = '=';
  }
}

namespace {
// Whether the view lies in [p, p + n): then the output cannot be cleared or
// reallocated before the input has been read.
bool inside(istr in, void const* p, unsigned long n) {
  char const* b = static_cast<char const*>(p);
  return p && in.data() >= b && in.data() < b + n;
}
}  // namespace

void Base64::encode(istr in, String& out) {
  if (in.empty()) return;
  if (inside(in, out.data(), out.capacity() + 1)) {
    String tmp;
    encode(in, tmp);
    out.swap(tmp);
    return;
  }
  unsigned long const n = encodedSize(in.size());
  out.clear();
  out.resize(n);
  encodeInto(reinterpret_cast<unsigned char const*>(in.data()), in.size(), &out[0]);
}

void Base64::encode(std::vector<unsigned char> const& in, String& out) {
  if (in.empty()) return;
  encode(istr(in.data(), in.size()), out);
}

unsigned long Base64::decodeInto(unsigned char const* in, unsigned long n, unsigned char* out) {
  unsigned char* o = out;
  char quad[4];
  int q = 0;
  unsigned long i = 0;
  auto emit = [&o](char const* g) {
    unsigned char const d0 = decode(g[0]), d1 = decode(g[1]), d2 = decode(g[2]), d3 = decode(g[3]);
    *o++ = static_cast<unsigned char>((d0 << 2) | (d1 >> 4));
    if (g[2] != '=') *o++ = static_cast<unsigned char>((d1 << 4) | (d2 >> 2));
    if (g[3] != '=') *o++ = static_cast<unsigned char>((d2 << 6) | d3);
  };
  while (i < n) {
    if (q == 0) {
      // Clean groups of four regular characters, three bytes each.
      while (n - i >= 4) {
        std::uint32_t const x = kDecode.d[0][in[i]] | kDecode.d[1][in[i + 1]] |
                                kDecode.d[2][in[i + 2]] | kDecode.d[3][in[i + 3]];
        if (x & kBad) break;
        o[0] = static_cast<unsigned char>(x >> 16);
        o[1] = static_cast<unsigned char>(x >> 8);
        o[2] = static_cast<unsigned char>(x);
        o += 3;
        i += 4;
      }
      if (i >= n) break;
    }
    unsigned char const c = in[i++];
    if (kDecode.value[c] == -1) continue;  // not alphabet nor padding: dropped
    quad[q++] = static_cast<char>(c);
    if (q == 4) {
      emit(quad);
      q = 0;
    }
  }
  if (q) {
    while (q < 4) quad[q++] = 'A';
    emit(quad);
  }
  return static_cast<unsigned long>(o - out);
}

namespace {
// Room for the decoded bytes of n characters: three per started group.
unsigned long decodedRoom(unsigned long n) { return (n / 4 + 1) * 3; }

bool holdsBase64(unsigned char const* p, unsigned long n) {
  for (unsigned long i = 0; i < n; ++i)
    if (kDecode.value[p[i]] != -1) return true;
  return false;
}
}  // namespace

void Base64::decode(istr in, std::vector<unsigned char>& out) {
  unsigned char const* p = reinterpret_cast<unsigned char const*>(in.data());
  if (in.empty() || !holdsBase64(p, in.size())) return;
  if (inside(in, out.data(), out.capacity())) {
    std::vector<unsigned char> tmp;
    decode(in, tmp);
    out.swap(tmp);
    return;
  }
  out.clear();
  out.resize(decodedRoom(in.size()));
  out.resize(decodeInto(p, in.size(), out.data()));
}

void Base64::decode(istr in, Bytes& out) {
  if (inside(in, out.buffer(), out.max_size())) {
    Bytes tmp;
    decode(in, tmp);
    out.swap(tmp);
    return;
  }
  out.size(0);
  if (in.empty()) return;
  unsigned char const* p = reinterpret_cast<unsigned char const*>(in.data());
  out.init(decodedRoom(in.size()));
  out.size(decodeInto(p, in.size(), out.buffer()));
}

}  // namespace zek
