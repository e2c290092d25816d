// octets<N>: the refusal of an unsigned long that does not fit 32 bits (the
// rest is inline).
#include "zek/base/octets.h"

#include "zek/base/exception.h"
#include "zek/base/throw.h"

namespace zek {
namespace detail {

void throwHtonRange() {
  ZEK_THROW_MSG_AT("zek::hton", OutOfRangeException, "value does not fit 32 bits");
}

}  // namespace detail
}  // namespace zek
