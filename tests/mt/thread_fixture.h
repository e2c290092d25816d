// Small fixtures of the thread tests: the capture of the records written to
// the default logger "ZEK" (common/log_capture.h) and a bounded wait for a
// condition.
#ifndef ZEK_TESTS_MT_THREAD_FIXTURE_H
#define ZEK_TESTS_MT_THREAD_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"

namespace zek_test {

// Polls f every millisecond for at most ms milliseconds.
inline bool eventually(std::function<bool()> const& f, int ms = 5000) {
  for (int i = 0; i < ms; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return f();
}

}  // namespace zek_test

#endif  // ZEK_TESTS_MT_THREAD_FIXTURE_H
