// tracked_sink.h - where the announcements of tracked creation go.
//
// Tracked creation (zek/mlc/tracked.h) sits below everything that allocates;
// the leak checker that records the announcements sits above the logger and
// the threads it uses.  The leak checker therefore installs its sink here at
// load (ZEK_SEAM_PROVIDER, seam.h).  Without a sink, a push does nothing and
// a pop answers false, as with no checker.
#ifndef ZEK_MLC_TRACKED_SINK_H
#define ZEK_MLC_TRACKED_SINK_H

namespace zek {
namespace detail {

struct TrackedSink {
  void (*push)(void* p, char const* file, unsigned int line, char const* func);
  bool (*pop)(void* p, char const* file, unsigned int line, char const* func);
};

// Installs sink (static storage; null removes it).
void setTrackedSink(TrackedSink const* sink) noexcept;

}  // namespace detail
}  // namespace zek

#endif  // ZEK_MLC_TRACKED_SINK_H
