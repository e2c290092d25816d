// Small fixtures of the logger tests: a scratch directory, whole-file reads
// and a capture of the console's output (texts of a logger: common/log_capture.h).
#ifndef ZEK_TESTS_LOG_LOG_FIXTURE_H
#define ZEK_TESTS_LOG_LOG_FIXTURE_H

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "zek/log/console.h"

namespace zek_test {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the scope.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> seq{0};
    path_ = std::filesystem::temp_directory_path() /
            ("zek_log_" + std::to_string(::getpid()) + "_" + std::to_string(seq++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(std::string const& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(std::string const& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool exists(std::string const& name) { return std::filesystem::exists(name); }

// The file once it holds at least n bytes (a full cache is written by the
// logger's write-out thread, shortly after the text that filled it), or as
// it is after 10 s.
inline std::string readFileOnce(std::string const& name, std::size_t n) {
  std::string f = readFile(name);
  for (int i = 0; i < 10000 && f.size() < n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    f = readFile(name);
  }
  return f;
}

// Redirects std::cout (the console's standard output) into a string for the
// scope; the console's queue is written out first so earlier texts stay out.
// The buffer is locked: the console's timer may write from its own thread.
class CoutCapture {
 public:
  CoutCapture() {
    zek::console::flush();
    old_ = std::cout.rdbuf(&buf_);
  }
  ~CoutCapture() {
    zek::console::flush();
    std::cout.rdbuf(old_);
  }
  std::string text() { return buf_.text(); }
  void clear() { buf_.clear(); }

 private:
  class Buf : public std::streambuf {
   public:
    std::string text() {
      std::lock_guard<std::mutex> g(m_);
      return s_;
    }
    void clear() {
      std::lock_guard<std::mutex> g(m_);
      s_.clear();
    }

   protected:
    int_type overflow(int_type c) override {
      if (c != traits_type::eof()) {
        std::lock_guard<std::mutex> g(m_);
        s_ += traits_type::to_char_type(c);
      }
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(char const* p, std::streamsize n) override {
      std::lock_guard<std::mutex> g(m_);
      s_.append(p, static_cast<std::size_t>(n));
      return n;
    }

   private:
    std::mutex m_;
    std::string s_;
  };
  Buf buf_;
  std::streambuf* old_;
};

// Puts descriptor 2 (standard error) onto fd for the scope, or onto a
// scratch file whose text() is read back.
class StderrCapture {
 public:
  explicit StderrCapture(int fd = -1) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    if (fd < 0) {
      char name[] = "/tmp/zek_stderr_XXXXXX";
      file_ = ::mkstemp(name);
      ::unlink(name);
      fd = file_;
    }
    ::dup2(fd, 2);
  }
  ~StderrCapture() {
    ::dup2(saved_, 2);
    ::close(saved_);
    if (file_ >= 0) ::close(file_);
  }
  std::string text() const {
    std::string s;
    char buf[4096];
    ssize_t n;
    for (off_t at = 0; (n = ::pread(file_, buf, sizeof buf, at)) > 0; at += n)
      s.append(buf, static_cast<std::size_t>(n));
    return s;
  }

 private:
  int saved_ = -1;
  int file_ = -1;
};

}  // namespace zek_test

#endif  // ZEK_TESTS_LOG_LOG_FIXTURE_H
