// pthread-based threads, kernel ids and sleeping.
#include "zek/os/thread_os.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <new>

namespace zek {
namespace os {
namespace {

// Runs threads on pthreads behind opaque handles, and supplies cached thread and process ids, a
// monotonic clock and sleeping. threadCreate allocates a ThreadRecord shared by the creator's
// handle and the new thread; trampoline publishes the id, runs the routine and drops the thread's
// reference, while threadClose drops the other. Joining and detaching exclude each other through
// the record's lock. A cached id of 0 means not fetched yet, and a fork resets both caches in the
// child.
ZEK_OS_THREAD_LOCAL unsigned int t_tid = 0;
std::atomic<unsigned int> g_pid{0};

void afterForkInChild() {
  // The child runs only the thread that forked: refresh its cached ids.
  t_tid = 0;
  g_pid.store(0, std::memory_order_relaxed);
}

struct ForkHook {
  ForkHook() { pthread_atfork(nullptr, nullptr, &afterForkInChild); }
};
// Constructed during static initialisation, which registers the fork handler.
ForkHook g_forkHook;

// The one object the pseudo handle points at.
char g_self;

// --- the alternate signal stack of a thread ----------------------------------

std::size_t const kAltStackSize = 128 * 1024;

enum AltState { kAltUnknown = 0, kAltOurs, kAltTheirs, kAltNone };
ZEK_OS_THREAD_SLOT int t_altState = kAltUnknown;
// Our mapping: one guard page, then the stack.
ZEK_OS_THREAD_SLOT char* t_altMap = nullptr;
ZEK_OS_THREAD_SLOT std::size_t t_altMapSize = 0;

// Stacks of threads that ended, kept for the next threads: a thread start
// then costs one sigaltstack call instead of mapping and protecting a
// stack, and its end one more instead of the unmapping.  Beyond the slots
// a stack is unmapped.
std::atomic<char*> g_spareAltStacks[16];

char* takeSpareAltStack() noexcept {
  for (std::atomic<char*>& s : g_spareAltStacks) {
    if (s.load(std::memory_order_relaxed) == nullptr) continue;
    if (char* p = s.exchange(nullptr, std::memory_order_acquire)) return p;
  }
  return nullptr;
}

bool keepSpareAltStack(char* p) noexcept {
  for (std::atomic<char*>& s : g_spareAltStacks) {
    char* expected = nullptr;
    if (s.compare_exchange_strong(expected, p, std::memory_order_release)) return true;
  }
  return false;
}

// Takes our stack down when the thread ends: the kernel forgets it once it
// is disabled, and a thread that is not on it cannot need it again.  A
// stack in use (the thread ends inside a handler) or one the application
// replaced it with is left as it is.
void releaseAltStack() noexcept {
  if (t_altState != kAltOurs || !t_altMap) return;
  char* const map = t_altMap;
  std::size_t const size = t_altMapSize;
  t_altMap = nullptr;
  t_altState = kAltNone;  // a late record of this thread does not map a new one
  stack_t cur;
  if (::sigaltstack(nullptr, &cur) != 0 || (cur.ss_flags & SS_ONSTACK) != 0) return;
  if (static_cast<char*>(cur.ss_sp) == map + (size - kAltStackSize) &&
      (cur.ss_flags & SS_DISABLE) == 0) {
    stack_t off;
    off.ss_sp = nullptr;
    off.ss_size = 0;
    off.ss_flags = SS_DISABLE;
    if (::sigaltstack(&off, nullptr) != 0) return;
  }
  if (!keepSpareAltStack(map)) ::munmap(map, size);
}

struct AltStackRelease {
  bool armed = false;
  ~AltStackRelease() {
    if (armed) releaseAltStack();
  }
};
thread_local AltStackRelease t_altRelease;

struct ThreadRecord {
  pthread_t thread{};
  std::atomic<int> refs{2};       // the creator's handle and the thread
  std::atomic<bool> done{false};  // the routine has returned
  pthread_mutex_t joinLock = PTHREAD_MUTEX_INITIALIZER;
  bool joined = false;  // under joinLock
  sem_t started;        // posted once id is set
  unsigned int id = 0;
  void (*routine)(void*) = nullptr;
  void* arg = nullptr;

  ~ThreadRecord() {
    sem_destroy(&started);
    pthread_mutex_destroy(&joinLock);
  }
  void release() {
    // acq_rel makes the other owner's last writes visible before the delete.
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

void* trampoline(void* p) {
  ThreadRecord* rec = static_cast<ThreadRecord*>(p);
  rec->id = currentThreadId();
  void (*routine)(void*) = rec->routine;
  void* arg = rec->arg;
  sem_post(&rec->started);
  ensureAltSignalStack();
  routine(arg);
  rec->done.store(true, std::memory_order_release);
  rec->release();
  return nullptr;
}

}  // namespace

unsigned int currentThreadId() noexcept {
  unsigned int id = t_tid;
  if (id == 0) {
    id = static_cast<unsigned int>(syscall(SYS_gettid));
    t_tid = id;
  }
  return id;
}

unsigned int processId() noexcept {
  unsigned int pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = static_cast<unsigned int>(getpid());
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// The same pseudo handle serves every thread. threadJoin answers EDEADLK for it, and threadClose
// ignores it.
ThreadHandle currentThreadHandle() noexcept { return &g_self; }

int threadCreate(std::size_t stackSize, void (*routine)(void*), void* arg, ThreadHandle& handle,
                 unsigned int& id) noexcept {
  handle = nullptr;
  id = 0;
  ThreadRecord* rec = new (std::nothrow) ThreadRecord;
  if (!rec) return ENOMEM;
  if (sem_init(&rec->started, 0, 0) != 0) {
    int const e = errno;
    pthread_mutex_destroy(&rec->joinLock);
    ::operator delete(static_cast<void*>(rec));  // sem never initialised: skip the destructor
    return e;
  }
  rec->routine = routine;
  rec->arg = arg;

  pthread_attr_t attr;
  int e = pthread_attr_init(&attr);
  if (e != 0) {
    delete rec;
    return e;
  }
  if (stackSize != 0) {
    std::size_t const page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (stackSize < static_cast<std::size_t>(PTHREAD_STACK_MIN))
      stackSize = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    // Rounds up to whole pages: with 4096-byte pages, 20000 becomes 20480.
    stackSize = (stackSize + page - 1) / page * page;
    e = pthread_attr_setstacksize(&attr, stackSize);
  }
  if (e == 0) e = pthread_create(&rec->thread, &attr, &trampoline, rec);
  pthread_attr_destroy(&attr);
  // No thread runs, so nobody holds the second reference and the record is deleted directly.
  if (e != 0) {
    delete rec;
    return e;
  }
  // Waits until the new thread has stored its id, which is read next.
  while (sem_wait(&rec->started) != 0 && errno == EINTR) {
  }
  id = rec->id;
  handle = rec;
  return 0;
}

int threadJoin(ThreadHandle handle) noexcept {
  if (!handle) return EINVAL;
  if (handle == &g_self) return EDEADLK;
  ThreadRecord* rec = static_cast<ThreadRecord*>(handle);
  if (pthread_equal(rec->thread, pthread_self())) return EDEADLK;
  // Held across the join, so a second joiner waits here, then finds joined set and answers 0.
  pthread_mutex_lock(&rec->joinLock);
  int e = 0;
  if (!rec->joined) {
    e = pthread_join(rec->thread, nullptr);
    if (e == 0) rec->joined = true;
  }
  pthread_mutex_unlock(&rec->joinLock);
  return e;
}

bool threadIsAlive(ThreadHandle handle) noexcept {
  if (!handle) return false;
  if (handle == &g_self) return true;
  return !static_cast<ThreadRecord*>(handle)->done.load(std::memory_order_acquire);
}

void threadClose(ThreadHandle handle) noexcept {
  if (!handle || handle == &g_self) return;
  ThreadRecord* rec = static_cast<ThreadRecord*>(handle);
  pthread_mutex_lock(&rec->joinLock);
  // A thread that was never joined is detached, so the system frees its resources when it ends.
  if (!rec->joined) {
    pthread_detach(rec->thread);
    rec->joined = true;
  }
  pthread_mutex_unlock(&rec->joinLock);
  rec->release();
}

bool ensureAltSignalStack() noexcept {
  int const state = t_altState;
  if (state != kAltUnknown) return state == kAltOurs || state == kAltTheirs;
  stack_t cur;
  if (::sigaltstack(nullptr, &cur) == 0 && (cur.ss_flags & SS_DISABLE) == 0) {
    t_altState = kAltTheirs;
    return true;
  }
  std::size_t const page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t const size = kAltStackSize + page;
  char* map = takeSpareAltStack();
  if (map == nullptr) {
    void* const p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) {
      t_altState = kAltNone;
      return false;
    }
    map = static_cast<char*>(p);
    // The guard page below: a handler that overruns the stack faults at
    // once instead of writing over whatever lies next to it.
    ::mprotect(map, page, PROT_NONE);
  }
  stack_t ss;
  ss.ss_sp = map + page;
  ss.ss_size = kAltStackSize;
  ss.ss_flags = 0;
  if (::sigaltstack(&ss, nullptr) != 0) {
    if (!keepSpareAltStack(map)) ::munmap(map, size);
    t_altState = kAltNone;
    return false;
  }
  t_altMap = map;
  t_altMapSize = size;
  t_altState = kAltOurs;
  // The main thread keeps its stack to the end: the exit handlers (the
  // loggers' last write among them) run on it after its thread-local
  // objects are gone.
  if (currentThreadId() != processId()) t_altRelease.armed = true;
  return true;
}

long long monotonicMilliseconds() noexcept {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000LL + ts.tv_nsec / 1000000L;
}

void sleepMilliseconds(unsigned long long milliseconds) noexcept {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec req;
  unsigned long long const sec = milliseconds / 1000ULL;
  req.tv_sec =
      sec > static_cast<unsigned long long>(LONG_MAX) ? LONG_MAX : static_cast<time_t>(sec);
  req.tv_nsec = static_cast<long>((milliseconds % 1000ULL) * 1000000ULL);
  timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

namespace {
// The main thread gets its stack when the library is loaded (a library
// opened later by another thread leaves that to the main thread's first
// record).
struct MainThreadAltStack {
  MainThreadAltStack() {
    if (currentThreadId() == processId()) ensureAltSignalStack();
  }
};
MainThreadAltStack g_mainThreadAltStack;
}  // namespace

}  // namespace os
}  // namespace zek
