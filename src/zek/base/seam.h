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

#define ZEK_SEAM_PROVIDER __attribute__((constructor(101))) static

#endif  // ZEK_BASE_SEAM_H
