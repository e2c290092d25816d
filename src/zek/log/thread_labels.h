// thread_labels.h - the calling thread's labels in a record, from the
// thread factory.
//
// Every record starts with the calling thread's date-time text and
// thread-id text, and a simple thread's records carry its name: the thread
// factory's entry for the thread (zek::ThreadInfo), which the lookup also
// refreshes.  The threads sit above the logger (they trace, and the tracer
// writes to the logger), so the thread factory installs the source of the
// labels here at load (ZEK_SEAM_PROVIDER, ../base/seam.h).  Without a source
// (never, once the library is loaded) the labels are empty.
#ifndef ZEK_LOG_THREAD_LABELS_H
#define ZEK_LOG_THREAD_LABELS_H

#include "zek/string/string.h"

namespace zek {
namespace detail {

// References into the calling thread's factory entry, valid on that thread
// until its next lookup.
struct ThreadLabels {
  String const& dateTime;  // "2026-12-18 11:29:08.123"
  String const& id;        // "{pid.  tid}" for a simple thread, "<pid.  tid>" otherwise
  String const* name;      // the simple thread's name; null for any other thread
};

typedef ThreadLabels (*ThreadLabelsSource)();
// Installs the source (null removes it).
void setThreadLabelsSource(ThreadLabelsSource source) noexcept;
// The calling thread's labels (one lookup of its factory entry).
ThreadLabels currentThreadLabels();

}  // namespace detail
}  // namespace zek

#endif  // ZEK_LOG_THREAD_LABELS_H
