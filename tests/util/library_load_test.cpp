// What the library guarantees about its static objects: everything an
// application's own static constructors and destructors may use is in place
// from load to unload.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "zek/mt/scoped_lock.h"
#include "zek/mt/staticmutex.h"
#include "zek/util/system.h"
#include "zek/util/uow.h"

namespace {

zek::StaticMutex appLock;

// Runs during this program's static construction, after the library was
// loaded and before main().
struct AtLoad {
  AtLoad() {
    zek::ScopedLock<zek::StaticMutex> a(zek::globalMutex);
    zek::ScopedLock<zek::StaticMutex> b(appLock);
    closingAtLoad = zek::System::closing();
    mainUnitAtLoad = zek::main_uow::instance().get();
    ok = true;
  }
  bool ok = false;
  bool closingAtLoad = true;
  zek::UnitOfWork* mainUnitAtLoad = reinterpret_cast<zek::UnitOfWork*>(1);
};
AtLoad atLoad;

// Runs during this program's static destruction, before the library's own
// objects are destroyed at unload.
struct AtExit {
  ~AtExit() {
    if (!armed) return;
    zek::ScopedLock<zek::StaticMutex> a(zek::globalMutex);
    zek::ScopedLock<zek::StaticMutex> b(appLock);
    std::fputs("static locks usable at exit\n", stderr);
  }
  bool armed = false;
};
AtExit atExit;

TEST(LibraryLoad, StaticLocksAndFlagsReadyBeforeMain) {
  EXPECT_TRUE(atLoad.ok);
  EXPECT_FALSE(atLoad.closingAtLoad);
  EXPECT_EQ(nullptr, atLoad.mainUnitAtLoad);
}

TEST(LibraryLoad, StaticLocksUsableFromStaticDestructors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        atExit.armed = true;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "static locks usable at exit");
}

}  // namespace
