// Standard input for the console's line polling: a non-blocking test for a
// waiting line and a line read, over file descriptor 0 with a buffer of our
// own (so that the test also sees lines already read ahead).
#ifndef ZEK_SRC_OS_CONSOLE_INPUT_H
#define ZEK_SRC_OS_CONSOLE_INPUT_H

#include <string>

namespace zek {
namespace os {

// True when a read would not block: a buffered line, or data (or the end of
// input) waiting on standard input - poll() with a zero time-out.
bool stdinReady() noexcept;

// Reads one line from standard input into line, without its line end.
// Blocks until a line end or the end of input.  False when nothing could be
// read (end of input with no text, or a read error); a last line without
// line end counts as a line.
bool stdinReadLine(std::string& line);

}  // namespace os
}  // namespace zek

#endif  // ZEK_SRC_OS_CONSOLE_INPUT_H
