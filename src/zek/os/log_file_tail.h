// zek/os/log_file_tail.h - how a log file that a write-out opens ends
// (private).
//
// A process killed in the middle of a write (SIGKILL, a power cut) may leave
// its last record torn, without its line end; the next process that opens
// the file writes a line end first, so that its first record starts a line
// of its own instead of being glued to the torn one.
#ifndef ZEK_OS_LOG_FILE_TAIL_H
#define ZEK_OS_LOG_FILE_TAIL_H

namespace zek {
namespace os {

// Whether the regular file open on fd (for writing only) under name, size
// bytes long, is empty or ends in '\n': name is opened for reading, checked
// to be the same file, and its last byte read.  A failure answers true, so
// nothing is added.  Async-signal-safe.
bool logFileEndsInLineEnd(int fd, char const* name, long long size);

}  // namespace os
}  // namespace zek

#endif  // ZEK_OS_LOG_FILE_TAIL_H
