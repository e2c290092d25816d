// UTF-8 <-> UTF-16 converters.
#include "zek/util/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek {
namespace {

typedef std::vector<unsigned char> bytes;
typedef std::vector<unsigned short> units;

// consumed is how far the converter moved its source pointer, so after a failure it is the index
// of the first byte that was not converted.
struct Utf8Result {
  ConversionResult r;
  units out;
  std::size_t consumed;
};

// cap is the room offered to the converter, in 16-bit units. The converter moves s and t itself,
// and both lengths are taken from where it left them, whether or not it succeeded.
Utf8Result from8(bytes const& in, std::size_t cap, ConversionFlags f) {
  units out(cap + 1, 0xABCD);  // one guard unit past the target
  unsigned char const* s = in.data();
  unsigned short* t = out.data();
  ConversionResult r = convertUTF8ToUTFWstring(s, in.data() + in.size(), t, out.data() + cap, f);
  // This has to come before the resize, which cuts the guard unit off.
  EXPECT_EQ(0xABCD, out[cap]) << "wrote past the target";
  out.resize(static_cast<std::size_t>(t - out.data()));
  return {r, out, static_cast<std::size_t>(s - in.data())};
}

struct Utf16Result {
  ConversionResult r;
  bytes out;
  std::size_t consumed;
};

// The mirror of from8: here cap counts bytes and consumed counts 16-bit units.
Utf16Result from16(units const& in, std::size_t cap, ConversionFlags f) {
  bytes out(cap + 1, 0xEE);
  unsigned short const* s = in.data();
  unsigned char* t = out.data();
  ConversionResult r = convertUTFWstringToUTF8(s, in.data() + in.size(), t, out.data() + cap, f);
  EXPECT_EQ(0xEE, out[cap]) << "wrote past the target";
  out.resize(static_cast<std::size_t>(t - out.data()));
  return {r, out, static_cast<std::size_t>(s - in.data())};
}

// Each failing row also fixes what was done before the stop: {'x', 0x80} delivers 'x' and stops at
// index 1. A sequence that is valid so far but cut by the end is sourceExhausted, while C3 28 has
// its second byte and is illegal. ED A0 80 decodes to 0xD800 and is refused even with
// lenientConversion. For the pair, F0 9F 98 80 is U+1F600; less 0x10000 that is 0xF600, whose top
// ten bits 0x3D give D83D and low ten bits 0x200 give DE00.
TEST(Unicode, Utf8ToUtf16Cases) {
  struct Case {
    bytes in;
    ConversionFlags flags;
    ConversionResult r;
    units out;
    std::size_t consumed;
  } const cases[] = {
      {{'a', 'b'}, strictConversion, conversionOK, {'a', 'b'}, 2},
      {{0x80}, strictConversion, sourceIllegal, {}, 0},  // lone continuation byte
      {{'x', 0x80}, lenientConversion, sourceIllegal, {'x'}, 1},
      {{0xC3, 0xA9}, strictConversion, conversionOK, {0xE9}, 2},
      {{0xE4, 0xB8, 0xAD}, strictConversion, conversionOK, {0x4E2D}, 3},
      {{0xF0, 0x9F, 0x98, 0x80}, strictConversion, conversionOK, {0xD83D, 0xDE00}, 4},
      {{'a', 0xE4, 0xB8}, strictConversion, sourceExhausted, {'a'}, 1},    // cut sequence
      {{0xC0, 0x80}, strictConversion, sourceIllegal, {}, 0},              // overlong
      {{0xE0, 0x80, 0x80}, strictConversion, sourceIllegal, {}, 0},        // overlong
      {{0xED, 0xA0, 0x80}, lenientConversion, sourceIllegal, {}, 0},       // a surrogate
      {{0xF4, 0x90, 0x80, 0x80}, strictConversion, sourceIllegal, {}, 0},  // > U+10FFFF
      {{0xF5, 0x80, 0x80, 0x80}, strictConversion, sourceIllegal, {}, 0},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, strictConversion, sourceIllegal, {}, 0},  // 5 bytes
      {{0xC3, 0x28}, strictConversion, sourceIllegal, {}, 0},
      {{0xED, 0x24, 0x80}, strictConversion, sourceIllegal, {}, 0},  // no continuation
      {{0xF4, 0x0F, 0x80, 0x80}, lenientConversion, sourceIllegal, {}, 0},
  };
  // Sixteen units are more than any row produces, so targetExhausted cannot hide the expected
  // result. The message reads c.in[0], so a row needs at least one byte.
  for (auto const& c : cases) {
    Utf8Result got = from8(c.in, 16, c.flags);
    EXPECT_EQ(c.r, got.r) << "case with " << c.in.size() << " bytes, first " << int(c.in[0]);
    EXPECT_EQ(c.out, got.out);
    EXPECT_EQ(c.consumed, got.consumed);
  }
}

TEST(Unicode, Utf8TargetExhaustedStopsBeforeTheCodePoint) {
  bytes in = {'a', 0xF0, 0x9F, 0x98, 0x80};
  // 'a' takes one of the two units. The one left cannot hold the pair, so neither half is written
  // and the source stays on 0xF0, from where a caller can go on with a new target.
  Utf8Result got = from8(in, 2, strictConversion);  // the pair needs two units
  EXPECT_EQ(targetExhausted, got.r);
  EXPECT_EQ(units({'a'}), got.out);
  EXPECT_EQ(1u, got.consumed);
  bytes ascii(20, 'q');
  // Nine is one past a block of eight, so the stop falls where fewer than eight units of room are
  // left and must still be exact.
  got = from8(ascii, 9, strictConversion);  // across the eight-byte fast path
  EXPECT_EQ(targetExhausted, got.r);
  EXPECT_EQ(9u, got.out.size());
  EXPECT_EQ(9u, got.consumed);
}

// 0x7FF and 0x800 are the last two-byte and the first three-byte code point. The flag matters for
// an unpaired surrogate: strict stops on it, lenient writes it as three bytes, 0xD83D becoming ED
// A0 BD. A high surrogate as the last unit is sourceExhausted even when lenient, as its other half
// may still follow.
TEST(Unicode, Utf16ToUtf8Cases) {
  struct Case {
    units in;
    ConversionFlags flags;
    ConversionResult r;
    bytes out;
    std::size_t consumed;
  } const cases[] = {
      {{'h', 'i'}, strictConversion, conversionOK, {'h', 'i'}, 2},
      {{0xD83D, 0xDE00}, strictConversion, conversionOK, {0xF0, 0x9F, 0x98, 0x80}, 2},
      {{0x7FF, 0x800}, strictConversion, conversionOK, {0xDF, 0xBF, 0xE0, 0xA0, 0x80}, 2},
      {{'a', 0xD83D}, lenientConversion, sourceExhausted, {'a'}, 1},  // pair cut by the end
      {{0xD83D, 'x'}, strictConversion, sourceIllegal, {}, 0},
      {{0xD83D, 'x'}, lenientConversion, conversionOK, {0xED, 0xA0, 0xBD, 'x'}, 2},
      {{'b', 0xDE00}, strictConversion, sourceIllegal, {'b'}, 1},
      {{0xDE00}, lenientConversion, conversionOK, {0xED, 0xB8, 0x80}, 1},
  };
  for (auto const& c : cases) {
    Utf16Result got = from16(c.in, 16, c.flags);
    EXPECT_EQ(c.r, got.r) << "first unit " << c.in[0];
    EXPECT_EQ(c.out, got.out);
    EXPECT_EQ(c.consumed, got.consumed);
  }
  // 0x4E2D needs three bytes and two are left after 'a', so no part of it is written.
  Utf16Result tight = from16(units({'a', 0x4E2D}), 3, strictConversion);
  EXPECT_EQ(targetExhausted, tight.r);
  EXPECT_EQ(bytes({'a'}), tight.out);
  EXPECT_EQ(1u, tight.consumed);
}

TEST(Unicode, RoundTripOfEveryCodePoint) {
  units all;
  // Takes each value below 0x3000 and then one in 37. From 0x3000 that stride lands exactly on
  // 0x10FFFF, after 29779 steps; another stride may miss this last code point.
  for (unsigned cp = 1; cp <= 0x10FFFF; cp += (cp < 0x3000 ? 1 : 37)) {
    // A lone surrogate is no code point, and the strict conversion below would stop on it.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      all.push_back(static_cast<unsigned short>(cp));
    } else {
      // For 0x10FFFF the offset is 0xFFFFF, which splits into 0x3FF and 0x3FF and gives DBFF DFFF.
      all.push_back(static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10)));
      all.push_back(static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  // Three bytes per unit are enough: a single unit needs at most three, and a pair needs four for
  // its two units.
  Utf16Result eight = from16(all, all.size() * 3, strictConversion);
  ASSERT_EQ(conversionOK, eight.r);
  EXPECT_TRUE(isLegalUTF8Sequence(eight.out.data(), eight.out.data() + eight.out.size()));
  // The target has exactly the size of the result, so the converter must fill it to the last unit
  // without asking for spare room.
  Utf8Result back = from8(eight.out, all.size(), strictConversion);
  ASSERT_EQ(conversionOK, back.r);
  EXPECT_EQ(all, back.out);
}

TEST(Unicode, LegalSequences) {
  struct Case {
    bytes in;
    bool legal;
  } const cases[] = {
      {{}, true},
      {{'a', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD}, true},
      {{0x80}, false},
      {{0xE4, 0xB8}, false},  // runs past the end
      {{'a', 0xC3, 0xA9, 0xFF}, false},
      {{0xF4, 0x8F, 0xBF, 0xBF}, true},
      {{0xF4, 0x90, 0x80, 0x80}, false},
      {{0xED, 0x24, 0x80}, false},
  };
  for (auto const& c : cases)
    EXPECT_EQ(c.legal, isLegalUTF8Sequence(c.in.data(), c.in.data() + c.in.size()));
  // data() of an empty vector may or may not be null, so the null range is checked by itself.
  EXPECT_TRUE(isLegalUTF8Sequence(nullptr, nullptr));
}

TEST(Unicode, WstringOutForm) {
  wstring out;
  out.push_back('o');
  bytes bad = {'a', 0x80};
  unsigned char const* s = bad.data();
  // Although out keeps its old text, s is moved to the offending byte, so the caller can tell
  // where the input went wrong.
  EXPECT_EQ(sourceIllegal, convertUTF8ToUTFWstring(s, bad.data() + 2, out, strictConversion));
  EXPECT_EQ(wstring(1, 'o'), out);  // unchanged on failure
  EXPECT_EQ(bad.data() + 1, s);
  bytes good = {'z', 0xE4, 0xB8, 0xAD};
  s = good.data();
  // On success the result replaces the 'o' that out still holds; it is not appended.
  EXPECT_EQ(conversionOK, convertUTF8ToUTFWstring(s, good.data() + 4, out, strictConversion));
  wstring want;
  want.push_back('z');
  want.push_back(0x4E2D);
  EXPECT_EQ(want, out);
}

TEST(Unicode, StringLevelFunctions) {
  wstring pair;
  pair.push_back(0xD83D);
  pair.push_back(0xDE00);
  EXPECT_EQ(std::string("\xF0\x9F\x98\x80"), wstringToString(pair));
  // One wchar_t holds the whole code point here, which takes a 32-bit wchar_t; the zek wstring
  // above needs two units for it.
  EXPECT_EQ(std::string("\xF0\x9F\x98\x80"), wstringToString(std::wstring(1, L'\U0001F600')));
  EXPECT_EQ(pair, stringToWstring("\xF0\x9F\x98\x80"));
  EXPECT_EQ(std::wstring(L"a\U0001F600"), stringToNativeWstring("a\xF0\x9F\x98\x80"));
  EXPECT_TRUE(stringToWstring("").empty());
  EXPECT_EQ(std::string(), wstringToString(wstring()));

  try {
    stringToWstring(std::string("\x80"));
    FAIL() << "no throw";
  } catch (UTFConversionException const& e) {
    EXPECT_EQ(sourceIllegal, e.conversionResult());
    EXPECT_STREQ("zek::stringToWstring", e.func());
  }
  try {
    wstringToString(wstring(1, 0xD800));  // a high surrogate with nothing after it
    FAIL() << "no throw";
  } catch (UTFConversionException const& e) {
    // The string functions pass on the converter's own result, so a cut pair can be told from an
    // illegal one in the exception.
    EXPECT_EQ(sourceExhausted, e.conversionResult());
    EXPECT_STREQ("zek::wstringToString", e.func());
  }
  // A string is the whole input, so a sequence cut by its end is an error here too, with nothing
  // to resume.
  EXPECT_THROW(stringToNativeWstring("\xE4\xB8"), UTFConversionException);
}

}  // namespace
}  // namespace zek
