// zek/os/sync_annotations.h - clang thread-safety annotations for the locks.
//
// With clang and -Wthread-safety the compiler checks that guarded members are
// touched only under their lock; with other compilers the macros expand to
// nothing.  Only the lock classes and their guards use them.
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
#define ZEK_REQUIRES(...) ZEK_TSA_(requires_capability(__VA_ARGS__))
#define ZEK_EXCLUDES(...) ZEK_TSA_(locks_excluded(__VA_ARGS__))
#define ZEK_NO_THREAD_SAFETY_ANALYSIS ZEK_TSA_(no_thread_safety_analysis)

#endif  // ZEK_OS_SYNC_ANNOTATIONS_H
