// pmlReader: the parser's state machine as a pull reader over text in memory
// (its steps are in pml_reader_step.h).
#include "zek/pml/pml_reader.h"

#include <utility>

#include "pml_chars.h"
#include "pml_reader_step.h"
#include "pml_token.h"
#include "zek/pml/pml_lexer.h"

namespace zek {
namespace pml {

namespace {

char const kEmpty[1] = {'\0'};

}  // namespace

const unsigned long pmlReader::maxDepth;

pmlReader::pmlReader(char const* text, bool bareValue)
    : pmlReader(text, nullptr, bareValue ? AtValue : AtName) {}

pmlReader::pmlReader(char const* text, pmlLexer* lexer, Start start)
    : start_(text ? text : kEmpty),
      p_(start_),
      lexer_(lexer),
      startAt_(start),
      bareValue_(start == AtValue),
      closedFirst_(false),
      started_(false),
      done_(false),
      pending_(false),
      pendingFlag_(0) {}

// Only the pointer is kept, so the string must outlive the reader unchanged; an embedded NUL ends
// the text.
pmlReader::pmlReader(std::string const& text, bool bareValue)
    : pmlReader(text.c_str(), bareValue) {}

pmlReader::~pmlReader() {}

void pmlReader::position(unsigned long& line, unsigned long& column) const {
  // p_ stands still while a lexer feeds the reader, so only the lexer knows the place; 0 and 0
  // mean it could not tell.
  if (lexer_ != nullptr) {
    if (!lexer_->position(line, column)) line = column = 0;
    return;
  }
  detail::lineColumnAt(start_, p_, line, column);
}

bool pmlReader::tokenSlow(Token& t, int& flag) {
  pmlLexer::TokenFlag f = pmlLexer::TypeTag;
  bool ok = false;
  if (lexer_ != nullptr) {
    ok = lexer_->getToken(t.buf, f);
  } else {
    // src holds p_ by reference, so tokenize() moves the reader itself past the token.
    detail::TextSource src{p_};
    ok = detail::tokenize(src, t.buf, f);
  }
  t.view = std::string_view(t.buf);
  t.owned = true;
  flag = f;
  return ok;
}

void pmlReader::take(Token& to, Token& from) {
  to.owned = from.owned;
  if (!to.owned) {
    to.view = from.view;  // a view into the text: nothing to move
    return;
  }
  // The view is rebuilt after the swap because a short string may keep its characters inside the
  // object, where the old view would still point.
  to.buf.swap(from.buf);
  to.view = std::string_view(to.buf);
}

void pmlReader::refuse(char const* what) {
  done_ = true;
  String path;
  // ownedNames_ has entries only for frames with isOwned set, hence a separate counter; it starts
  // at 1 when the skipped outermost frame holds entry 0.
  std::size_t owned = frames_.empty() || !frames_[0].isOwned ? 0 : 1;
  // The outermost unit is left out: with a list a open in it, and in that a nameless list of index
  // 2, a failure at x gives /a/[2]/x.
  for (std::size_t i = 1; i < frames_.size(); ++i) {
    path += '/';
    std::string_view const n =
        frames_[i].isOwned ? std::string_view(ownedNames_[owned++]) : frames_[i].name;
    if (!n.empty()) {
      path.append(n.data(), n.size());
    } else {
      path += '[' + std::to_string(frames_[i].index) + ']';
    }
  }
  if (!frames_.empty()) {
    path += '/';
    if (!name_.view.empty()) {
      path.append(name_.view.data(), name_.view.size());
    } else {
      path += '[' + std::to_string(frames_.back().children) + ']';
    }
  }
  if (path.empty()) path = "/";
  unsigned long line = 0, column = 0;
  position(line, column);
  throw pmlParseError(what, line, column, path);
}

pmlReader::Event pmlReader::next() { return step(); }

}  // namespace pml
}  // namespace zek
