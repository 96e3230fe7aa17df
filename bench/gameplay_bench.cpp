// One frame of the level scene while the bus drives its route: every
// controller, sequence, delayed call and the physics step; nothing is drawn.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_level.h"
#include "packages/vehicle/autopilot.h"
#include "platform/core/trigger.h"

namespace {

bw::Component* live(const char* cls) {
  const bw::ClassInfo* info = bw::Registry::get().find(cls);
  return info ? bw::engine().world.findComponent(*info) : nullptr;
}

bw::SceneObject* field(bw::Component* c, const char* name) {
  const bw::FieldDesc* f = c ? c->classInfo().field(name) : nullptr;
  return f && f->type->kind == bw::Kind::Object ? *static_cast<bw::SceneObject**>(f->addressIn(c)) : nullptr;
}

// Opens the level, plays its cutscene, starts the engine, lets the first
// passengers board and hands the wheel to the autopilot. False when the scene
// or the bus is missing.
bool startDriving(benchmark::State& state) {
  if (!benchlevel::openLevel(state)) return false;
  bw::Engine& e = bw::engine();
  bw::Component* level = live("gameplay");
  if (!level) {
    state.SkipWithError("no gameplay controller");
    return false;
  }
  bw::SceneObject* start = field(level, "StartBtn");
  for (int i = 0; i < 60 * 60 && !(start && start->activeInHierarchy()); ++i) e.step(1.0 / 60);
  bw::callByName(*level, "StartEngine");
  bw::SceneObject* controls = field(live("Player"), "Controls");
  for (int i = 0; i < 60 * 60 && !(controls && controls->activeInHierarchy()); ++i) e.step(1.0 / 60);
  bw::SceneObject* bus = bw::findActiveWithTag("Player");
  auto* pilot = bus ? bus->getComponent<bw::Autopilot>() : nullptr;
  if (!pilot) {
    state.SkipWithError("no bus with an autopilot");
    return false;
  }
  pilot->setEnabled(true);
  return true;
}

void BM_GameplayFrameDriving(benchmark::State& state) {
  if (!benchlevel::setUpEngine(state) || !startDriving(state)) return;
  bw::Engine& e = bw::engine();
  bw::SceneObject* done = field(live("Player"), "CompletePanel");
  long frames = 0;
  for (auto _ : state) {
    e.step(1.0 / 60);
    ++frames;
    // A finished level starts again, so that every timed frame is one of a drive.
    if (done && done->activeInHierarchy()) {
      state.PauseTiming();
      if (!startDriving(state)) break;
      done = field(live("Player"), "CompletePanel");
      state.ResumeTiming();
    }
  }
  state.counters["game_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(frames) / 60, benchmark::Counter::kIsRate);
  e.resetProcessState();
}
BENCHMARK(BM_GameplayFrameDriving)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
