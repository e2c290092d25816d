// codepage_cp936_table.h - the generated code page 936 tables (private to the
// library's sources; see scripts/gen-cp936 for how each is filled).
#ifndef ZEK_SRC_OS_CODEPAGE_CP936_TABLE_H
#define ZEK_SRC_OS_CODEPAGE_CP936_TABLE_H

namespace zek {
namespace os {
namespace cp936 {

// Internal to the library: hidden, so that the converters address them
// directly rather than through the symbol table.
#define ZEK_CP936_TABLE extern __attribute__((visibility("hidden")))

// kSingle entries that are not units.
enum : unsigned short { kLead = 0xFFFF, kInvalid = 0xFFFE };

// Bytes 0x80-0xFF: kLead, kInvalid, or the byte's own unit.
ZEK_CP936_TABLE unsigned short const kSingle[128];
// kPairs[lead - 0x80][trail]: the pair's unit; 0 when refused or when the
// first byte is no lead byte.
ZEK_CP936_TABLE unsigned short const kPairs[128][256];
// kUnitRows[kUnitRow[u >> 8]][u & 0xFF]: lead << 8 | trail, the one byte,
// or 0 when the unit has no form (row 0 is all 0).  Not for ASCII.
ZEK_CP936_TABLE unsigned char const kUnitRow[256];
ZEK_CP936_TABLE unsigned short const kUnitRows[][256];
ZEK_CP936_TABLE unsigned const kUnitRowCount;

}  // namespace cp936
}  // namespace os
}  // namespace zek

#undef ZEK_CP936_TABLE

#endif  // ZEK_SRC_OS_CODEPAGE_CP936_TABLE_H
