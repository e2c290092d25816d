// Slab storage for pml tree nodes and the document arenas; see ntv_alloc.h.
#include "ntv_alloc.h"

#include <cstdlib>
#include <new>

#include "zek/mlc/tracked.h"

// The thread's cursor and spares are reached without __tls_get_addr: the
// library is linked into programs, not opened late with dlopen, so its
// thread-local block is in the static TLS area.
#if defined(__GNUC__) || defined(__clang__)
#define ZEK_PML_TLS __attribute__((tls_model("initial-exec")))
#else
#define ZEK_PML_TLS
#endif

namespace zek {
namespace pml {
namespace detail {

namespace {

// The bias an arena's count carries while it is being built (its nodes are
// counted by the builder then, without an atomic operation each).
std::size_t const kBuilding = std::size_t(1) << 40;

// The bulk release in progress on this thread: its depth, and the run of
// releases not yet settled with their arena.
struct Run {
  unsigned depth;
  NodeArena* arena;
  std::size_t count;
};
ZEK_PML_TLS thread_local Run run = {0, nullptr, 0};

void settleArena() noexcept {
  NodeArena* const a = run.arena;
  std::size_t const n = run.count;
  run.arena = nullptr;
  run.count = 0;
  if (a != nullptr) a->unref(n);
}

// One release of an arena node: counted in the run, or settled at once.
inline void releaseArenaNode(NodeArena* a) noexcept {
  if (run.depth == 0) {
    a->unref(1);
    return;
  }
  if (run.arena != a) {
    settleArena();
    run.arena = a;
  }
  ++run.count;
}

}  // namespace

void NodeArena::close() noexcept {
  std::size_t const take = kBuilding - made_;
  if (live_.fetch_sub(take, std::memory_order_acq_rel) == take) destroy();
}

void NodeArena::unref(std::size_t n) noexcept {
  if (live_.fetch_sub(n, std::memory_order_acq_rel) == n) destroy();
}

#if defined(ZEK_PML_PLAIN_NODES)

// Every block on its own, behind a header that names its arena.

void* nodeAllocate(std::size_t n) {
  void* mem = ::operator new(sizeof(PlainHead) + n);
  PlainHead* h = new (mem) PlainHead;
  h->arena = nullptr;
  return h + 1;
}

void* NodeArena::plainBlock(std::size_t n) {
  void* mem = ::operator new(sizeof(PlainHead) + n);
  PlainHead* h = new (mem) PlainHead;
  h->arena = this;
  return h + 1;
}

void* NodeArena::grow(std::size_t n) { return plainBlock(n); }

void NodeArena::discard(void* p) noexcept {
  if (p != nullptr) ::operator delete(static_cast<PlainHead*>(p) - 1);
}

void nodeRelease(void* p) noexcept {
  if (p == nullptr) return;
  PlainHead* h = static_cast<PlainHead*>(p) - 1;
  NodeArena* const a = h->arena;
  ::operator delete(h);
  if (a != nullptr) releaseArenaNode(a);
}

void NodeArena::destroy() noexcept {
  ::zek::detail::trackedPop(this, file_, line_, func_);
  this->~NodeArena();
  ::operator delete(this);
}

ReleaseRun::ReleaseRun() noexcept { ++run.depth; }
ReleaseRun::~ReleaseRun() {
  if (--run.depth == 0) settleArena();
}

#else

namespace {

std::size_t const kAlign = 16;
std::size_t const kCurrent = std::size_t(1) << 40;

// A thread slab's live count: while the slab is a thread's current slab,
// it holds kCurrent minus the blocks released so far, and the thread counts
// its allocations on its own (no atomic operation per allocation); retiring
// the slab settles the count.

// A few empty slabs kept per thread for the next allocation, so a thread
// that builds and drops small trees in turn does not go to the system for
// every tree.  Trivially destructible like the cursor; Releaser frees it.
std::size_t const kSpares = 8;
ZEK_PML_TLS thread_local Slab* spares[kSpares] = {};
ZEK_PML_TLS thread_local std::size_t spareCount = 0;
ZEK_PML_TLS thread_local bool spareClosed = false;

// Frees the thread's spares at its exit (defined below; touched before a
// slab becomes a spare of this thread).
struct Releaser {
  ~Releaser();
};
extern ZEK_PML_TLS thread_local Releaser releaser;

// One spare of each smaller size an arena starts with (4, 8 and 16 KiB),
// so that parsing one small document after another takes no slab from the
// C library.
ZEK_PML_TLS thread_local void* smallSpares[3] = {nullptr, nullptr, nullptr};

int smallClass(std::size_t size) {
  return size == 4096 ? 0 : size == 8192 ? 1 : size == 16384 ? 2 : -1;
}

void* newSmallSlab(std::size_t size) {
  int const k = smallClass(size);
  if (k >= 0 && smallSpares[k] != nullptr) {
    void* const mem = smallSpares[k];
    smallSpares[k] = nullptr;
    return mem;
  }
  void* mem = nullptr;
  // (aligned_alloc wants a size that is a multiple of the alignment)
  if (posix_memalign(&mem, kSlabSize, size) != 0) throw std::bad_alloc();
  return mem;
}

void dropSmallSlab(void* mem, std::size_t size) noexcept {
  (void)&releaser;
  int const k = smallClass(size);
  if (k >= 0 && !spareClosed && smallSpares[k] == nullptr) {
    smallSpares[k] = mem;
  } else {
    std::free(mem);
  }
}

void* newSlab() {
  void* mem = spareCount > 0 ? spares[--spareCount] : std::aligned_alloc(kSlabSize, kSlabSize);
  if (mem == nullptr) throw std::bad_alloc();
  return mem;
}

void dropSlab(Slab* s) noexcept {
  (void)&releaser;
  if (!spareClosed && spareCount < kSpares) {
    spares[spareCount++] = s;
  } else {
    std::free(s);
  }
}

// Takes n off the slab's count; the last release keeps or frees the slab.
void unrefSlab(Slab* s, std::size_t n = 1) noexcept {
  if (s->live.fetch_sub(n, std::memory_order_acq_rel) != n) return;
  dropSlab(s);
}

// A slab of its own for a block too big to share one (size rounded up to
// whole slabs; the block lies in the first slab-sized stretch, so slabOf
// finds the header).
void* bigBlock(std::size_t n, NodeArena* arena) {
  std::size_t const total = (sizeof(Slab) + n + kSlabSize - 1) / kSlabSize * kSlabSize;
  void* mem = std::aligned_alloc(kSlabSize, total);
  if (mem == nullptr) throw std::bad_alloc();
  Slab* s = new (mem) Slab;
  s->live.store(1, std::memory_order_relaxed);
  s->arena = arena;
  s->next = nullptr;
  return reinterpret_cast<char*>(s) + sizeof(Slab);
}

// The calling thread's current slab.  Trivially destructible, so it is
// usable at any time; the Releaser below drops the thread's reference at
// thread exit and from then on the thread takes big blocks only.
struct Cursor {
  char* next;
  char* end;
  Slab* slab;
  std::size_t allocated;  // blocks taken from slab
  bool closed;
};
ZEK_PML_TLS thread_local Cursor cursor = {nullptr, nullptr, nullptr, 0, false};

// Releases of thread-slab blocks are counted per slab before they reach
// the slab's atomic count: a tree is released node after node, mostly from
// the same slab, so one atomic operation settles a run of releases.  The
// run is settled when a block of another slab is released, at the end of
// a bulk release, and at thread exit; so at most one slab per thread waits
// to be returned.
struct Pending {
  Slab* slab;
  std::size_t count;
};
ZEK_PML_TLS thread_local Pending pending = {nullptr, 0};

void settle() noexcept {
  Slab* const s = pending.slab;
  std::size_t const n = pending.count;
  pending.slab = nullptr;
  pending.count = 0;
  if (s != nullptr) unrefSlab(s, n);
}

// Gives up the current slab: its count becomes the blocks still in use.
void retire(Cursor& c) noexcept {
  if (c.slab != nullptr) unrefSlab(c.slab, kCurrent - c.allocated);
  c.slab = nullptr;
  c.allocated = 0;
}

Releaser::~Releaser() {
  settle();
  settleArena();
  spareClosed = true;
  while (spareCount > 0) std::free(spares[--spareCount]);
  for (void*& m : smallSpares) {
    std::free(m);
    m = nullptr;
  }
  retire(cursor);
  cursor.next = cursor.end = nullptr;
  cursor.closed = true;
}
ZEK_PML_TLS thread_local Releaser releaser;

}  // namespace

void* nodeAllocate(std::size_t n) {
  n = (n + kAlign - 1) & ~(kAlign - 1);
  Cursor& c = cursor;
  if (c.closed || n > kSlabSize / 8) return bigBlock(n, nullptr);
  if (static_cast<std::size_t>(c.end - c.next) < n) {
    void* mem = newSlab();
    Slab* s = new (mem) Slab;
    s->live.store(kCurrent, std::memory_order_relaxed);
    s->arena = nullptr;
    s->next = nullptr;
    (void)&releaser;  // make sure the thread's releaser exists
    retire(c);
    c.slab = s;
    c.next = reinterpret_cast<char*>(s) + sizeof(Slab);
    c.end = reinterpret_cast<char*>(s) + kSlabSize;
  }
  void* p = c.next;
  c.next += n;
  ++c.allocated;
  return p;
}

void nodeRelease(void* p) noexcept {
  if (p == nullptr) return;
  Slab* const s = slabOf(p);
  if (s->arena != nullptr) {
    releaseArenaNode(s->arena);
    return;
  }
  if (s == pending.slab) {
    ++pending.count;
    return;
  }
  if (cursor.closed) {
    // The thread is going away: no run is kept for later.
    unrefSlab(s);
    return;
  }
  (void)&releaser;  // settles the last run at thread exit
  settle();
  pending.slab = s;
  pending.count = 1;
}

void* NodeArena::plainBlock(std::size_t n) { return allocate(n); }

// An arena's slabs grow from 4 KiB to kSlabSize, so that a small document
// holds little memory; every slab is aligned to kSlabSize (slabOf finds its
// header) and its live field holds its size.
std::size_t const kFirstArenaSlab = 4 * 1024;

void* NodeArena::grow(std::size_t n) {
  if (n > kSlabSize / 8) {
    void* p = bigBlock(n, this);
    Slab* s = slabOf(p);
    s->live.store((sizeof(Slab) + n + kSlabSize - 1) / kSlabSize * kSlabSize,
                  std::memory_order_relaxed);
    s->next = static_cast<Slab*>(slabs_);
    slabs_ = s;
    return p;
  }
  std::size_t size = slabs_ == nullptr
                         ? kFirstArenaSlab
                         : static_cast<Slab*>(slabs_)->live.load(std::memory_order_relaxed) * 2;
  if (size > kSlabSize) size = kSlabSize;
  while (size < sizeof(Slab) + n) size *= 2;
  void* const mem = size == kSlabSize ? newSlab() : newSmallSlab(size);
  (void)&releaser;  // the spares are freed at thread exit
  Slab* s = new (mem) Slab;
  s->live.store(size, std::memory_order_relaxed);
  s->arena = this;
  s->next = static_cast<Slab*>(slabs_);
  slabs_ = s;
  next_ = reinterpret_cast<char*>(s) + sizeof(Slab) + n;
  end_ = reinterpret_cast<char*>(s) + size;
  return reinterpret_cast<char*>(s) + sizeof(Slab);
}

void NodeArena::destroy() noexcept {
  Slab* s = static_cast<Slab*>(slabs_);
  while (s != nullptr) {
    Slab* const next = s->next;
    std::size_t const size = s->live.load(std::memory_order_relaxed);
    if (size == kSlabSize) {
      dropSlab(s);
    } else if (size < kSlabSize) {
      dropSmallSlab(s, size);
    } else {
      std::free(s);  // a big block's slab
    }
    s = next;
  }
  ::zek::detail::trackedPop(this, file_, line_, func_);
  this->~NodeArena();
  ::operator delete(this);
}

ReleaseRun::ReleaseRun() noexcept { ++run.depth; }
ReleaseRun::~ReleaseRun() {
  if (--run.depth == 0) {
    settleArena();
    settle();
  }
}

#endif

NodeArena* NodeArena::open(char const* file, unsigned int line, char const* func) {
  void* mem = ::operator new(sizeof(NodeArena));
  NodeArena* a = new (mem) NodeArena();
  a->live_.store(kBuilding, std::memory_order_relaxed);
  a->file_ = file;
  a->line_ = line;
  a->func_ = func;
  ::zek::detail::trackedPush(a, file, line, func);
  return a;
}

}  // namespace detail
}  // namespace pml
}  // namespace zek
