// DES: the standard's known answers, round trips, ECB, padding, in place.
#include "zek/util/des.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zek {
namespace {

// Turns pairs of hex digits into bytes, so "0123" gives 01 23. The loop needs both characters of a
// pair: h[1] is looked at only when h[0] is not the terminator, and an odd last digit is dropped.
std::vector<unsigned char> hex(char const* h) {
  std::vector<unsigned char> v;
  for (; h[0] && h[1]; h += 2)
    v.push_back(static_cast<unsigned char>(std::stoi(std::string(h, 2), nullptr, 16)));
  return v;
}

TEST(Des, KnownAnswers) {
  struct Case {
    char const *key, *plain, *cipher;
  } const cases[] = {
      // Worked example with every step shown, and the classic ECB sample.
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
      // Validation tables: variable plaintext, variable key, S-box, P.
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
      {"0101010101010180", "0000000000000000", "9CC62DF43B6EED74"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
      {"1C587F1C13924FEF", "305532286D6F295A", "63FAC0D034D9F793"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
  };
  // One object serves every row, so a key schedule left over from the previous key would show up
  // as a wrong answer.
  C3DES des;
  for (Case const& c : cases) {
    std::vector<unsigned char> key = hex(c.key), in = hex(c.plain), out(8), back(8);
    EXPECT_TRUE(des.DoDES3(0, in.data(), 8, out.data(), key.data()));
    EXPECT_EQ(hex(c.cipher), out) << c.key << " " << c.plain;
    // Mode 1 deciphers the bytes just produced, which checks the reverse direction with the same
    // key.
    EXPECT_TRUE(des.DoDES3(1, out.data(), 8, back.data(), key.data()));
    EXPECT_EQ(in, back) << c.key;
  }
}

// DES uses 56 of the 64 key bits and ignores the lowest bit of each byte, so 13 and 12 as first
// byte are the same key.
TEST(Des, ParityBitsHaveNoEffect) {
  std::vector<unsigned char> key = hex("133457799BBCDFF1"), in = hex("0123456789ABCDEF");
  std::vector<unsigned char> a(8), b(8);
  C3DES des;
  des.DoDES3(0, in.data(), 8, a.data(), key.data());
  for (unsigned char& k : key) k ^= 1;
  des.DoDES3(0, in.data(), 8, b.data(), key.data());
  EXPECT_EQ(a, b);
  key[0] ^= 2;  // a real key bit does
  des.DoDES3(0, in.data(), 8, b.data(), key.data());
  EXPECT_NE(a, b);
}

TEST(Des, ZeroPaddingEcbAndLengths) {
  unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  C3DES des;
  std::string const text = "0123456789";
  std::vector<unsigned char> in(text.begin(), text.end());
  // Only 9 bytes are passed below. The '9' and the EE filler behind them must not reach the second
  // block, which is completed with zeros.
  in.resize(16, 0xEE);
  // The AA filler past byte 15 reveals any write beyond the two blocks.
  std::vector<unsigned char> out(24, 0xAA);
  EXPECT_TRUE(des.DoDES3(0, in.data(), 9, out.data(), key));  // 9 bytes give 16
  EXPECT_EQ(0xAA, out[16]);
  std::vector<unsigned char> back(16, 0xBB);
  des.DoDES3(1, out.data(), 16, back.data(), key);
  EXPECT_EQ(0, std::memcmp(back.data(), "012345678\0\0\0\0\0\0\0", 16));  // input, then zeros

  // A length of zero succeeds and writes nothing, not even a block of padding.
  std::vector<unsigned char> untouched(8, 0x55);
  EXPECT_TRUE(des.DoDES3(0, in.data(), 0, untouched.data(), key));
  EXPECT_EQ(std::vector<unsigned char>(8, 0x55), untouched);

  // Equal blocks give equal output blocks: no chaining.
  std::vector<unsigned char> twice(16, 'z'), enc(16);
  des.DoDES3(0, twice.data(), 16, enc.data(), key);
  EXPECT_EQ(0, std::memcmp(enc.data(), enc.data() + 8, 8));
  // Any mode other than 1 enciphers.
  std::vector<unsigned char> enc2(16);
  des.DoDES3(7, twice.data(), 16, enc2.data(), key);
  EXPECT_EQ(enc, enc2);
}

TEST(Des, InPlaceAndOverlappingBuffers) {
  unsigned char key[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  C3DES des;
  std::vector<unsigned char> plain(40);
  // The length used below is 37, which rounds up to 40. The last three bytes of plain are 3, 10
  // and 17, so an in-place run that enciphered them instead of zeros would differ from expect.
  for (unsigned i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i * 7);
  std::vector<unsigned char> expect(40);
  des.DoDES3(0, plain.data(), 37, expect.data(), key);

  std::vector<unsigned char> buf = plain;
  des.DoDES3(0, buf.data(), 37, buf.data(), key);  // same buffer
  EXPECT_EQ(expect, buf);

  // With a shift of 3, writing the first block covers input bytes 3 to 10, and bytes 8 to 10
  // belong to the second block. A plain forward loop would read them already overwritten.
  for (int shift : {-8, -3, 3, 8}) {  // out before and inside the input
    std::vector<unsigned char> area(64);
    // The offset of 12 leaves room on both sides: output starts at 4 for a shift of -8 and ends at
    // 60 of 64 for a shift of 8.
    unsigned char* in = area.data() + 12;
    std::memcpy(in, plain.data(), 37);
    unsigned char* out = in + shift;
    des.DoDES3(0, in, 37, out, key);
    EXPECT_EQ(0, std::memcmp(out, expect.data(), 40)) << shift;
  }
}

// A negative length and a null input, output or key are each reported by returning false, with the
// other arguments kept valid so that one cause is tested at a time.
TEST(Des, RefusesWhatIsOutsideItsContract) {
  unsigned char key[8] = {0};
  unsigned char buf[8] = {0};
  C3DES des;
  EXPECT_FALSE(des.DoDES3(0, buf, -1, buf, key));
  EXPECT_FALSE(des.DoDES3(0, nullptr, 8, buf, key));
  EXPECT_FALSE(des.DoDES3(0, buf, 8, nullptr, key));
  EXPECT_FALSE(des.DoDES3(0, buf, 8, buf, nullptr));
}

}  // namespace
}  // namespace zek
