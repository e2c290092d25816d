// Source positions and call stacks: text forms, wrapping, ordering, dumps.
#include "zek/log/current.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "zek/log/call_stack.h"
#include "zek/log/dumper.h"

namespace {

template <class T>
std::string textOf(T const& v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// A default dumper gives the multi-line form with type and field names; the short form needs
// dumper(true).
template <class T>
std::string dumpOf(T const& v) {
  zek::dumper d;
  d << v;
  return d.str();
}

}  // namespace

TEST(Current, TextForms) {
  struct Case {
    char const* file;
    unsigned int line;
    char const* func;
    char const* prefix;
    char const* expected;
  };
  Case const cases[] = {
      {"/src/zek/timer/x", 12, "f", nullptr, "f(x:12)"},
      {"C:\\work\\src\\x.cpp", 7, "zek::A::g", nullptr, "zek::A::g(x.cpp:7)"},
      {"src/a\\b/y.h", 3, "h", nullptr, "h(y.h:3)"},
      {"plain.cpp", 0, "k", nullptr, "k(plain.cpp:0)"},
      {nullptr, 40, "zek::onlyFunction", nullptr, "zek::onlyFunction"},
      {"x", 5, nullptr, nullptr, "(x:5)"},
      {nullptr, 0, nullptr, nullptr, ""},
      {"x", 40, "g", "\n        AT: ", "\n        AT: g(x:40)"},
      {nullptr, 0, nullptr, "pre", "pre"},
  };
  for (Case const& c : cases) {
    zek::Current cur(c.file, c.line, c.func);
    // Rows with a null prefix leave the object as constructed, so they also check that a new
    // position has no prefix.
    if (c.prefix) cur.prefix(c.prefix);
    EXPECT_EQ(c.expected, textOf(cur)) << (c.func ? c.func : "(null)");
  }
  EXPECT_EQ("", textOf(zek::Current()));
}

TEST(Current, LongTextWrapsOntoARightAlignedLine) {
  // 110 characters of text after a 13-character prefix: the first 106 stay on
  // the prefix's line, the last 4 end a 118-character line of blanks.
  std::string func(110 - std::string("(x:1)").size(), 'f');
  // func is 105 characters, so the break falls inside the position: "(" ends the first line and
  // "x:1)" goes below. The line feed in the prefix takes no column, which leaves 118 - 12 = 106
  // for the text.
  zek::Current cur("x", 1, func.c_str());
  cur.prefix("\n        AT: ");
  std::string const text = func + "(x:1)";
  ASSERT_EQ(110u, text.size());
  std::string const expected =
      "\n        AT: " + text.substr(0, 106) + "\n" + std::string(114, ' ') + text.substr(106);
  EXPECT_EQ(expected, textOf(cur));
  // 118 for the aligned line, 1 for the line feed, 13 for the prefix and 106 for the first part
  // make 238.
  EXPECT_EQ(118u + 1 + 13 + 106, textOf(cur).size());

  // Exactly room characters fit without a break.
  std::string fits(106 - std::string("(x:1)").size(), 'g');
  zek::Current fit("x", 1, fits.c_str());
  fit.prefix("\n        AT: ");
  EXPECT_EQ("\n        AT: " + fits + "(x:1)", textOf(fit));

  // A rest longer than the line keeps its last 117 characters behind a blank.
  std::string huge(119 + 200, 'h');
  // Another letter in the last 117 characters shows which part is kept. Of the 319 characters 118
  // go on the first line, and of the 201 left over the first 84 are dropped.
  huge.replace(huge.size() - 117, 117, std::string(117, 't'));
  zek::Current big(nullptr, 0, huge.c_str());
  big.prefix("p");
  std::string const out = textOf(big);
  std::size_t const nl = out.find('\n');
  ASSERT_NE(std::string::npos, nl);
  // The prefix "p" holds no line feed and takes nothing from the room: 118 characters follow it.
  EXPECT_EQ("p" + huge.substr(0, 118), out.substr(0, nl));
  EXPECT_EQ(" " + std::string(117, 't'), out.substr(nl + 1));
}

TEST(Current, PrefixIsSetThroughConstAndReadBack) {
  // The setter works on a const position and returns that same object; a null text clears the
  // prefix.
  zek::Current const cur("x", 1, "f");
  EXPECT_TRUE(cur.prefix().empty());
  EXPECT_EQ(&cur, &cur.prefix("ab"));
  EXPECT_EQ("ab", std::string(cur.prefix()));
  cur.prefix(nullptr);
  EXPECT_TRUE(cur.prefix().empty());
}

TEST(Current, OrderingByFileBytesThenLineThenFunction) {
  // Rows in strictly ascending order.
  zek::Current const ordered[] = {
      zek::Current(nullptr, 9, "z"), zek::Current("a", 1, "f"),      zek::Current("a", 1, "g"),
      zek::Current("a", 2, "a"),     zek::Current("ab", 0, nullptr), zek::Current("b", 0, "f"),
      zek::Current("\xc0", 0, "f"),  // compared as unsigned bytes: after "b"
  };
  std::size_t const n = sizeof ordered / sizeof ordered[0];
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_FALSE(ordered[i] < ordered[i]) << i;
    // Each pair is tested in both directions, because an order that holds both ways would break
    // sorting and sorted containers.
    for (std::size_t j = i + 1; j < n; ++j) {
      EXPECT_TRUE(ordered[i] < ordered[j]) << i << " < " << j;
      EXPECT_FALSE(ordered[j] < ordered[i]) << j << " < " << i;
    }
  }
  // Texts are compared, not pointers; the prefix plays no part.
  std::string f1("same"), f2("same");
  // The file names are equal texts in separate buffers, so comparing addresses would put one
  // before the other.
  zek::Current a(f1.c_str(), 3, "f"), b(f2.c_str(), 3, "f");
  b.prefix("different");
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
}

TEST(Current, DumpForm) {
  zek::Current cur("dir/x.cpp", 12, "zek::f");
  cur.prefix("> ");
  EXPECT_EQ(
      "@zek::Current {\n"
      "    _v.file() = \"dir/x.cpp\"\n"
      "    _v.line() = 12\n"
      "    _v.func() = \"zek::f\"\n"
      "    _v.prefix() = \"> \"\n"
      "}",
      dumpOf(cur));
  zek::dumper compact(true);
  compact << cur;
  EXPECT_EQ("{\"dir/x.cpp\", 12, \"zek::f\", \"> \"}", compact.str());
}

namespace {

// The outer call f is pushed first and g last, so g is on top as the innermost call.
zek::CallStack twoEntryStack() {
  zek::CallStack s;
  s.container().push(zek::Current("/p/x", 10, "f"));
  s.container().push(zek::Current("/p/x", 30, "g"));
  return s;
}

}  // namespace

TEST(CallStack, TextFormInnermostFirst) {
  zek::CallStack s = twoEntryStack();
  EXPECT_EQ("\n", std::string(s.separator()));
  EXPECT_EQ("g(x:30)\nf(x:10)", textOf(s));
  s.separator("\n            ");
  EXPECT_EQ("g(x:30)\n            f(x:10)", textOf(s));
  // The separator stays on the outer entry; the innermost has none.
  EXPECT_EQ("\n            ", std::string(s.container().container()[0].prefix()));
  EXPECT_TRUE(s.container().top().prefix().empty());
  EXPECT_EQ("", textOf(zek::CallStack()));

  // With one entry there is nothing to separate, so "XX" must not appear.
  zek::CallStack one;
  one.container().push(zek::Current(nullptr, 0, "only"));
  one.separator("XX");
  EXPECT_EQ("only", textOf(one));
}

TEST(CallStack, CopyIsIndependent) {
  zek::CallStack s = twoEntryStack();
  zek::CallStack copy(s);
  // Both changes are made to the source after the copy; a shared container or separator would show
  // them in the copy.
  s.container().pop();
  s.separator(", ");
  EXPECT_EQ(2u, copy.container().size());
  EXPECT_EQ("\n", std::string(copy.separator()));
  // Assignment replaces both parts: the one entry left after pop() and the new separator.
  copy = s;
  EXPECT_EQ(1u, copy.container().size());
  EXPECT_EQ(", ", std::string(copy.separator()));
}

TEST(CallStack, DumpForm) {
  zek::CallStack s = twoEntryStack();
  s.separator("|");
  // The dump lists entries in push order, f before g, the reverse of the text form. Both prefixes
  // are still empty because separator() alone does not touch the entries; writing the text form is
  // what puts the separator into the outer one.
  EXPECT_EQ(
      "@zek::CallStack {\n"
      "    _v.container() = @zek::stack {\n"
      "        @zek::Current {\n"
      "            _v.file() = \"/p/x\"\n"
      "            _v.line() = 10\n"
      "            _v.func() = \"f\"\n"
      "            _v.prefix() = \n"
      "        }\n"
      "        @zek::Current {\n"
      "            _v.file() = \"/p/x\"\n"
      "            _v.line() = 30\n"
      "            _v.func() = \"g\"\n"
      "            _v.prefix() = \n"
      "        }\n"
      "    }\n"
      "    _v.separator() = \"|\"\n"
      "}",
      dumpOf(s));
}
