// Character functions, printable names, environment and error texts.
#include "zek/util/util_func.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace zek {
namespace {

std::string printed(char c) {
  std::ostringstream os;
  Print(os, c);
  return os.str();
}

// Control characters without a name of their own print as a caret and the character 64 places
// higher: 1 gives ^A, 28 gives ^\. From 127 up the form is three octal digits, 255 being \377. The
// codes are kept as int so that those above 127 stay readable in a failure message.
TEST(UtilFunc, PrintTable) {
  struct Case {
    int c;
    char const* want;
  } const cases[] = {
      {0, "<NUL>"},  {1, "^A"},    {3, "^C"},      {7, "^G"},      {8, "<BS>"},    {9, "<HT>"},
      {10, "<LF>"},  {11, "<VT>"}, {12, "<FF>"},   {13, "<CR>"},   {14, "^N"},     {26, "^Z"},
      {27, "<ESC>"}, {28, "^\\"},  {29, "^]"},     {30, "^^"},     {31, "^_"},     {'a', "a"},
      {' ', " "},    {'~', "~"},   {127, "\\177"}, {128, "\\200"}, {255, "\\377"},
  };
  for (auto const& c : cases) EXPECT_EQ(c.want, printed(static_cast<char>(c.c))) << c.c;
  std::ostringstream os;
  Print(os, static_cast<char const*>(nullptr));
  Print(os, "x");
  EXPECT_EQ("<null>x", os.str());
}

TEST(UtilFunc, ClassificationIsTheCLocaleWhateverTheGlobalLocale) {
  // Under this locale the char functions must still treat bytes from 128 up as belonging to no
  // class.
  std::setlocale(LC_ALL, "C.UTF-8");
  for (int c = 0; c < 256; ++c) {
    char const ch = static_cast<char>(c);
    bool const ascii = c < 128;
    EXPECT_EQ(ascii && std::isspace(c) != 0, CharIsSpace(ch)) << c;
    EXPECT_EQ(ascii && std::isprint(c) != 0, CharIsPrint(ch)) << c;
    EXPECT_EQ(ascii && std::iscntrl(c) != 0, CharIsCntrl(ch)) << c;
    EXPECT_EQ(ascii && std::isupper(c) != 0, CharIsUpper(ch)) << c;
    EXPECT_EQ(ascii && std::islower(c) != 0, CharIsLower(ch)) << c;
    EXPECT_EQ(ascii && std::isalpha(c) != 0, CharIsAlpha(ch)) << c;
    EXPECT_EQ(ascii && std::isdigit(c) != 0, CharIsDigit(ch)) << c;
    EXPECT_EQ(ascii && std::ispunct(c) != 0, CharIsPunct(ch)) << c;
    EXPECT_EQ(ascii && std::isxdigit(c) != 0, CharIsXdigit(ch)) << c;
    EXPECT_EQ(ascii && std::isalnum(c) != 0, CharIsAlnum(ch)) << c;
    EXPECT_EQ(ascii && std::isgraph(c) != 0, CharIsGraph(ch)) << c;
    // char may be signed, so without the cast byte 0xE9 would come back as -23 and not match 233.
    EXPECT_EQ(ascii ? std::toupper(c) : c, static_cast<unsigned char>(CharToUpper(ch)));
    EXPECT_EQ(ascii ? std::tolower(c) : c, static_cast<unsigned char>(CharToLower(ch)));
  }
  // The locale is process-wide, so it is put back for the tests that follow.
  std::setlocale(LC_ALL, "C");
  // The casts pick the overload for 16-bit units, which does know characters beyond ASCII: 0x3000
  // is the ideographic space. A lone surrogate such as 0xD800 is not printable.
  EXPECT_TRUE(CharIsSpace(static_cast<unsigned short>(0x3000)));
  EXPECT_FALSE(CharIsSpace(static_cast<unsigned short>('x')));
  EXPECT_TRUE(CharIsPrint(static_cast<unsigned short>(0x4E2D)));
  EXPECT_TRUE(CharIsPrint(static_cast<unsigned short>('x')));
  EXPECT_FALSE(CharIsPrint(static_cast<unsigned short>(0x0007)));
  EXPECT_FALSE(CharIsPrint(static_cast<unsigned short>(0xD800)));
}

TEST(UtilFunc, HexAndCharIn) {
  EXPECT_EQ(15, HexFromChar('f'));
  EXPECT_EQ(15, HexFromChar('F'));
  EXPECT_EQ(9, HexFromChar('9'));
  // 255 lies outside 0 to 15 and so marks a character that is no hex digit.
  EXPECT_EQ(255, HexFromChar('g'));
  EXPECT_EQ(255, HexFromChar('\0'));
  // Just the low four bits count: 26 is 0x1A, which leaves 0xA.
  EXPECT_EQ('A', HexToChar(26));
  EXPECT_EQ('0', HexToChar(0));
  EXPECT_EQ('F', HexToChar(255));
  // As with strchr, the terminator counts as part of the set, so NUL is found even in "". A null
  // set contains nothing.
  EXPECT_TRUE(CharIn('\0', "abc"));
  EXPECT_TRUE(CharIn('\0', ""));
  EXPECT_FALSE(CharIn('x', ""));
  EXPECT_TRUE(CharIn('b', "abc"));
  EXPECT_FALSE(CharIn('d', "abc"));
  EXPECT_FALSE(CharIn('a', nullptr));
}

TEST(UtilFunc, EnvironmentAndErrors) {
  ::setenv("ZEK_UTIL_TEST_VAR", "value 1", 1);
  EXPECT_EQ(String("value 1"), getenv("ZEK_UTIL_TEST_VAR"));
  ::unsetenv("ZEK_UTIL_TEST_VAR");
  // An unset variable and a null name both give an empty string, so a caller cannot tell unset
  // from set to "".
  EXPECT_TRUE(getenv("ZEK_UTIL_TEST_VAR").empty());
  EXPECT_TRUE(getenv(nullptr).empty());

  errno = ENOENT;
  EXPECT_EQ(ENOENT, getLastErrno());
  // Without an argument the code comes from errno, which the call to getLastErrno above must have
  // left untouched.
  EXPECT_EQ(String("(2) No such file or directory"), getLastErrorMsg());
  // The text is the one for EAGAIN, but the number in brackets remains the one passed in.
  EXPECT_EQ(String("(10035) Resource temporarily unavailable"), getLastErrorMsg(10035));
  EXPECT_EQ(String("(-2) Name or service not known"), getLastErrorMsg(-2));  // resolver text
  EXPECT_EQ(String("(99999) Unknown error 99999"), getLastErrorMsg(99999));
}

TEST(UtilFunc, StandardStreams) {
  EXPECT_EQ(&std::cin, &std_in());
  EXPECT_EQ(&std::cout, &std_out());
  EXPECT_EQ(&std::cerr, &std_err());
  // The log stream is the same object as the error stream, not std::clog, so redirecting one
  // redirects both.
  EXPECT_EQ(&std_err(), &std_log());
}

}  // namespace
}  // namespace zek
