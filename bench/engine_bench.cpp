// Engine benchmarks: the frame loop's fixed costs, delayed calls, the store.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/sim.h"
#include "platform/core/engine.h"

// Heap allocations counted only while a benchmark asks for them.
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The replacement new above allocates with malloc, so free is its match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {
using namespace bw;

class Idle : public Component {
 public:
  int frames = 0;
  void onFrame() override { ++frames; }
  Sequence sleepy() {
    for (;;) co_await waitGameSeconds(1e9);
  }
  void ping() {}
  static void describe(ClassBuilder<Idle>& c) { c.op("ping", &Idle::ping); }
};

void freshEngine() {
  sim::registerAllClasses();
  registerClass<Idle>("Idle");
  engine().resetProcessState();
}

// One frame with 10,000 idle components and 1,000 waiting sequences.
void BM_FrameStepIdle(benchmark::State& state) {
  freshEngine();
  std::vector<Idle*> idle;
  for (int i = 0; i < 10000; ++i) {
    SceneObject& o = engine().world.create("o" + std::to_string(i));
    idle.push_back(&o.addComponent<Idle>());
  }
  for (int i = 0; i < 1000; ++i) idle[static_cast<size_t>(i)]->start(idle[static_cast<size_t>(i)]->sleepy());
  engine().step(1.0 / 60);
  allocations = 0;
  counting = true;
  for (auto _ : state) engine().step(1.0 / 60);
  counting = false;
  state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocations.load()) /
                                                           static_cast<double>(state.iterations()));
  engine().resetProcessState();
}
BENCHMARK(BM_FrameStepIdle)->Unit(benchmark::kMicrosecond);

// Scheduling 10,000 delayed calls and cancelling them by name.
void BM_DelayedCallsStartAndCancel(benchmark::State& state) {
  freshEngine();
  std::vector<Idle*> owners;
  for (int i = 0; i < 100; ++i) owners.push_back(&engine().world.create("o").addComponent<Idle>());
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) owners[static_cast<size_t>(i % 100)]->invoke("ping", 1.0 + i * 1e-4);
    for (auto* o : owners) o->cancelInvoke("ping");
    benchmark::DoNotOptimize(engine().delayed.size());
  }
  engine().resetProcessState();
}
BENCHMARK(BM_DelayedCallsStartAndCancel)->Unit(benchmark::kMillisecond);

// A save of 10 pending writes to a real file (WAL, synced).
void BM_StoreSaveTenWrites(benchmark::State& state) {
  std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/busway-bench-store";
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) state.SkipWithError("cannot clear the bench directory");
  KeyValueStore s;
  s.open(dir + "/save.db");
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) s.setInt("key" + std::to_string(i), ++n);
    s.save();
  }
}
BENCHMARK(BM_StoreSaveTenWrites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
