// The logger factory: one logger per name, initialised once, destroy.
#include "zek/log/log_factory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "log_fixture.h"
#include "zek/log/dumper.h"
#include "zek/log/report.h"

namespace {

TEST(LoggerFactory, OneLoggerPerName) {
  zek::logger& a = zek::logger_factory::instance("FAC.A");
  EXPECT_EQ(&a, &zek::logger_factory::instance("FAC.A"));
  zek::logger& b = zek::logger_factory::instance("FAC.B");
  EXPECT_NE(&a, &b);
  EXPECT_EQ(a.id(), "FAC.A");
  EXPECT_EQ(b.id(), "FAC.B");
  // The logger behind the report macros is the factory's "ZEK" logger, not a separate object.
  EXPECT_EQ(&zek::detail::defaultLogger(), &zek::logger_factory::instance("ZEK"));
}

TEST(LoggerFactory, ConcurrentFirstLookupsInitialiseOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  // Sized before the threads start and not resized afterwards, so each thread can write its own
  // slot without a lock.
  std::vector<zek::logger*> got(16, nullptr);
  std::vector<std::string> ids(16);
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      // Spins until all 16 threads have arrived, so that their first lookups of the name overlap
      // as closely as possible.
      while (ready.load() < 16) {
      }
      zek::logger& l = zek::logger_factory::instance("FAC.RACE");
      got[i] = &l;
      ids[i] = l.id();  // initialisation has finished when instance returns
    });
  }
  // The slots may be read only after the joins, which order the threads' writes before the checks.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(got[i], got[0]);
    EXPECT_EQ(ids[i], "FAC.RACE");
  }
}

TEST(LoggerFactory, DumpShowsTheLoggers) {
  zek::logger_factory::instance("FAC.DUMP");
  zek::dumper d;
  d << zek::LOGGER_FACTORY();
  std::string const s = d.str();
  // rfind with position 0 matches only at the very start, so this is a prefix test. The map may
  // hold other tests' loggers, hence the plain searches below.
  EXPECT_EQ(s.rfind("@zek::logger_factory {\n    loggers_ = @zek::mt::map {\n", 0), 0u) << s;
  EXPECT_NE(s.find("\n        FAC.DUMP : @zek::logger {\n"), std::string::npos) << s;
  EXPECT_NE(s.find("id_ = \"FAC.DUMP\""), std::string::npos);
  // The last 8 characters close the map and then the factory.
  EXPECT_EQ(s.substr(s.size() - 8), "\n    }\n}");
}

TEST(LoggerFactory, DestroyWritesOutAndStartsAfresh) {
  zek_test::ScratchDir dir;
  zek::logger& old = zek::logger_factory::instance("FAC.D");
  old.filename(dir.file("d.log"));
  old.debugOn(true);
  old.write("pending at destroy\n");
  zek::logger& def = zek::logger_factory::instance("ZEK");
  def.debugOn(true);
  def.logOn("FAC.CAT", true);
  bool evaluated = false;
  // Shows that the category passes before destroy, so the later refusal must come from the new
  // logger's switches.
  ZEK_LOG_DEBUG_AT("f", "FAC.CAT", (evaluated = true, "x"));
  EXPECT_TRUE(evaluated);

  zek::logger_factory::destroy();
  // No flush or close came before, so destroy itself must have written the pending text.
  EXPECT_EQ(zek_test::readFile(dir.file("d.log")), "pending at destroy\n");
  zek::logger_factory::destroy();  // no factory: nothing happens

  zek::logger& fresh = zek::logger_factory::instance("FAC.D");
  // A new logger under an old name inherits neither switches nor file name.
  EXPECT_FALSE(fresh.debugOn());
  EXPECT_EQ(fresh.filename(), "");
  EXPECT_EQ(fresh.id(), "FAC.D");
  // The report macros follow the new default logger at once.
  evaluated = false;
  ZEK_LOG_DEBUG_AT("f", "FAC.CAT", (evaluated = true, "x"));
  EXPECT_FALSE(evaluated);
  EXPECT_FALSE(zek::logger_factory::instance("ZEK").debugOn());
}

// A reference kept across destroy() stays usable: no freed memory, and its
// texts still reach its file (written at once: it has no timer any more).
TEST(LoggerFactory, ReferenceKeptAcrossDestroyFailsSafe) {
  zek_test::ScratchDir dir;
  zek::logger& kept = zek::logger_factory::instance("FAC.KEPT");
  kept.filename(dir.file("k.log"));
  // Still pending when destroy runs, which has to write it out ahead of the text that follows.
  kept.write("before\n");
  zek::logger_factory::destroy();
  kept.write("after\n");
  // Read without a flush: the second text must already be in the file, appended after the first.
  EXPECT_EQ(zek_test::readFile(dir.file("k.log")), "before\nafter\n");
  kept.close();
  kept.flush();
  // The old object still exists, so the new logger of that name must have another address.
  EXPECT_NE(&zek::logger_factory::instance("FAC.KEPT"), &kept);
}

}  // namespace
