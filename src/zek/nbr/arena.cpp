// The arena of a decoded nbr tree (see zek/nbr/wire.h).  Slabs come from
// malloc; each thread keeps the first slab of its last released tree (up
// to kKeep bytes) for its next decode, so that decoding one record after
// another costs no allocation for the arena in the steady state.
#include <cstdlib>
#include <new>

#include "wire.h"
#include "zek/nbr/value.h"

namespace zek {
namespace nbr {
namespace detail {

namespace {

constexpr std::size_t kFirstMin = 1024;
constexpr std::size_t kSlabMax = std::size_t(1) << 22;  // growth stops doubling here
constexpr std::size_t kKeep = std::size_t(1) << 16;

struct alignas(16) SlabHead {
  void* next;
  std::size_t size;
};

// The kept slab of this thread, freed when the thread ends.
// After its destructor (a tree released by a later destructor of the same
// thread, or of a static object at exit) slabs are freed, not kept.
struct KeptSlab {
  void* slab = nullptr;
  std::size_t size = 0;
  bool gone = false;
  ~KeptSlab() {
    std::free(slab);
    slab = nullptr;
    gone = true;
  }
};
// initial-exec: a slot in the static TLS block, reached without a call
// (the library is linked at start-up; 16 bytes fit the surplus that dlopen
// users get as well).
thread_local KeptSlab kept __attribute__((tls_model("initial-exec")));

}  // namespace

Arena* Arena::make(unsigned long hint) {
  std::size_t want = hint < kFirstMin ? kFirstMin : (hint > kSlabMax ? kSlabMax : hint);
  std::size_t const head = (sizeof(SlabHead) + sizeof(Arena) + 15) & ~std::size_t(15);
  void* mem = nullptr;
  std::size_t size = 0;
  if (kept.slab && kept.size >= want) {
    mem = kept.slab;
    size = kept.size;
    kept.slab = nullptr;
    kept.size = 0;
  } else {
    size = want + head;
    mem = std::malloc(size);
    if (!mem) throw std::bad_alloc();
  }
  Slab* const s = static_cast<Slab*>(mem);
  s->next = nullptr;
  s->size = size;
  Arena* const a = new (static_cast<char*>(mem) + sizeof(SlabHead)) Arena();
  a->first_ = a->last_ = s;
  a->cur_ = a->start_ = static_cast<char*>(mem) + head;
  a->end_ = static_cast<char*>(mem) + size;
  a->next_ = size * 2 > kSlabMax ? kSlabMax : size * 2;
  return a;
}

void* Arena::grow(std::size_t n) {
  std::size_t const head = (sizeof(SlabHead) + 15) & ~std::size_t(15);
  std::size_t size = next_ > n + head ? next_ : n + head;
  void* const mem = std::malloc(size);
  if (!mem) throw std::bad_alloc();
  Slab* const s = static_cast<Slab*>(mem);
  s->next = nullptr;
  s->size = size;
  last_->next = s;
  last_ = s;
  cur_ = static_cast<char*>(mem) + head + n;
  end_ = static_cast<char*>(mem) + size;
  if (next_ < kSlabMax) next_ *= 2;
  return static_cast<char*>(mem) + head;
}

void Arena::addCleanup(ComplexValue* v) {
  Cleanup* const c = static_cast<Cleanup*>(allocate(sizeof(Cleanup)));
  c->next = cleanups_;
  c->value = v;
  cleanups_ = c;
}

void Arena::runCleanups() noexcept {
  Cleanup* c = cleanups_;
  cleanups_ = nullptr;
  for (; c; c = c->next) c->value->~ComplexValue();
}

Arena* Arena::reset(Arena* a) {
  a->runCleanups();
  if (!a->first_->next) {
    a->cur_ = a->start_;
    return a;
  }
  std::size_t total = 0;
  for (Slab* s = a->first_; s; s = s->next) total += s->size;
  release(a);
  return make(total);
}

void Arena::release(Arena* a) noexcept {
  if (!a) return;
  a->runCleanups();
  Slab* const first = a->first_;
  Slab* s = first->next;
  while (s) {
    Slab* const next = s->next;
    std::free(s);
    s = next;
  }
  std::size_t const size = first->size;
  a->~Arena();
  if (size <= kKeep && !kept.gone && (!kept.slab || kept.size < size)) {
    std::free(kept.slab);
    kept.slab = first;
    kept.size = size;
  } else {
    std::free(first);
  }
}

}  // namespace detail
}  // namespace nbr
}  // namespace zek
