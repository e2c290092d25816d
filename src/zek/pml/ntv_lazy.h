// The lazy tree: a Unit tree read from a text in memory whose lists make
// their units when first reached.
//
// The tree parser reads the text into a Document (pml_document.h) and gives
// the target one list that is pending: it holds a counted reference to the
// shared, immutable Document and its node there.  The first access that
// needs the units of a pending list (ListValue::need) makes that one level:
// each child's name, type, key, leaf text, and a pending list for each
// child that holds units (a small list of leaves only is made along with
// the level: see fill).  Every node is made in the parse's NodeArena, so
// the leak checker counts the parse as one object as for an eager parse.
//
// Thread rules: const use of a tree from many threads may reach the same
// pending list at once.  The first thread claims the list (its reference
// marked busy, by one compare-and-swap), makes its units and publishes them
// by the release store that clears the reference; the others wait for that
// store.  Threads making lists of the same document cut their nodes from
// the arena one at a time (a flag of the document, held while one level is
// made).  The document and its arena are
// released when the last pending list goes (made into units or
// destroyed); the arena then lives as long as its nodes.
#ifndef ZEK_SRC_PML_NTV_LAZY_H
#define ZEK_SRC_PML_NTV_LAZY_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "zek/pml/ntv.h"
#include "zek/pml/pml_document.h"
#include "zek/pml/show_mode.h"

namespace zek {
namespace pml {
namespace detail {

class LazyDocument {
 public:
  // Reads the unit at text (NUL-terminated) into target as the tree parser
  // does from PasingName, its list left pending; text is moved to where
  // the reading stopped.  False, with target and text untouched, when the
  // eager parse is to do it instead: a refused text (the eager parse gives
  // the error, its position and the units read before it), a text of no
  // unit, or of a unit without value, more than maxUnits units (when not
  // 0), a target whose type the text would keep, or no memory.
  static bool build(ntv::Unit& target, char const*& text, unsigned long long maxUnits);

  // A pending list sharing src's document (the caller owns it; made by
  // tracked creation at func), or null when src is not pending.
  static ntv::ListValue* share(ntv::ListValue const& src, char const* func);

  // Writes u as the writers of pml_show.cpp do, from the document, when
  // u's list is pending (false, nothing written, otherwise; also for path
  // comments of a unit with a parent).
  static bool write(ntv::Unit const& u, std::string& out, std::ostream* os, int mode,
                    ShowPattern p);

  // Makes the units of list (no-op when it is not pending).
  static void materialise(ntv::ListValue const& list);

  // Drops one reference (a pending list's); the last releases the document.
  void unref() noexcept;

  // Whether the eager parse is forced (a bench and test switch, off by
  // default; not for use by programs).
  static std::atomic<bool>& eagerOnly();

 private:
  LazyDocument() = default;
  ~LazyDocument();
  LazyDocument(LazyDocument const&) = delete;
  LazyDocument& operator=(LazyDocument const&) = delete;

  struct PendingTree;  // the writers' view of a pending list (ntv_lazy.cpp)

  void ref() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  // list waits for the units of node (a list node with units).
  void pend(ntv::ListValue& list, std::uint32_t node);
  // Makes the units of list (claimed, the arena held); answers the number
  // of pending lists made, whose references the caller counts.
  std::size_t fill(ntv::ListValue& list);
  // Makes the units of a small list of leaves along with its level (fill).
  void fillLeaves(ntv::ListValue& list, std::uint32_t node);
  // Appends to out (capacity reserved) the unit of node r at index i of
  // owner's list, then its value: the leaf text, or an empty list whose
  // units are the caller's.
  ntv::Unit* append(ntv::ListValue::Units& out, Document::Raw const& r, ntv::Unit* owner,
                    std::uint32_t i);

  Document doc_;
  NodeArena* arena_ = nullptr;
  bool untracked_ = false;  // the document's block is covered by the arena
  std::atomic<std::size_t> refs_{1};
  std::atomic<bool> cutting_{false};  // a thread makes nodes in arena_
};

}  // namespace detail
}  // namespace pml
}  // namespace zek

#endif  // ZEK_SRC_PML_NTV_LAZY_H
