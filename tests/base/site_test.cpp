/*
 * Checks how compiler-written function signatures are cut down to a qualified function name or to
 * the name of a template argument. Real functions that return ZEK_FUNC show what the compiler in
 * use produces. Tables of literal signatures then go straight to the two parsing functions, so
 * that g++ and clang spellings are both covered whichever compiler builds the test.
 */
#include "zek/base/site.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zek {
namespace testns {
// Each ZEK_FUNC has to stand inside a function body, because the name comes from the signature of
// the enclosing function.
struct Widget {
  char const* name() const { return ZEK_FUNC; }
  template <class T>
  static char const* tmpl(T) {
    return ZEK_FUNC;
  }
  bool operator()(int) const { return true; }
  char const* call() const { return ZEK_FUNC; }
};
// The two unnamed parameters give the signature a parameter list that must not show up in the
// name.
char const* freeFn(int, char const*) { return ZEK_FUNC; }
namespace {
char const* hidden() { return ZEK_FUNC; }
}  // namespace
}  // namespace testns
}  // namespace zek

TEST(Site, QualifiedNameStripsSignature) {
  zek::testns::Widget w;
  EXPECT_STREQ("zek::testns::Widget::name", w.name());
  EXPECT_STREQ("zek::testns::freeFn", zek::testns::freeFn(1, ""));
  EXPECT_STREQ("zek::testns::Widget::call", w.call());
  // g++ writes "{anonymous}", clang "(anonymous namespace)".
  EXPECT_NE(nullptr, std::strstr(zek::testns::hidden(), "anonymous"));
  // Only parts of the name are compared, since the spelling of the unnamed namespace between them
  // depends on the compiler.
  EXPECT_NE(nullptr, std::strstr(zek::testns::hidden(), "::hidden"));
  // The same site gives the same interned pointer.
  EXPECT_EQ(w.name(), w.name());
}

TEST(Site, QualifiedNameOfLiteralForms) {
  struct Case {
    char const* pretty;
    char const* expected;
  };
  // The name lies between the return type and the last parameter list. Hard cases are spaces,
  // commas and parentheses that belong to something else: the "()" of operator(), the "<" of
  // operator<, template arguments in a return type, and groups such as "(anonymous namespace)". In
  // "operator()(int) const" the first pair of parentheses stays and the second goes.
  Case const cases[] = {
      {"void zek::A::f(int)", "zek::A::f"},
      {"static zek::A* zek::A::instance()", "zek::A::instance"},
      {"bool zek::A::operator()(int) const", "zek::A::operator()"},
      {"T* zek::HandleBase<T>::operator->() const [with T = zek::Thread]",
       "zek::HandleBase<T>::operator->"},
      {"zek::String& zek::String::operator+=(const char*)", "zek::String::operator+="},
      {"std::map<int, int> zek::f(std::map<int, int>)", "zek::f"},
      {"zek::dumper::dumper(bool)", "zek::dumper::dumper"},
      {"bool zek::operator<(const zek::Current&, const zek::Current&)", "zek::operator<"},
      {"const char *zek::testns::Widget::name() const", "zek::testns::Widget::name"},
      {"zek::String &zek::String::operator+=(const char *)", "zek::String::operator+="},
      {"std::ostream& zek::operator<<(std::ostream&, const zek::istr&)", "zek::operator<<"},
      // clang names anonymous namespaces and lambdas with groups of their own.
      {"void (anonymous namespace)::f(int)", "(anonymous namespace)::f"},
      {"int zek::(anonymous namespace)::S::g() const", "zek::(anonymous namespace)::S::g"},
      {"auto main()::(anonymous class)::operator()() const",
       "main()::(anonymous class)::operator()"},
      {"void {anonymous}::f(int)", "{anonymous}::f"},
  };
  for (auto const& c : cases) {
    // The result is a C string, so its text is compared; EXPECT_EQ would compare addresses. The
    // signature is printed on failure to show which row broke.
    EXPECT_STREQ(c.expected, zek::detail::qualifiedName(c.pretty)) << c.pretty;
  }
}

TEST(Site, TypeNameFromSignatureOfBothCompilers) {
  struct Case {
    char const* pretty;
    char const* expected;
  };
  // The type follows "T = " and ends at the ";" before the next parameter or at the closing "]".
  // Separators nested inside the type do not end it, so "A<B; C>" and "int [3]" stay whole. "ST =
  // int" must not be taken for T, and a signature without T comes back unchanged.
  Case const cases[] = {
      {"const char* zek::detail::typeName() [with T = zek::Thread]", "zek::Thread"},
      {"const char *zek::detail::typeName() [T = zek::Thread]", "zek::Thread"},
      {"const char* f() [with T = volatile bool; Tag = zek::X]", "volatile bool"},
      {"const char* f() [with T = std::map<zek::String, zek::Bit>]",
       "std::map<zek::String, zek::Bit>"},
      {"const char* f() [with T = A<B; C>; U = D]", "A<B; C>"},
      {"const char* f() [with T = void (*)(int)]", "void (*)(int)"},
      {"const char* f() [with T = int [3]]", "int [3]"},
      {"const char* f() [with ST = int]", "const char* f() [with ST = int]"},
      {"void zek::f()", "void zek::f()"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.expected, zek::detail::typeNameFromSignature(c.pretty)) << c.pretty;
  }
  // A null signature gives empty text instead of being read.
  EXPECT_EQ("", zek::detail::typeNameFromSignature(nullptr));
}
