// zek/os/sync_annotations.h - clang thread-safety annotations for the locks.
//
// With clang and -Wthread-safety (on in the library's clang builds) the
// compiler checks that guarded members are touched only under their lock and
// that functions marked as needing a lock are called with it held; with other
// compilers the macros expand to nothing.
//
//   ZEK_CAPABILITY        a lock class (zek::Mutex, RecMutex, Monitor, ...)
//   ZEK_SCOPED_CAPABILITY a scope guard (zek::ScopedLock)
//   ZEK_GUARDED_BY(m)     a member that is read and written only under m
//   ZEK_REQUIRES(m)       a function that the caller runs with m held
//   ZEK_ACQUIRE/RELEASE   a function that takes or gives up the lock
//
// The analysis knows no recursion: taking a lock that the same function holds
// already is reported even for the recursive locks, so a function that nests
// on purpose (a test of the recursion itself) says so with
// ZEK_NO_THREAD_SAFETY_ANALYSIS.  The same mark is on the bodies of the lock
// wrappers themselves, whose state is the lock.
#ifndef ZEK_OS_SYNC_ANNOTATIONS_H
#define ZEK_OS_SYNC_ANNOTATIONS_H

#if defined(__clang__)
#define ZEK_TSA_(x) __attribute__((x))
#else
#define ZEK_TSA_(x)
#endif

#define ZEK_CAPABILITY(name) ZEK_TSA_(capability(name))
#define ZEK_SCOPED_CAPABILITY ZEK_TSA_(scoped_lockable)
#define ZEK_GUARDED_BY(m) ZEK_TSA_(guarded_by(m))
#define ZEK_ACQUIRE(...) ZEK_TSA_(acquire_capability(__VA_ARGS__))
#define ZEK_RELEASE(...) ZEK_TSA_(release_capability(__VA_ARGS__))
#define ZEK_TRY_ACQUIRE(...) ZEK_TSA_(try_acquire_capability(__VA_ARGS__))
#define ZEK_ACQUIRE_SHARED(...) ZEK_TSA_(acquire_shared_capability(__VA_ARGS__))
#define ZEK_TRY_ACQUIRE_SHARED(...) ZEK_TSA_(try_acquire_shared_capability(__VA_ARGS__))
#define ZEK_RELEASE_SHARED(...) ZEK_TSA_(release_shared_capability(__VA_ARGS__))
#define ZEK_RELEASE_GENERIC(...) ZEK_TSA_(release_generic_capability(__VA_ARGS__))
#define ZEK_REQUIRES_SHARED(...) ZEK_TSA_(requires_shared_capability(__VA_ARGS__))
#define ZEK_RETURN_CAPABILITY(m) ZEK_TSA_(lock_returned(m))
#define ZEK_REQUIRES(...) ZEK_TSA_(requires_capability(__VA_ARGS__))
#define ZEK_EXCLUDES(...) ZEK_TSA_(locks_excluded(__VA_ARGS__))
#define ZEK_NO_THREAD_SAFETY_ANALYSIS ZEK_TSA_(no_thread_safety_analysis)

#endif  // ZEK_OS_SYNC_ANNOTATIONS_H
