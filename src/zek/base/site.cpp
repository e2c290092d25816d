// The readers of the compiler's signatures (__PRETTY_FUNCTION__): interned
// qualified function names and the type argument of a template.
#include "zek/base/site.h"

#include <string>
#include <unordered_map>

#include "zek/os/sync_lock.h"

namespace zek {
namespace detail {
namespace {

// The ')' that closes the '(' at open, nested groups counted; npos when
// the text ends first.
std::size_t groupEnd(std::string const& s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (s[i] == '(') {
      ++depth;
    } else if (s[i] == ')' && --depth == 0) {
      return i;
    }
  }
  return std::string::npos;
}

// Strips the return type, the parameter list and trailing qualifiers, keeping
// template arguments and operator names intact.
std::string stripSignature(char const* pf) {
  std::string s(pf);
  // The parameter list begins at the '(' that closes the name: the last '('
  // at template depth 0 that is not part of "operator()".
  int depth = 0;
  std::size_t paren = std::string::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') {
      if (i >= 8 && s.compare(i - 8, 8, "operator") == 0) continue;
      if (i >= 9 && s.compare(i - 9, 10, "operator<<") == 0) continue;
      ++depth;
    } else if (c == '>') {
      if (i >= 8 && s.compare(i - 8, 8, "operator") == 0) continue;
      if (i >= 1 && s[i - 1] == '-') continue;  // operator->
      if (depth > 0) --depth;
    } else if (c == '(' && depth == 0) {
      if (i >= 8 && s.compare(i - 8, 8, "operator") == 0) continue;  // operator()
      // A group followed by "::" belongs to the name: clang's
      // "(anonymous namespace)::f", or "main()::(anonymous class)" of a
      // lambda.
      std::size_t const close = groupEnd(s, i);
      if (close != std::string::npos && s.compare(close + 1, 2, "::") == 0) {
        i = close;
        continue;
      }
      paren = i;
      break;
    }
  }
  std::string head = paren == std::string::npos ? s : s.substr(0, paren);
  // The name starts after the last blank at template depth 0 outside the
  // groups kept above.
  depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char c = head[i];
    if (c == '(' && !(i >= 8 && head.compare(i - 8, 8, "operator") == 0)) {
      std::size_t const close = groupEnd(head, i);
      if (close != std::string::npos) i = close;
    } else if (c == '<')
      ++depth;
    else if (c == '>' && depth > 0)
      --depth;
    else if (c == ' ' && depth == 0) {
      if (head.compare(i + 1, 8, "operator") == 0 && i >= 8 &&
          head.compare(i - 8, 8, "operator") == 0)
        continue;
      if (i >= 8 && head.compare(i - 8, 8, "operator") == 0) continue;  // "operator new"
      start = i + 1;
    }
  }
  // clang writes "char *ns::f(...)": the pointer or reference marks of the
  // return type stick to the name.
  while (start < head.size() && (head[start] == '*' || head[start] == '&')) ++start;
  return head.substr(start);
}

// The end of a type that starts at start: the ']' that closes the template
// argument list or the ';' before a further parameter, whichever comes first
// outside nested brackets ("std::map<int, int>", "void (*)(int)", "int [3]").
std::size_t typeEnd(std::string const& s, std::size_t start) {
  int depth = 0;
  std::size_t end = start;
  for (; end < s.size(); ++end) {
    char const c = s[end];
    if (c == '<' || c == '(' || c == '[') {
      ++depth;
    } else if (c == '>' || c == ')') {
      --depth;
    } else if (c == ']') {
      if (depth == 0) break;
      --depth;
    } else if (c == ';' && depth == 0) {
      break;
    }
  }
  return end;
}

}  // namespace

std::string typeNameFromSignature(char const* prettyFunction) {
  if (!prettyFunction) return std::string();
  std::string const s(prettyFunction);
  // g++: "[with T = X]" or "[with T = X; U = ...]"; clang: "[T = X]".
  static char const* const kOpeners[] = {"[with T = ", "[T = "};
  for (char const* opener : kOpeners) {
    std::size_t const pos = s.find(opener);
    if (pos == std::string::npos) continue;
    std::size_t const start = pos + std::char_traits<char>::length(opener);
    return s.substr(start, typeEnd(s, start) - start);
  }
  return s;
}

char const* qualifiedName(char const* prettyFunction) {
  if (!prettyFunction) return "";
  // Keyed by the address of the compiler's static string: one lookup per site.
  static os::StaticLock mtx = ZEK_OS_STATIC_LOCK_INIT;
  static auto* names ZEK_GUARDED_BY(mtx) = new std::unordered_map<char const*, std::string>();
  thread_local char const* lastKey = nullptr;
  thread_local char const* lastValue = nullptr;
  if (lastKey == prettyFunction) return lastValue;
  os::StaticLockGuard lock(mtx);
  auto it = names->find(prettyFunction);
  if (it == names->end()) it = names->emplace(prettyFunction, stripSignature(prettyFunction)).first;
  lastKey = prettyFunction;
  lastValue = it->second.c_str();
  return lastValue;
}

}  // namespace detail
}  // namespace zek
