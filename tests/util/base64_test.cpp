// Base64: the worked examples, line breaks, lenient decoding, and the
// untouched / replaced outputs.
#include "zek/util/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zek/base/bytes.h"

namespace zek {
namespace {

// Returns what encode left in a new, empty String, so an output that was not touched shows up here
// as an empty text.
std::string enc(std::string const& in) {
  String out;
  Base64::encode(istr(in.data(), in.size()), out);
  return out;
}
std::string dec(std::string const& in) {
  std::vector<unsigned char> out;
  Base64::decode(istr(in.data(), in.size()), out);
  return std::string(out.begin(), out.end());
}

TEST(Base64, EncodesInGroupsOfThree) {
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"AB", "QUI="},           {"A", "QQ=="},
      {"ABC", "QUJD"},          {std::string("\0\0\0", 3), "AAAA"},
      {"\xFF\xFE\xFD", "//79"}, {"foobar", "Zm9vYmFy"},
      {"fooba", "Zm9vYmE="},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(c.out, enc(c.in)) << c.in;
    EXPECT_EQ(c.in, dec(c.out)) << c.out;
  }
  std::vector<unsigned char> const v = {'A', 'B'};
  String out;
  Base64::encode(v, out);
  EXPECT_EQ("QUI=", out);
}

// A line holds 57 input bytes, 19 groups of four characters. The 58th byte needs a CR LF and a
// group of its own: 76 + 2 + 4 = 82. Two full lines give 76 + 2 + 76 = 154.
TEST(Base64, BreaksLinesAfter76Characters) {
  std::string const t57 = enc(std::string(57, 'x'));
  EXPECT_EQ(76u, t57.size());
  EXPECT_EQ(std::string::npos, t57.find('\r'));
  std::string const t58 = enc(std::string(58, 'x'));
  ASSERT_EQ(82u, t58.size());
  EXPECT_EQ("\r\n", t58.substr(76, 2));
  EXPECT_EQ("eA==", t58.substr(78));
  std::string const t114 = enc(std::string(114, 'x'));  // exactly two lines
  EXPECT_EQ(154u, t114.size());
  EXPECT_EQ("\r\n", t114.substr(76, 2));
  EXPECT_NE("\r\n", t114.substr(152));  // never a break at the end
  EXPECT_EQ(t114.size(), Base64::encodedSize(114));
  EXPECT_EQ(0u, Base64::encodedSize(0));
}

TEST(Base64, DecodingIsLenient) {
  EXPECT_EQ("AB", dec("QUI="));
  EXPECT_EQ("AB", dec("Q U\r\nI ="));
  EXPECT_EQ("AB", dec("\tQUI=\n"));
  EXPECT_EQ(std::string("A\0\0", 3), dec("QQ"));  // unpadded: zero bytes
  EXPECT_EQ("A", dec("QQ=="));
  EXPECT_EQ("AAB", dec("QQ==QUI="));  // padding ends a group, decoding goes on
  // "=" counts as 63 where it is not the third or fourth character.
  EXPECT_EQ("\xFC\xC0", dec("=A=A"));
  // 1000 bytes encode to 18 lines, so decoding has to skip 17 line breaks that fall between
  // groups.
  std::string const long_text(1000, 'z');
  EXPECT_EQ(long_text, dec(enc(long_text)));
}

// What text that is not well-formed Base64 gives: the rules above taken
// literally, as docs/formats.md lists them (nothing is refused).
TEST(Base64, MalformedTextGivesWhatTheRulesSay) {
  struct Case {
    char const* in;
    std::string out;
  } const cases[] = {
      {"====", "\xFF"},                            // "=" is 63; the 2nd and 3rd bytes left out
      {"=", std::string("\xFC\0\0", 3)},           // completed with "A": three bytes
      {"==", std::string("\xFF\xF0\0", 3)},        //
      {"===", "\xFF\xC0"},                         // 4th place "A": its byte is kept
      {"A===", "\x03"},                            //
      {"Q", std::string("\x40\0\0", 3)},           // one character: 6 bits and zeros
      {"QQ", std::string("\x41\0\0", 3)},          // unpadded: zero bytes
      {"QUI", std::string("AB\0", 3)},             //
      {"QQ=A", "\x41\xC0"},                        // "=" in the 3rd place only
      {"Q=Q=", "\x43\xF4"},                        // "=" in the 2nd place is 63
      {"QUJD=", std::string("ABC\xFC\0\0", 6)},    // a stray "=" starts a group
      {"QQ-_", std::string("\x41\0\0", 3)},        // URL-safe characters are dropped
      {"Q\xC3\xA9Q", std::string("\x41\0\0", 3)},  // so are bytes above 7F
  };
  for (Case const& c : cases) EXPECT_EQ(c.out, dec(c.in)) << c.in;
}

// A vector keeps its old contents when there is nothing to decode, while a Bytes ends up empty.
// Callers that reuse a vector can't take its contents as proof of a successful decode.
TEST(Base64, OutputsWithoutInput) {
  std::vector<unsigned char> v = {1, 2, 3};
  Base64::decode(istr("!!! \r\n"), v);  // no alphabet character: untouched
  EXPECT_EQ(3u, v.size());
  Base64::decode(istr(), v);
  EXPECT_EQ(3u, v.size());
  Bytes b(istr("old"));
  Base64::decode(istr("!!!"), b);  // a Bytes is always replaced
  EXPECT_TRUE(b.empty());
  Base64::decode(istr("QUI="), b);
  EXPECT_EQ(std::string("AB"), std::string(b.c_str(), b.size()));

  String out("kept");
  Base64::encode(std::vector<unsigned char>(), out);
  EXPECT_EQ("kept", out);
  Base64::encode(istr(""), out);
  EXPECT_EQ("kept", out);
}

// Input and output share storage here, and encoding grows four characters to eight. Writing the
// output before all input is read would spoil the rest of the input.
TEST(Base64, OutputMayHoldItsOwnInput) {
  String s("QUJD");
  Base64::encode(istr(s), s);
  EXPECT_EQ("UVVKRA==", s);
  Bytes b(istr("QUJD"));
  Base64::decode(istr(b), b);
  EXPECT_EQ(std::string("ABC"), std::string(b.c_str(), b.size()));
  std::string text = "QUJD";
  std::vector<unsigned char> v(text.begin(), text.end());
  Base64::decode(istr(reinterpret_cast<char const*>(v.data()), v.size()), v);
  EXPECT_EQ(std::string("ABC"), std::string(v.begin(), v.end()));
}

// The lengths cover the three group remainders, both sides of the 57-byte line limit and a text of
// many lines. The fixed seed makes a failure repeatable.
TEST(Base64, RoundTripsRandomBytes) {
  std::mt19937 rng(7);
  for (unsigned long n : {1ul, 2ul, 3ul, 56ul, 57ul, 58ul, 200ul, 4099ul}) {
    std::string in(n, '\0');
    for (char& c : in) c = static_cast<char>(rng());
    std::string const text = enc(in);
    EXPECT_EQ(Base64::encodedSize(n), text.size());
    EXPECT_EQ(in, dec(text)) << n;
  }
}

// Walking the byte values upwards yields the accepted characters in ASCII order, which is why the
// expected text starts with "+/". The padding sign counts as accepted.
TEST(Base64, Alphabet) {
  std::string valid;
  for (int c = 0; c < 256; ++c)
    if (Base64::isBase64(static_cast<char>(c))) valid += static_cast<char>(c);
  EXPECT_EQ("+/0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", valid);
}

}  // namespace
}  // namespace zek
