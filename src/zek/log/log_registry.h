// The table of every logger of the process (private to the logger).
//
// A logger enters it when it is made and leaves it when it goes.  The table
// serves the last write of the process - at a fatal signal (and SIGTERM,
// SIGHUP, SIGINT, SIGXFSZ at their default action) and at exit() - and the
// locking of every logger around fork(); log_registry.cpp installs those
// hooks with the first logger.
#ifndef ZEK_SRC_LOG_LOG_REGISTRY_H
#define ZEK_SRC_LOG_LOG_REGISTRY_H

namespace zek {

class logger;

namespace detail {

void registerLogger(logger* l);
void unregisterLogger(logger* l);
// The exit write has run: every logger writes each text at once from then
// on, and no write-out thread is started.
bool processExited();
// The write at a fatal signal has run: it leaves the caches as they were
// (no allocation), so no write-out may write them again.
bool processFaulted();

}  // namespace detail
}  // namespace zek

#endif  // ZEK_SRC_LOG_LOG_REGISTRY_H
