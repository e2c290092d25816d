// The record builders' output: a text written into a reused std::string
// through a pointer, its length kept apart, so that appending a piece is a
// compare and a copy (the string is grown, rarely, and never shrunk between
// records: no fill of new bytes per record).  Private to src/zek/log.
#ifndef ZEK_SRC_LOG_LOG_TEXT_H
#define ZEK_SRC_LOG_LOG_TEXT_H

#include <cstddef>
#include <cstring>
#include <string>

#include "zek/log/log_format.h"

namespace zek {
namespace detail {

class TextOut {
 public:
  // Writes after the first `from` bytes of s (whose size is then at least
  // from).
  explicit TextOut(std::string& s, std::size_t from = 0) : s_(s), n_(from) {
    if (s_.size() < from) s_.resize(from);
  }
  // Room for k more bytes; answers where they go.
  char* room(std::size_t k) {
    if (n_ + k > s_.size()) s_.resize(n_ + k > 2 * s_.size() ? n_ + k : 2 * s_.size());
    return &s_[0] + n_;
  }
  void advance(std::size_t k) { n_ += k; }
  void append(char const* p, std::size_t k) {
    if (k == 0) return;
    std::memcpy(room(k), p, k);
    n_ += k;
  }
  void push(char c) {
    *room(1) = c;
    ++n_;
  }
  void repeat(char c, std::size_t k) {
    if (k == 0) return;
    std::memset(room(k), c, k);
    n_ += k;
  }
  std::size_t size() const { return n_; }
  char* data() { return &s_[0]; }
  void cut(std::size_t n) { n_ = n; }

 private:
  std::string& s_;
  std::size_t n_;
};

// formatTo into a TextOut (the same rules).
void formatInto(TextOut& out, char const* fmt, FmtArg const* args, std::size_t n);

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_LOG_LOG_TEXT_H
