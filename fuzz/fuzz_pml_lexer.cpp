// libFuzzer harness of the pml lexer.
//
// The input, cut at its first NUL, is tokenized through both sources (the
// text source's direct scan and a std::istream through the character
// interface); both must give the same tokens, delimiters and final state.
// The quoting is checked on the way: a text that escapeString quotes, read
// back by the lexer as a value and unquoted by unescapeString, is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "zek/pml/pml_lexer.h"

namespace {

struct Token {
  std::string text;
  int flag;
  bool ok;
  bool operator==(Token const& o) const { return text == o.text && flag == o.flag && ok == o.ok; }
};

std::vector<Token> lexAll(zek::pml::pmlLexer& lx) {
  std::vector<Token> out;
  zek::String tok;
  zek::pml::pmlLexer::TokenFlag flag = zek::pml::pmlLexer::TypeTag;
  for (;;) {
    bool const ok = lx.getToken(tok, flag);
    out.push_back(Token{tok, ok ? static_cast<int>(flag) : -1, ok});
    if (!ok) return out;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const text(reinterpret_cast<char const*>(data), size);
  std::string const cut = text.substr(0, text.find('\0'));

  char const* p = cut.c_str();
  zek::pml::pmlLexerLpctstr fast(p);
  std::vector<Token> const a = lexAll(fast);
  if (p < cut.c_str() || p > cut.c_str() + cut.size()) std::abort();

  std::istringstream in(cut);
  zek::pml::pmlLexerIstream slow(in);
  std::vector<Token> const b = lexAll(slow);
  if (!(a == b)) std::abort();

  // The quoted form read by the lexer gives the text back.
  zek::String q(cut);
  zek::pml::escapeString(q);
  if (!cut.empty() && q.size() >= 2 && q[0] == '\'') {
    std::string src = std::string(q) + ")";
    char const* qp = src.c_str();
    zek::pml::pmlLexerLpctstr lx(qp);
    zek::String tok;
    zek::pml::pmlLexer::TokenFlag flag;
    if (!lx.getToken(tok, flag) || flag != zek::pml::pmlLexer::ValueEndTag) std::abort();
    zek::pml::unescapeString(tok);
    if (tok != zek::String(cut)) std::abort();
  }
  return 0;
}
