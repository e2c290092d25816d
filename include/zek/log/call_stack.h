// zek/log/call_stack.h - a stack of source positions with an entry separator.
//
// zek::stack<T> is std::stack over a double-ended queue that also exposes its
// sequence (bottom first) for reading, iteration and dumping.
//
// CallStack is the per-thread traced call stack kept by the tracer (one per
// thread, see zek/log/tracer.h) and the snapshot copied into every exception.
// A plain value; used by one thread at a time.  The separator is written
// before every entry but the innermost in the text form and may be changed
// through a const object (the framed reports set it while writing).
#ifndef ZEK_LOG_CALL_STACK_H
#define ZEK_LOG_CALL_STACK_H

#include <deque>
#include <iosfwd>
#include <stack>
#include <string>

#include "zek/base/export.h"
#include "zek/log/current.h"

namespace zek {

template <class T, class C = std::deque<T> >
class stack : public std::stack<T, C> {
  typedef std::stack<T, C> base;

 public:
  typedef C container_type;
  typedef typename C::iterator iterator;
  typedef typename C::const_iterator const_iterator;
  typedef typename C::const_reverse_iterator const_reverse_iterator;

  stack() = default;
  explicit stack(C const& c) : base(c) {}

  // The underlying sequence, bottom (outermost) to top (innermost).
  C& container() { return this->c; }
  C const& container() const { return this->c; }

  iterator begin() { return this->c.begin(); }
  iterator end() { return this->c.end(); }
  const_iterator begin() const { return this->c.begin(); }
  const_iterator end() const { return this->c.end(); }
  const_reverse_iterator rbegin() const { return this->c.rbegin(); }
  const_reverse_iterator rend() const { return this->c.rend(); }

  void clear() { this->c.clear(); }
};

class ZEK_API CallStack {
 public:
  typedef zek::stack<Current> container_type;

  // Empty, separator "\n".
  CallStack() = default;
  CallStack(CallStack const&) = default;
  CallStack& operator=(CallStack const&) = default;
  CallStack(CallStack&&) = default;
  CallStack& operator=(CallStack&&) = default;
  ~CallStack() = default;

  // Sets the separator (null means empty); allowed on a const object.
  CallStack const& separator(char const* s) const {
    separator_ = s ? s : "";
    return *this;
  }
  istr separator() const { return istr(separator_); }

  container_type& container() { return container_; }
  container_type const& container() const { return container_; }

  // "zek::CallStack" block with the fields "_v.container()" and
  // "_v.separator()".
  dumper& dump(dumper& d) const;

 private:
  container_type container_;
  mutable std::string separator_ = "\n";
};

// Text form, innermost entry first: the innermost with an empty prefix, every
// further entry with its prefix set to the separator (the change stays on the
// entry).  An empty stack writes nothing.
ZEK_API std::ostream& operator<<(std::ostream& os, CallStack const& s);
ZEK_API dumper& operator<<(dumper& d, CallStack const& s);

namespace detail {

// The calling thread's traced call stack, as kept by the tracer (which
// installs itself as its source, src/zek/log/call_stack_source.h).  The one
// place where exceptions take their stack snapshot.
CallStack const& currentCallStack();

}  // namespace detail
}  // namespace zek

#endif  // ZEK_LOG_CALL_STACK_H
