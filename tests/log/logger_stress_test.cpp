// Many threads writing to one logger across a rotation: every record reaches
// the main file or its backup exactly once, whole, in per-thread order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "log_fixture.h"
#include "zek/log/log_call.h"
#include "zek/log/log_sink.h"
#include "zek/log/logger.h"

namespace {

TEST(LoggerStress, SixteenThreadsAcrossOneRotation) {
  zek_test::ScratchDir dir;
  std::string const name = dir.file("stress.log");
  zek::logger log;
  log.filename(name);
  log.useDebugLogfile(false);  // debug and information records share the file
  log.debugOn(true);

  int const kThreads = 16;
  int const kRecords = 9000;  // about 100 bytes each: about 14 MB in all
  std::atomic<int> ready{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      char msg[64];
      for (int i = 0; i < kRecords; ++i) {
        std::snprintf(msg, sizeof msg, "T%02d S%05d %s", t, i, "payload-payload-payload");
        if (i % 64 == 63)
          zek::writeInfoLog(log, __FILE__, __LINE__, "stress", msg, "INFO");
        else
          zek::writeDebugLog(log, __FILE__, __LINE__, "stress", msg, "STRESS.DEBUG");
      }
    });
  }
  // A periodic write-out as the timer would do it.
  std::thread flusher([&] {
    while (!done.load()) {
      log.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (auto& th : threads) th.join();
  done = true;
  flusher.join();
  log.flush();

  ASSERT_TRUE(zek_test::exists(name + ".bak")) << "the file did not rotate";
  std::string const bak = zek_test::readFile(name + ".bak");
  std::string const cur = zek_test::readFile(name);
  EXPECT_LE(bak.size(), zek::logger::MAX_FILE_SIZE);
  EXPECT_LT(cur.size(), zek::logger::MAX_FILE_SIZE);  // rotated exactly once
  EXPECT_GT(bak.size() + cur.size(), 13u * 1000 * 1000);
  ASSERT_EQ(bak.back(), '\n');  // the rotation fell between records

  std::vector<int> next(kThreads, 0);
  std::size_t lines = 0, bad = 0;
  std::string const all = bak + cur;
  for (std::size_t b = 0, e; b < all.size(); b = e + 1) {
    e = all.find('\n', b);
    ASSERT_NE(e, std::string::npos);
    std::string const line = all.substr(b, e - b);
    ++lines;
    // ...][STRESS.DEBUG][stress] T03 S00012 payload... or ...][INFO] T03 ...
    std::size_t const p = line.find("] T");
    int t = -1, i = -1;
    char tail[32] = {0};
    if (p == std::string::npos ||
        std::sscanf(line.c_str() + p + 2, "T%d S%d %31s", &t, &i, tail) != 3 || t < 0 ||
        t >= kThreads || std::strcmp(tail, "payload-payload-payload") != 0 ||
        // exactly one prefix, at the start: nothing interleaved
        line.size() < 24 || line[4] != '-' || line[23] != '<' ||
        line.find('<', 24) != std::string::npos || line.find('>') + 1 != line.find('[')) {
      if (++bad < 5) ADD_FAILURE() << "malformed record: " << line;
      continue;
    }
    bool const info = (i % 64 == 63);
    EXPECT_EQ(line.find(info ? "][INFO] T" : "][STRESS.DEBUG][stress] T") != std::string::npos,
              true)
        << line;
    if (i != next[t]) {
      if (++bad < 5) ADD_FAILURE() << "thread " << t << " expected " << next[t] << " got " << i;
    }
    next[t] = i + 1;
  }
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(lines, std::size_t(kThreads) * kRecords);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kRecords) << t;
}

// The same load with the debug records in a file of their own: full caches
// of both files are handed to whichever thread is writing, and each file
// still gets its records whole, once, in per-thread order.
TEST(LoggerStress, EightThreadsTwoFiles) {
  zek_test::ScratchDir dir;
  std::string const name = dir.file("split.log");
  zek::logger log;
  log.filename(name);
  log.debugOn(true);
  log.setMaxNumofMsg(20);  // many small write-outs: many hand-overs

  int const kThreads = 8;
  int const kRecords = 6000;
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      char msg[64];
      for (int i = 0; i < kRecords; ++i) {
        std::snprintf(msg, sizeof msg, "T%02d S%05d end", t, i);
        if (i % 16 == 15)
          log.write(zek::istr(std::string(msg) + "\n"));
        else
          zek::writeDebugLog(log, __FILE__, __LINE__, "split", msg, "SPLIT.DEBUG");
      }
    });
  }
  for (auto& th : threads) th.join();
  log.flush();

  struct File {
    std::string path;
    bool main;
  } const files[] = {{name, true}, {dir.file("split.debug.log"), false}};
  for (File const& f : files) {
    std::string const all = zek_test::readFile(f.path);
    std::vector<int> next(kThreads, -1);  // the last index seen per thread
    std::size_t bad = 0;
    for (std::size_t b = 0, e; b < all.size(); b = e + 1) {
      e = all.find('\n', b);
      ASSERT_NE(e, std::string::npos) << f.path;
      std::string const line = all.substr(b, e - b);
      // A main-file line is the text alone; a debug line has one prefix.
      std::size_t const mark = line.find("][SPLIT.DEBUG][split] T");
      std::size_t const p = f.main ? 0 : mark + 22;
      int t = -1, i = -1;
      char tail[8] = {0};
      if ((f.main ? line[0] != 'T'
                  : mark == std::string::npos || line[23] != '<' ||
                        line.find('<', 24) != std::string::npos) ||
          std::sscanf(line.c_str() + p, "T%d S%d %7s", &t, &i, tail) != 3 || t < 0 ||
          t >= kThreads || std::strcmp(tail, "end") != 0 || (i % 16 == 15) != f.main) {
        if (++bad < 5) ADD_FAILURE() << f.path << ": malformed record: " << line;
        continue;
      }
      // The next index of this thread that goes to this file.
      int want = f.main ? (next[t] < 0 ? 15 : next[t] + 16) : next[t] + 1;
      if (!f.main && want % 16 == 15) ++want;
      if (i != want && ++bad < 5)
        ADD_FAILURE() << f.path << " thread " << t << " expected " << want << " got " << i;
      next[t] = i;
    }
    EXPECT_EQ(bad, 0u) << f.path;
    for (int t = 0; t < kThreads; ++t)
      EXPECT_EQ(next[t], f.main ? kRecords - 1 : kRecords - 2) << f.path << " thread " << t;
  }
}

// Sinks added and removed while eight threads log: a sink is never called
// after removeSink returned (it is destroyed right then), and the sink that
// stays sees every record once.
TEST(LoggerStress, SinksComeAndGoWhileThreadsLog) {
  zek_test::ScratchDir dir;
  zek::logger log;
  log.filename(dir.file("sinks.log"));
  struct Counting : zek::LogSink {
    std::atomic<bool> alive{true};
    std::atomic<long> calls{0};
    std::atomic<int>* late;
    explicit Counting(std::atomic<int>* l) : late(l) {}
    ~Counting() override { alive.store(false); }
    void onRecord(zek::LogRecord const& r) override {
      if (!alive.load() || r.text.empty()) late->fetch_add(1);
      calls.fetch_add(1);
    }
  };
  std::atomic<int> late{0};
  Counting steady(&late);
  log.addSink(&steady);
  int const kThreads = 8, kRecords = 4000;
  std::atomic<bool> done{false};
  std::thread churn([&] {
    while (!done.load()) {
      auto* s = new Counting(&late);
      log.addSink(s);
      std::this_thread::yield();
      log.removeSink(s);
      delete s;
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      char msg[32];
      for (int i = 0; i < kRecords; ++i) {
        std::snprintf(msg, sizeof msg, "T%d S%d", t, i);
        zek::writeDataLog(log, __FILE__, __LINE__, "sinks", msg);
      }
    });
  }
  for (auto& th : threads) th.join();
  done.store(true);
  churn.join();
  log.removeSink(&steady);
  EXPECT_EQ(late.load(), 0);
  EXPECT_EQ(steady.calls.load(), static_cast<long>(kThreads) * kRecords);
}

}  // namespace
