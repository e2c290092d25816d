// seam.h - installing a provider behind a lower component's seam at load.
//
// A lower component that needs a service of a higher one declares a seam:
// a constant-initialised atomic pointer (to a function, or to a constant
// table of functions) and a setter.  The higher component installs its
// provider from a function marked ZEK_SEAM_PROVIDER:
//
//   ZEK_SEAM_PROVIDER void installTrackedSink() { detail::setTrackedSink(&kSink); }
//
// Such a function runs when the library is loaded, before every static
// constructor of the library (they all have the default priority, which the
// loader runs after every prioritised one), so the provider is in place
// before any code of the library can reach the seam.  Nothing else in the
// library uses a constructor priority.  A provider only stores a pointer: it
// must not call into the library.  The seam reads the pointer with one
// acquire load and no lock, so it is safe on the fork, exit and signal paths.
#ifndef ZEK_BASE_SEAM_H
#define ZEK_BASE_SEAM_H

#include <atomic>

#define ZEK_SEAM_PROVIDER __attribute__((constructor(101))) static

namespace zek {
namespace detail {

// The lower component's side of a seam: the provider P (a function
// pointer, or a pointer to a constant table), null until installed.
// Constant-initialised, so usable from any static constructor or
// destructor; set() publishes with release, get() reads with acquire.
//
//   namespace { Seam<TrackedSink const*> g_sink; }
//   void setTrackedSink(TrackedSink const* s) noexcept { g_sink.set(s); }
template <class P>
class Seam {
 public:
  constexpr Seam() noexcept = default;
  void set(P p) noexcept { p_.store(p, std::memory_order_release); }
  P get() const noexcept { return p_.load(std::memory_order_acquire); }

 private:
  std::atomic<P> p_{nullptr};
};

}  // namespace detail
}  // namespace zek

#endif  // ZEK_BASE_SEAM_H
