// The streaming pml reader: events, the parser's tokens and quoting, errors
// with their place, and the position it leaves.
#include "zek/pml/pml_reader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "pml/pml_fixture.h"
#include "zek/pml/pml_parser.h"

using zek::istr;
using zek::String;
using zek::pml::pmlParseError;
using zek::pml::pmlReader;
using zek::pml::ntv::Unit;

namespace {

// Every event as text: "[name:type" for a list, "name:type=text" for a leaf,
// "name" for a unit without value, "]" for the end of a list; then "END".
std::vector<std::string> events(std::string const& text, bool bare = false) {
  std::vector<std::string> out;
  pmlReader r(text, bare);
  for (int guard = 0; guard < 1000; ++guard) {
    pmlReader::Event const e = r.next();
    if (e == pmlReader::End) {
      out.push_back("END");
      EXPECT_EQ(r.next(), pmlReader::End);  // for good
      return out;
    }
    if (e == pmlReader::EndList) {
      out.push_back("]");
      continue;
    }
    std::string s = e == pmlReader::BeginList ? "[" : "";
    s += std::string(r.name());
    if (!r.type().empty()) s += ":" + std::string(r.type());
    if (e == pmlReader::Leaf) s += "=" + std::string(r.text());
    out.push_back(s);
  }
  ADD_FAILURE() << "reader did not end";
  return out;
}

// The tree the events describe, in the fixture's notation.
std::string treeOf(std::string const& text, bool bare) {
  std::string out;
  std::vector<int> siblings;
  pmlReader r(text, bare);
  for (;;) {
    pmlReader::Event const e = r.next();
    if (e == pmlReader::End) return out;
    if (e == pmlReader::EndList) {
      siblings.pop_back();
      out += "}";
      continue;
    }
    if (!siblings.empty() && siblings.back()++ > 0) out += ",";
    out += std::string(r.name());
    if (!r.type().empty()) out += ":" + std::string(r.type());
    if (e == pmlReader::Leaf) out += "=\"" + std::string(r.text()) + "\"";
    if (e == pmlReader::BeginList) {
      out += "{";
      siblings.push_back(0);
    }
  }
}

}  // namespace

TEST(PmlReader, Events) {
  EXPECT_EQ(
      events("r(a(1)b:t(x)c(d(2)e)f)"),
      (std::vector<std::string>{"[r", "a=1", "b:t=x", "[c", "d=2", "e", "]", "f", "]", "END"}));
  EXPECT_EQ(events("a(1) b(2)", true), (std::vector<std::string>{"[", "a=1", "b=2", "]", "END"}));
  EXPECT_EQ(events("hello", true), (std::vector<std::string>{"=hello", "END"}));
  EXPECT_EQ(events("r(a(b(1"), (std::vector<std::string>{"[r", "[a", "b=1", "]", "]", "END"}));
  EXPECT_EQ(events(""), (std::vector<std::string>{"END"}));
  EXPECT_EQ(events("  (* only *) "), (std::vector<std::string>{"END"}));
  EXPECT_EQ(events("abc"), (std::vector<std::string>{"END"}));
  EXPECT_EQ(events("a)"), (std::vector<std::string>{"a", "END"}));
  // Quotes, comments and blanks as the lexer reads them; leaf texts unquoted.
  EXPECT_EQ(events("n : t ( 'x(y)' ) "), (std::vector<std::string>{"n:t=x(y)", "END"}));
  EXPECT_EQ(events("'a b'(* c *)x:\"t\"('it\\'s')"),
            (std::vector<std::string>{"'a b'x:\"t\"=it's", "END"}));
  EXPECT_EQ(events("r(a(1)a(2))"),  // the reader does not look for duplicates
            (std::vector<std::string>{"[r", "a=1", "a=2", "]", "END"}));
}

TEST(PmlReader, SameTreeAsTheParser) {
  char const* const texts[] = {
      "r(a(1)b:t(x)c(d(2)e)f)",
      "top:t( (a) :u(b) n:v( :w(1) :w(2) ) )",
      "q(a('x(y)')b('it\\'s')c('  pad  ')d()e(''))",
      "r(\n    x(1)\n    (* c *) y( 'a' \"b\" )\n    z\n)\n",
      "a(1",
      "a(())",
      "''(**)\"\"(\xff",
      "r((1) :t(2) (x(3)))",
  };
  for (char const* t : texts) {
    for (bool bare : {false, true}) {
      Unit u;
      if (bare) {
        ASSERT_TRUE(zek::pml::ntvFromValueString(u, istr(t))) << t;
      } else {
        ASSERT_TRUE(zek::pml::ntvFromPml(u, istr(t))) << t;
      }
      EXPECT_EQ(treeOf(t, bare), zek_test::describe(u)) << t << (bare ? " (bare)" : "");
    }
  }
}

TEST(PmlReader, ErrorsSayWhere) {
  struct Case {
    char const* text;
    char const* what;
    unsigned long line, column;
    char const* path;
  } const cases[] = {
      {"a:t", "get type token", 1, 4, "/"},
      {"r(\n  x(1)\n  y:t:u(1))", "not found value begin tag, token", 3, 7, "/y"},
      {"r((1) :t(2) (x:", "get type token", 1, 16, "/[2]/x"},
  };
  for (auto const& c : cases) {
    pmlReader r(c.text);
    try {
      while (r.next() != pmlReader::End) {
      }
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (pmlParseError const& e) {
      EXPECT_STREQ(e.what(), c.what) << c.text;
      EXPECT_EQ(e.line(), c.line) << c.text;
      EXPECT_EQ(e.column(), c.column) << c.text;
      EXPECT_EQ(e.path(), String(c.path)) << c.text;
    }
    EXPECT_EQ(r.next(), pmlReader::End);
  }
}

TEST(PmlReader, NestingLimit) {
  auto const nested = zek_test::nestedDocument;
  // The document unit's own list is level 1, as for the parser.
  std::string const ok = nested(pmlReader::maxDepth + 1);
  std::string const deep = nested(pmlReader::maxDepth + 2);
  pmlReader r(ok);
  unsigned long most = 0;
  while (r.next() != pmlReader::End) most = std::max(most, r.depth());
  EXPECT_EQ(most, pmlReader::maxDepth);
  pmlReader d(deep);
  EXPECT_THROW(
      {
        while (d.next() != pmlReader::End) {
        }
      },
      pmlParseError);
  Unit u;
  EXPECT_TRUE(zek::pml::ntvFromPml(u, istr(ok)));
  EXPECT_THROW(zek::pml::ntvFromPml(u, istr(deep)), pmlParseError);
}

TEST(PmlReader, PositionAndUnitsOneAfterAnother) {
  std::string const text = "a(1) b:t(x(2))";
  pmlReader r(text);
  EXPECT_EQ(r.next(), pmlReader::Leaf);
  EXPECT_EQ(r.next(), pmlReader::End);
  EXPECT_EQ(r.position(), text.c_str() + 4);  // just after "a(1)", as the parser leaves it
  pmlReader r2(r.position());
  EXPECT_EQ(r2.next(), pmlReader::BeginList);
  EXPECT_EQ(r2.name(), "b");
  EXPECT_EQ(r2.type(), "t");
  unsigned long line = 0, column = 0;
  r2.position(line, column);
  EXPECT_EQ(line, 1u);
  EXPECT_EQ(column, 8u);  // " b:t(x(" read up to the "x" token's "("
  pmlReader none(static_cast<char const*>(nullptr));
  EXPECT_EQ(none.next(), pmlReader::End);
}

// A refusal half way through releases every unit still being read; the
// target keeps what was complete (under the sanitizers a leak would fail).
TEST(PmlReader, RefusedParseKeepsTheCompleteUnitsOnly) {
  Unit u;
  EXPECT_THROW(zek::pml::ntvFromPml(u, istr("r(a(1) b(c(d(2) e:t:x(3))) f(4))")), pmlParseError);
  EXPECT_EQ(zek_test::describe(u), "r{a=\"1\"}");
  EXPECT_THROW(zek::pml::ntvFromPml(u, istr("r(a(1) b(c(1) c(2)) d(3))")), pmlParseError);
  EXPECT_EQ(zek_test::describe(u), "r{a=\"1\"}");
}

// Text that ends at the last byte of a page whose next page cannot be read:
// the reader never reads past the text's page, whatever the run of blanks
// or the token the text ends in.
TEST(PmlReader, TextAtTheEndOfAPageIsReadWithinIt) {
  long const page = ::sysconf(_SC_PAGESIZE);
  void* const map = ::mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* const base = static_cast<char*>(map);
  ASSERT_EQ(::mprotect(base + page, static_cast<std::size_t>(page), PROT_NONE), 0);
  for (int blanks = 0; blanks < 40; ++blanks) {
    for (char const* body : {"r(a(1)\n", "r(\n    a(1)", "r( ab:t(x", "r(a(b)"}) {
      std::string text = body + std::string(static_cast<std::size_t>(blanks), ' ');
      char* const start = base + page - static_cast<long>(text.size()) - 1;
      std::memcpy(start, text.c_str(), text.size() + 1);  // the NUL is the page's last byte
      pmlReader r(static_cast<char const*>(start));
      int events = 0;
      try {
        while (r.next() != pmlReader::End && events < 100) ++events;
      } catch (pmlParseError const&) {
      }
      EXPECT_GT(events, 0) << body << blanks;
      Unit u;
      EXPECT_NO_THROW(zek::pml::ntvFromPml(u, istr(start)));
    }
  }
  ::munmap(map, static_cast<std::size_t>(2 * page));
}
