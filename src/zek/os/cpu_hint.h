// zek/os/cpu_hint.h - processor hints and the spin budget of the library's
// waits (private).
//
// Hints change no result, only how the processor schedules its work; each
// is a no-op where the target has no such instruction.
#ifndef ZEK_OS_CPU_HINT_H
#define ZEK_OS_CPU_HINT_H

namespace zek {
namespace os {

// One step of a spin loop: tells the processor that the thread waits (the
// other hardware thread of the core runs, the loop's exit is not mispredicted).
inline void cpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// Asks for the cache line of p in a writable state ahead of a store to it.
// A buffer that another processor read last (a batch the logger's write-out
// thread wrote to the file) would otherwise cost each store an ownership
// request that the next lock's fence waits for.  On x86-64 this is
// PREFETCHW, which processors without it execute as a no-op; p need not be
// a valid address.
inline void prefetchForWrite(void const* p) noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __asm__ __volatile__("prefetchw %0" ::"m"(*static_cast<char const*>(p)));
#elif defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p, 1, 3);
#else
  (void)p;
#endif
}

// The process's spin budget: a thread that wants to spin for more than a
// moment (a wait that expects its answer within microseconds) takes a
// slot first and gives it back when it stops.  There are one fewer slots
// than processors the process may run on (none on one), so that spinners
// never keep the thread they wait for from running.
bool spinSlotTake() noexcept;
void spinSlotGive() noexcept;

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_CPU_HINT_H
