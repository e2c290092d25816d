// check(): the parser's grammar, strictly, over the lexer's token rules
// (pml_token.h), noting where each token began and why a text ended early.
#include "zek/pml/pml_check.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pml_chars.h"
#include "pml_token.h"
#include "zek/pml/pml_error.h"
#include "zek/pml/pml_reader.h"

namespace zek {
namespace pml {

namespace {

// What tokenize() tells the check on the way.
struct Marks {
  char const* first = nullptr;  // the token's first non-blank byte
  detail::TokenEnd end = detail::TokenEnd::Text;
  char const* endAt = nullptr;         // the open comment's "(", the run's quote, the last "("
  char const* firstComment = nullptr;  // the first comment of the text
  void begin(char const* p) { first = p; }
  void comment(char const* p) {
    if (firstComment == nullptr) firstComment = p;
  }
  void ended(detail::TokenEnd e, char const* p) {
    end = e;
    endAt = p;
  }
};

struct Token {
  std::string_view text;  // trimmed; quotes kept, escapes removed (into the text or buf)
  String buf;             // a token that had to be rewritten
  bool owned = false;     // text is in buf
  char delim = 0;         // ':', '(' or ')'; 0 when the text ended first
  std::size_t start = 0;  // offset of the first non-blank byte
  std::size_t delimAt = 0;
};

std::string shorten(std::string_view s) {
  return s.size() <= 40 ? std::string(s) : std::string(s.substr(0, 37)) + "...";
}

class Checker {
 public:
  explicit Checker(std::string const& text) : t_(text), p_(text.c_str()) {}

  CheckResult run() {
    std::size_t const nul = t_.find('\0');
    if (nul != std::string::npos) fail(CheckResult::NulByte, nul, "NUL byte in the text");
    Token tok;
    while (r_.ok()) {
      if (!next(tok)) {
        if (r_.ok() && !tok.text.empty())
          fail(CheckResult::TrailingText, tok.start,
               "text after the last unit: '" + shorten(tok.text) + "'");
        break;
      }
      if (tok.delim == ')') {
        if (tok.text.empty()) {
          fail(CheckResult::StrayClose, tok.delimAt, "')' closes no unit");
        } else {
          fail(CheckResult::StrayClose, tok.start,
               "'" + shorten(tok.text) + "' is followed by ')' outside any unit");
        }
        break;
      }
      path_.clear();
      std::size_t const unitStart = tok.start;
      inUnit_ = true;
      bool const whole = unit(tok);
      inUnit_ = false;
      if (!whole) break;
      if (++r_.units == 2) r_.secondOffset = unitStart;
    }
    if (marks_.firstComment != nullptr) {
      r_.hasComment = true;
      r_.commentOffset = static_cast<std::size_t>(marks_.firstComment - t_.c_str());
    }
    if (!r_.ok()) detail::lineColumnAt(t_.c_str(), t_.c_str() + r_.offset, r_.line, r_.column);
    if (r_.units > 1)
      detail::lineColumnAt(t_.c_str(), t_.c_str() + r_.secondOffset, r_.secondLine,
                           r_.secondColumn);
    return r_;
  }

 private:
  // A unit on the way down: its name token and index in its list.
  struct Step {
    std::string_view name;
    std::size_t index;
  };

  // An open list: where its "(" is, where its names start in names_, and
  // a hash set of them once it grows long.
  struct Open {
    std::size_t open;
    std::size_t firstName;
    std::unique_ptr<std::unordered_set<std::string_view>> many;
    std::size_t firstUnnamed;  // where this list's marks start in unnamed_
  };

  std::string const& t_;
  char const* p_;
  Marks marks_;
  std::vector<Step> path_;               // the units being read, below the first
  std::deque<std::string> kept_;         // rewritten names in use (stable places)
  std::vector<Open> lists_;              // the open lists, innermost last
  std::vector<std::string_view> names_;  // the names seen in the open short lists
  std::vector<bool> unnamed_;            // per unit of the open lists: unnamed?
  Token type_;                           // the type token being read
  bool inUnit_ = false;                  // between the first unit's name and its end
  CheckResult r_;

  std::size_t offsetOf(char const* p) const { return static_cast<std::size_t>(p - t_.c_str()); }

  // ownerOfList: the fault is the list's own (its end), not its last unit's.
  void fail(CheckResult::Fault f, std::size_t at, std::string msg, bool ownerOfList = false) {
    if (r_.ok()) {
      r_.fault = f;
      r_.offset = at;
      r_.message = std::move(msg);
      if (inUnit_) {
        String path;
        std::size_t const n = path_.size() - (ownerOfList ? 1 : 0);
        for (std::size_t i = 0; i < n; ++i) {
          Step const& s = path_[i];
          path += '/';
          if (!s.name.empty()) {
            path.append(s.name.data(), s.name.size());
          } else {
            path += '[' + std::to_string(s.index) + ']';
          }
        }
        r_.path = path.empty() ? String("/") : path;
      }
    }
  }

  // The next token.  False when the text ends before a tag: a fault is then
  // recorded when the end fell inside a comment, a quoted run or just after
  // a "(", and tok.text holds what was read.
  bool next(Token& tok) {
    tok.delim = 0;
    pmlLexer::TokenFlag flag = pmlLexer::TypeTag;
    if (detail::scanPlain(p_, tok.text, flag)) {
      // A plain token: its first byte is the first non-blank one.
      tok.owned = false;
      tok.start = offsetOf(tok.text.data());
      tok.delimAt = offsetOf(p_ - 1);
      tok.delim = flag == pmlLexer::TypeTag ? ':' : flag == pmlLexer::ValueBeginTag ? '(' : ')';
      return true;
    }
    detail::TextSource src{p_};
    bool const got = detail::tokenize(src, tok.buf, flag, marks_);
    tok.text = tok.buf;
    tok.owned = true;
    tok.start = offsetOf(marks_.first);
    if (got) {
      tok.delimAt = offsetOf(p_ - 1);
      tok.delim = flag == pmlLexer::TypeTag ? ':' : flag == pmlLexer::ValueBeginTag ? '(' : ')';
      return true;
    }
    std::size_t const at = offsetOf(marks_.endAt);
    switch (marks_.end) {
      case detail::TokenEnd::Comment:
        fail(CheckResult::UnclosedComment, at, "unclosed comment");
        break;
      case detail::TokenEnd::Quote:
        fail(CheckResult::UnclosedQuote, at, "unclosed quote");
        break;
      case detail::TokenEnd::Open:
        fail(CheckResult::UnclosedList, at, "'(' at the end of the text is never closed");
        break;
      case detail::TokenEnd::Text:
        break;
    }
    return false;
  }

  // Whether name was seen in the innermost open list (and notes it).  Names
  // are compared one by one up to kShort per list, through a hash set after.
  bool seenBefore(std::string_view name) {
    std::size_t const kShort = 16;
    Open& o = lists_.back();
    if (o.many) return !o.many->insert(name).second;
    for (std::size_t i = o.firstName; i < names_.size(); ++i)
      if (names_[i] == name) return true;
    names_.push_back(name);
    if (names_.size() - o.firstName > kShort) {
      o.many.reset(
          new std::unordered_set<std::string_view>(names_.begin() + o.firstName, names_.end()));
      names_.resize(o.firstName);
    }
    return false;
  }

  // Whether name is the key "[j]" of an unnamed unit before it in the
  // innermost list: the tree enters an unnamed unit under that key, and
  // refuses a named sibling that would take it.
  bool namesUnnamedBefore(std::string_view name) const {
    if (name.size() < 3 || name.front() != '[' || name.back() != ']') return false;
    std::string_view const digits = name.substr(1, name.size() - 2);
    if (digits.size() > 1 && digits.front() == '0') return false;  // keys are written "[7]"
    std::size_t j = 0;
    for (char c : digits) {
      if (c < '0' || c > '9' || j > (std::size_t(-1) - 9) / 10) return false;
      j = j * 10 + static_cast<std::size_t>(c - '0');
    }
    std::size_t const first = lists_.back().firstUnnamed;
    return j < unnamed_.size() - first && unnamed_[first + j];
  }

  // A whole unit whose name token (ended by ':' or '(') is tok, with every
  // unit inside it.  A loop over an explicit stack of open lists, so that
  // deep input needs no deep call stack (the check runs on any thread, with
  // any stack size).
  bool unit(Token& tok) {
    enum { Name, Value, Done, Ended } step = Name;
    std::size_t open = 0;
    for (;;) {
      switch (step) {
        case Name: {  // tok names a unit: its type, then its value
          open = tok.delimAt;
          if (tok.delim == ':') {
            Token& type = type_;
            if (!next(type)) {
              fail(CheckResult::TypeCutShort, tok.delimAt,
                   "the text ends after the type tag of '" + shorten(tok.text) + "'");
              return false;
            }
            if (type.delim != '(') {
              fail(CheckResult::TypeWithoutValue, type.delimAt,
                   "the type '" + shorten(type.text) + "' is not followed by '('");
              return false;
            }
            open = type.delimAt;
          }
          if (!next(tok)) return unclosed(open);
          if (tok.delim == ')') {  // a leaf
            step = Done;
            continue;
          }
          // A list, whose first unit tok names.  The parser's nesting limit.
          if (lists_.size() >= pmlReader::maxDepth) {
            fail(CheckResult::TooDeep, tok.start, "pml nesting deeper than 1000 levels");
            return false;
          }
          lists_.push_back(Open{open, names_.size(), nullptr, unnamed_.size()});
          path_.push_back(Step{std::string_view(), 0});
          step = Value;
          continue;
        }
        case Value: {  // tok names a unit of the innermost list
          std::string_view name = tok.text;
          if (tok.owned) {
            kept_.emplace_back(name);
            name = kept_.back();
          }
          path_.back().name = name;
          if (!name.empty() && (seenBefore(name) || namesUnnamedBefore(name))) {
            fail(CheckResult::Duplicated, tok.start, "duplicated unit '" + shorten(name) + "'");
            return false;
          }
          unnamed_.push_back(name.empty());
          // A last unit without a value: its ")" ends the list.
          step = tok.delim == ')' ? Ended : Name;
          continue;
        }
        case Done:  // a unit is complete: the next one of its list
          if (lists_.empty()) return true;
          if (!next(tok)) return unclosed(lists_.back().open, true);
          if (tok.delim == ')' && tok.text.empty()) {
            step = Ended;
            continue;
          }
          ++path_.back().index;
          step = Value;
          continue;
        case Ended:  // the innermost list ends: its unit is complete
          names_.resize(lists_.back().firstName);
          unnamed_.resize(lists_.back().firstUnnamed);
          lists_.pop_back();
          path_.pop_back();
          step = Done;
          continue;
      }
    }
  }

  bool unclosed(std::size_t open, bool ownerOfList = false) {
    fail(CheckResult::UnclosedList, open, "'(' is never closed", ownerOfList);
    return false;
  }
};

}  // namespace

std::string CheckResult::describe(std::string_view file) const {
  if (ok()) return std::string();
  std::string out(file);
  if (!out.empty()) out += ':';
  out += std::to_string(line);
  out += ':';
  out += std::to_string(column);
  out += ": ";
  out += message;
  return out;
}

bool CheckResult::lossyForParser() const {
  // units counts the complete units before a fault: a fault after the
  // first one is in text the parser never reads.
  if (fault != None && fault != NulByte && units >= 1) return true;
  switch (fault) {
    case StrayClose:
    case UnclosedList:
    case UnclosedComment:
    case UnclosedQuote:
    case TrailingText:
      return true;
    case None:
      return units > 1;
    default:
      return false;
  }
}

std::string CheckResult::lossForParser(std::string_view file) const {
  if (!lossyForParser()) return std::string();
  if (!ok()) return describe(file);
  std::string out(file);
  if (!out.empty()) out += ':';
  return out + std::to_string(secondLine) + ':' + std::to_string(secondColumn) +
         ": text after the first unit";
}

CheckResult check(std::string_view text) {
  // A NUL-terminated copy: the token rules read up to a NUL, and the check
  // refuses any NUL inside the text before it reads a token.
  std::string const copy(text);
  return Checker(copy).run();
}

void checkOrThrow(std::string_view text, String const& file) {
  CheckResult const r = check(text);
  if (!r) throw pmlParseError(r.message.c_str(), r.line, r.column, r.path, file);
}

}  // namespace pml
}  // namespace zek
