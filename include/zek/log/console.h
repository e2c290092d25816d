// zek/log/console.h - zek::console: queued, line-safe output to standard
// output and prompted line input.
//
// Any thread may print; texts are queued whole and written out together,
// under one lock, by a 100 ms timer once open() was called, or by flush().
// Printing never touches standard output on the caller's thread.  A thread
// that reads commands polls readline(): it shows the prompt once, returns a
// line when one was typed and otherwise waits about 100 ms.  Output written
// while the prompt is shown starts on a fresh line, and the next readline
// shows the prompt again.
//
//   zek::console::open();
//   zek::console::println("ready");
//   zek::String line;
//   while (line.empty()) zek::console::readline(line, "> ");
//
// All operations are static and work on one process-wide instance, made on
// first use.  Nothing is reported; a failed read counts as no line yet.
#ifndef ZEK_LOG_CONSOLE_H
#define ZEK_LOG_CONSOLE_H

#include "zek/base/export.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {

class ZEK_API console {
 public:
  // Makes the instance if there is none.
  static void create();
  // Writes out the pending texts and deletes the instance (stopping its timer
  // first when it runs).
  static void destroy();
  // Writes out the pending texts and starts the 100 ms write-out timer.
  static void open();
  // Stops the timer, then writes out the pending texts.
  static void close();
  // Writes every pending text to standard output, starting on a new line
  // when the prompt is shown.
  static void flush();
  // Queue the text (println adds a line end).
  static void print(istr const& s);
  static void println(istr const& s);
  static void print(char const* p, unsigned long n);
  static void println(char const* p, unsigned long n);
  // One poll for an input line: shows prompt (null counts as empty; an empty
  // prompt is never shown) unless it is already on the screen; when input is
  // waiting, reads one line into line (without its line end) and returns;
  // otherwise sleeps 100 ms and returns with line unchanged.
  static void readline(String& line, char const* prompt);
};

}  // namespace zek

#endif  // ZEK_LOG_CONSOLE_H
