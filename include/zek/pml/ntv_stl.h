// zek/pml/ntv_stl.h - storing the library's value types in a unit and
// reading them back.
//
// Free operators beside the members of ntv::Unit (which cover the built-in
// types and the narrow strings):
//
//   type                              stored text                 read back
//   Bit Short Ushort Long Ulong       as the plain type           Bit: a short, set when non-zero;
//   Longlong Ulonglong Float Double                               the others as their plain types
//   Char Byte                         the number in decimal       read as a number and narrowed
//   Time                              microseconds in decimal     set in all cases (0 when the
//                                                                 text does not parse); the result
//                                                                 tells whether it parsed
//   Bytes                             Base64 text, and the unit's Base64 decoding of the text
//                                     type becomes "base64"       whatever the type (true for a
//                                     leaf)
//   iwstr, wstring, wide C string     converted to code page 936  wstring: converted back
//
// Every reader answers false and leaves the variable unchanged (except Time)
// when the unit holds no leaf or the text does not parse.
#ifndef ZEK_PML_NTV_STL_H
#define ZEK_PML_NTV_STL_H

#include "zek/base/bytes.h"
#include "zek/base/export.h"
#include "zek/base/scalar.h"
#include "zek/base/time.h"
#include "zek/base/types.h"
#include "zek/pml/ntv.h"
#include "zek/string/iwstr.h"

namespace zek {
namespace pml {
namespace ntv {

ZEK_API void operator<<(Unit& u, Bit const& v);
ZEK_API void operator<<(Unit& u, Char const& v);
ZEK_API void operator<<(Unit& u, Byte const& v);
ZEK_API void operator<<(Unit& u, Short const& v);
ZEK_API void operator<<(Unit& u, Ushort const& v);
ZEK_API void operator<<(Unit& u, Long const& v);
ZEK_API void operator<<(Unit& u, Ulong const& v);
ZEK_API void operator<<(Unit& u, Longlong const& v);
ZEK_API void operator<<(Unit& u, Ulonglong const& v);
ZEK_API void operator<<(Unit& u, Float const& v);
ZEK_API void operator<<(Unit& u, Double const& v);
ZEK_API void operator<<(Unit& u, Time const& v);
ZEK_API void operator<<(Unit& u, Bytes const& v);
ZEK_API void operator<<(Unit& u, iwstr v);
ZEK_API void operator<<(Unit& u, wstring const& v);
ZEK_API void operator<<(Unit& u, unsigned short const* v);

ZEK_API bool operator>>(Unit const& u, Bit& v);
ZEK_API bool operator>>(Unit const& u, Char& v);
ZEK_API bool operator>>(Unit const& u, Byte& v);
ZEK_API bool operator>>(Unit const& u, Short& v);
ZEK_API bool operator>>(Unit const& u, Ushort& v);
ZEK_API bool operator>>(Unit const& u, Long& v);
ZEK_API bool operator>>(Unit const& u, Ulong& v);
ZEK_API bool operator>>(Unit const& u, Longlong& v);
ZEK_API bool operator>>(Unit const& u, Ulonglong& v);
ZEK_API bool operator>>(Unit const& u, Float& v);
ZEK_API bool operator>>(Unit const& u, Double& v);
ZEK_API bool operator>>(Unit const& u, Time& v);
ZEK_API bool operator>>(Unit const& u, Bytes& v);
ZEK_API bool operator>>(Unit const& u, wstring& v);

}  // namespace ntv
}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_NTV_STL_H
