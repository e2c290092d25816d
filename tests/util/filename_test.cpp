// Filename and Funcname: a whole name and its two parts.
#include "zek/util/filename.h"

#include <gtest/gtest.h>

#include <sstream>
#include <type_traits>

#include "zek/util/funcname.h"

namespace zek {
namespace {

// Checks that Filename and Funcname keep a whole name and its two parts in step, whichever side is
// set. Tables drive the split; then parts are set one by one and the whole is read back. The last
// test passes istr views where the classes are expected, relying on the implicit conversions
// asserted before it.
TEST(Filename, SplitAndMerge) {
  struct Case {
    char const* full;
    char const* dir;
    char const* file;
  } const cases[] = {
      {"\\dir\\sub\\name.txt", "\\dir\\sub", "name.txt"},
      {"name.txt", "", "name.txt"},
      {"/usr/lib/libx.so", "/usr/lib", "libx.so"},  // the native separator too
      {"a\\b/c", "a\\b", "c"},
      {"dir\\", "dir", ""},
      {"", "", ""},
  };
  for (auto const& c : cases) {
    // The last separator of either kind decides: "a\b/c" splits at the slash, and the backslash
    // stays in the directory.
    Filename f{istr(c.full)};
    EXPECT_EQ(String(c.dir), f.dir()) << c.full;
    EXPECT_EQ(String(c.file), f.file()) << c.full;
  }
  Filename m(istr("d"), istr("f"));
  EXPECT_EQ(String("d\\f"), m.full());
  // An empty directory takes its separator with it, giving "f" and not "\f".
  m.dir(istr(""));
  EXPECT_EQ(String("f"), m.full());
  m.dir(istr("x")).file(istr("y.z"));
  EXPECT_EQ(String("x\\y.z"), m.full());
  m.full(istr("p\\q"));
  EXPECT_EQ(String("p"), m.dir());
  EXPECT_EQ('\\', Filename::separator());

  std::ostringstream os;
  Filename(istr("d"), istr("f")).dump(os);
  EXPECT_EQ("{\"d\\f\", \"d\", \"f\"}", os.str());
}

TEST(Funcname, SplitAndMerge) {
  struct Case {
    char const* full;
    char const* ns;
    char const* func;
  } const cases[] = {
      {"zek::test::TestCase::run", "zek::test::TestCase", "run"},
      {"main", "", "main"},
      {"::f", "", "f"},
      {"a:b", "", "a:b"},
      {"", "", ""},
  };
  for (auto const& c : cases) {
    // Only a double colon splits, so "a:b" is all function name.
    Funcname f{istr(c.full)};
    EXPECT_EQ(istr(c.ns), f.ns()) << c.full;
    EXPECT_EQ(istr(c.func), f.func()) << c.full;
  }
  // Unlike Filename, an empty namespace still puts the separator in front when merging.
  Funcname m(istr(""), istr("g"));
  EXPECT_EQ(istr("::g"), m.full());
  m.ns(istr("zek"));
  EXPECT_EQ(istr("zek::g"), m.full());
  m.func(istr("h"));
  EXPECT_EQ(istr("zek::h"), m.full());
  EXPECT_EQ(istr("::"), Funcname::separator());
  std::ostringstream os;
  m.dump(os);
  EXPECT_EQ("{\"zek::h\", \"zek\", \"h\"}", os.str());
}

// A view converts to its Filename / Funcname, as callers write it.
static_assert(std::is_convertible<istr, Filename>::value, "Filename from a view");
// is_convertible needs a constructor that is not explicit; the brace initialisation in the tables
// would compile with either.
static_assert(std::is_convertible<istr, Funcname>::value, "Funcname from a view");

String fileOf(Filename const& f) { return f.file(); }
// The temporary Funcname lives until the caller's full expression ends, so callers should use the
// returned view within it.
istr funcOf(Funcname const& f) { return f.func(); }

TEST(Filename, ConvertsFromAView) {
  Filename f = istr("logs\\app.log");
  EXPECT_EQ(f.dir(), String("logs"));
  EXPECT_EQ(fileOf(istr("/tmp/x.txt")), String("x.txt"));
  Funcname n = istr("zek::Time::now");
  EXPECT_EQ(n.ns(), istr("zek::Time"));
  EXPECT_EQ(funcOf(istr("zek::test::TestCase::run")), istr("run"));
}

}  // namespace
}  // namespace zek
