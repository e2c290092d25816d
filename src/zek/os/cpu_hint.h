// zek/os/cpu_hint.h - processor hints for the library's hot paths (private).
//
// Hints change no result, only how the processor schedules its memory
// traffic; each is a no-op where the target has no such instruction.
#ifndef ZEK_OS_CPU_HINT_H
#define ZEK_OS_CPU_HINT_H

namespace zek {
namespace os {

// Asks for the cache line of p in a writable state ahead of a store to it.
// A buffer that another processor read last (a batch the logger's write-out
// thread wrote to the file) would otherwise cost each store an ownership
// request that the next lock's fence waits for.  On x86-64 this is
// PREFETCHW, which processors without it execute as a no-op; p need not be
// a valid address.
inline void prefetchForWrite(void const* p) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __asm__ __volatile__("prefetchw %0" ::"m"(*static_cast<char const*>(p)));
#elif defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p, 1, 3);
#else
  (void)p;
#endif
}

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_CPU_HINT_H
