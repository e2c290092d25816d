// codepage_cp936_table.h - the generated code page 936 tables (private to the
// library's sources; see scripts/gen-cp936 for how each is filled).
#ifndef ZEK_SRC_STRING_CODEPAGE_CP936_TABLE_H
#define ZEK_SRC_STRING_CODEPAGE_CP936_TABLE_H

namespace zek {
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
// kPairsUtf8[lead - 0x80][trail]: the pair's unit in UTF-8, its bytes from
// the lowest byte up, their count in the top byte; 0 where kPairs is 0.
ZEK_CP936_TABLE unsigned const kPairsUtf8[128][256];
// kUnitBytes[u]: trail << 8 | lead (the bytes in memory order on a
// little-endian machine), the one byte, or 0 when the unit has no form
// (surrogates included).  Not for ASCII (0 there).
ZEK_CP936_TABLE unsigned short const kUnitBytes[0x10000];

}  // namespace cp936
}  // namespace zek

#undef ZEK_CP936_TABLE

#endif  // ZEK_SRC_STRING_CODEPAGE_CP936_TABLE_H
