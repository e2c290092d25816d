// The umbrella header compiles on its own and gives the whole vocabulary.
#include <gtest/gtest.h>

#include "zek/zek.h"

TEST(UmbrellaHeader, GivesTheCoreTypes) {
  zek::String s("abc");
  zek::istr v(s);
  EXPECT_EQ(3u, v.size());
  EXPECT_EQ(zek::npos, static_cast<unsigned long>(-1));
}
