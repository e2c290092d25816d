// zek/base/octets.h - octets<N>, N bytes of a value in network order, and
// the byte-order helpers hton / ntoh.
//
// octets<N> (N = 2, 4, 8) holds the value most significant byte first.
// hton turns an unsigned integer into its octets, ntoh reads them back.  The
// 32-bit form takes unsigned int or unsigned long; an unsigned long value
// that does not fit 32 bits is refused with OutOfRangeException (reported,
// at "zek::hton"), never cut.
#ifndef ZEK_BASE_OCTETS_H
#define ZEK_BASE_OCTETS_H

#include <cstring>

#include "zek/base/export.h"

namespace zek {

template <unsigned N>
class octets {
  static_assert(N == 2 || N == 4 || N == 8, "octets<N> is for 2, 4 or 8 bytes");

 public:
  octets() { std::memset(data_, 0, N); }
  // Copies min(length, N) bytes; the rest stay 0.
  octets(unsigned char const* p, unsigned long length) {
    std::memset(data_, 0, N);
    if (p) std::memcpy(data_, p, length < N ? length : N);
  }
  octets(octets const&) = default;
  octets& operator=(octets const&) = default;

  static constexpr unsigned long size() { return N; }
  unsigned char& operator[](unsigned long i) { return data_[i]; }
  unsigned char operator[](unsigned long i) const { return data_[i]; }
  unsigned char const* data() const { return data_; }
  unsigned char* data() { return data_; }

  bool operator==(octets const& o) const { return std::memcmp(data_, o.data_, N) == 0; }
  bool operator!=(octets const& o) const { return !(*this == o); }

 private:
  unsigned char data_[N];
};

namespace detail {
template <unsigned N, class T>
octets<N> toOctets(T v) {
  octets<N> o;
  for (unsigned i = 0; i < N; ++i) o[N - 1 - i] = static_cast<unsigned char>(v >> (8 * i));
  return o;
}
template <class T, unsigned N>
T fromOctets(octets<N> const& o) {
  T v = 0;
  for (unsigned i = 0; i < N; ++i) v = static_cast<T>((v << 8) | o[i]);
  return v;
}
[[noreturn]] ZEK_API void throwHtonRange();
}  // namespace detail

inline octets<2> hton(unsigned short v) { return detail::toOctets<2>(v); }
inline octets<4> hton(unsigned int v) { return detail::toOctets<4>(v); }
inline octets<4> hton(unsigned long v) {
  if (v > 0xFFFFFFFFUL) detail::throwHtonRange();
  return detail::toOctets<4>(v);
}
inline octets<8> hton(unsigned long long v) { return detail::toOctets<8>(v); }

inline unsigned short ntoh(octets<2> const& o) { return detail::fromOctets<unsigned short>(o); }
inline unsigned long ntoh(octets<4> const& o) { return detail::fromOctets<unsigned long>(o); }
inline unsigned long long ntoh(octets<8> const& o) {
  return detail::fromOctets<unsigned long long>(o);
}

}  // namespace zek

#endif  // ZEK_BASE_OCTETS_H
