// Flipbook flags and scrolling textures: one frame of 2,000 flags, half of
// them behind the camera, must stay far under a frame's budget and allocate
// nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <string>

#include "app/sim.h"
#include "effects/AnimatedUVs.h"
#include "effects/FlagMoving.h"
#include "platform/core/engine.h"

// The global operator new is already replaced by the engine benchmarks, and
// it allocates through malloc; counting malloc itself sees every allocation.
extern "C" void* __libc_malloc(std::size_t n);
namespace {
std::atomic<bool> countingMallocs{false};
std::atomic<long> mallocs{0};
}  // namespace
extern "C" void* malloc(std::size_t n) {
  if (countingMallocs.load(std::memory_order_relaxed)) mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}

namespace {
using namespace bw;

constexpr int kFlags = 2000;
constexpr int kFrames = 8;

// Builds flags as the flag templates do: every flag plays the frames of the
// one hidden frame container of the scene.
void buildFlags(std::array<Mesh, kFrames>& meshes) {
  sim::registerAllClasses();
  engine().resetProcessState();
  engine().world.create("Camera").addComponent<Camera>();
  SceneObject& frames = engine().world.create("FlagFrames");
  frames.setActive(false);
  for (int k = 0; k < kFrames; ++k)
    engine().world.create("f" + std::to_string(k), &frames).addComponent<MeshComponent>().mesh = &meshes[static_cast<size_t>(k)];
  for (int i = 0; i < kFlags; ++i) {
    const bool onScreen = i % 2 == 0;
    SceneObject& flag = engine().world.create("Flag" + std::to_string(i));
    flag.setActive(false);
    flag.setLocalPosition({static_cast<float>(i % 40) - 20, 2, onScreen ? 30.0f : -30.0f});
    flag.addComponent<MeshComponent>().mesh = &meshes[0];
    flag.addComponent<RenderComponent>();
    FlagMoving& f = flag.addComponent<FlagMoving>();
    f.meshContainerFBX = &frames;
    f.playSpeed = 12;
    f.playSpeedRandom = 3;
    f.randomSpeedLoop = true;
    f.pingPong = i % 4 == 1;
    flag.setActive(true);
  }
  // Past every staggered first start.
  for (int i = 0; i < 30; ++i) engine().step(1.0 / 60);
}

// The layout and the counter are what they claim, or the numbers mean nothing.
bool checkSetup(benchmark::State& state) {
  int seen = 0;
  for (auto& o : engine().world.objects())
    if (auto* r = o->getComponent<RenderComponent>(); r && o->getComponent<FlagMoving>()) seen += r->isVisible();
  if (seen != kFlags / 2) {
    state.SkipWithError("expected half of the flags on screen");
    return false;
  }
  countingMallocs = true;
  std::string probe(64, 'x');
  benchmark::DoNotOptimize(probe.data());
  countingMallocs = false;
  if (mallocs.exchange(0) == 0) {
    state.SkipWithError("the allocation counter sees nothing");
    return false;
  }
  return true;
}

// Measured frames, with the heap allocations they make.
void measure(benchmark::State& state) {
  if (!checkSetup(state)) return;
  countingMallocs = true;
  for (auto _ : state) engine().step(1.0 / 60);
  countingMallocs = false;
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(mallocs.load()) / static_cast<double>(state.iterations()));
}

void BM_FlipbookFrame(benchmark::State& state) {
  std::array<Mesh, kFrames> meshes;
  buildFlags(meshes);
  measure(state);
  engine().resetProcessState();
}
BENCHMARK(BM_FlipbookFrame)->Unit(benchmark::kMicrosecond);

// The same frame with 500 scrolling textures on top.
void BM_FlipbookAndScrollFrame(benchmark::State& state) {
  std::array<Mesh, kFrames> meshes;
  buildFlags(meshes);
  Material water;
  water.name = "water";
  for (int i = 0; i < 500; ++i) {
    SceneObject& o = engine().world.create("Water" + std::to_string(i));
    o.addComponent<RenderComponent>().setMaterial(&water);
    o.addComponent<AnimatedUVs>().speedx = 0.1f;
  }
  engine().step(1.0 / 60);  // each makes its own instance once
  measure(state);
  engine().resetProcessState();
}
BENCHMARK(BM_FlipbookAndScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
