// Copying a Handle (atomic count on Shared, plain count on SimpleShared)
// against copying std::shared_ptr, on one thread and with threads copying
// handles to one shared object.
#include <benchmark/benchmark.h>

#include <memory>

#include "zek/mt/handle.h"
#include "zek/mt/shared.h"

namespace {

struct SharedObj : zek::Shared {
  int value = 1;
};
struct SimpleObj : zek::SimpleShared {
  int value = 1;
};
struct PlainObj {
  int value = 1;
};

SharedObj* sharedTarget() {
  static SharedObj* obj = [] {
    SharedObj* o = new SharedObj;
    o->__setNoDelete(true);  // lives for the whole program
    return o;
  }();
  return obj;
}

void BM_HandleCopy_Shared(benchmark::State& state) {
  zek::Handle<SharedObj> h(sharedTarget());
  for (auto _ : state) {
    zek::Handle<SharedObj> copy(h);
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_HandleCopy_Shared)->Threads(1)->Threads(4)->Threads(8);

void BM_HandleCopy_SimpleShared(benchmark::State& state) {
  zek::Handle<SimpleObj> h(new SimpleObj);
  for (auto _ : state) {
    zek::Handle<SimpleObj> copy(h);
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_HandleCopy_SimpleShared);

void BM_SharedPtrCopy(benchmark::State& state) {
  static std::shared_ptr<PlainObj> const target = std::make_shared<PlainObj>();
  std::shared_ptr<PlainObj> h(target);
  for (auto _ : state) {
    std::shared_ptr<PlainObj> copy(h);
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_SharedPtrCopy)->Threads(1)->Threads(4)->Threads(8);

}  // namespace

BENCHMARK_MAIN();
