// Physics benchmarks: one fixed step with the coach driving through a route
// of static boxes and trigger volumes.
#include <benchmark/benchmark.h>

#include "app/sim.h"
#include "tests/bus_scene.h"

namespace {
using namespace bw;

void BM_PhysicsStepBusDriving(benchmark::State& state) {
  sim::registerAllClasses();
  busscene::registerClasses();
  engine().resetProcessState();
  busscene::road();
  const int props = static_cast<int>(state.range(0));
  for (int i = 0; i < props; ++i) {
    float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(props);
    Vec3 ring{std::sin(a) * 90, 0, std::cos(a) * 90 + 90};
    busscene::box("Kerb", ring * 1.3f, {2, 0.3f, 2}, false);
    busscene::box("Volume", ring + Vec3{0, 1, 0}, {10, 2, 4}, true, "TurnRight");
  }
  busscene::Bus bus = busscene::coach();
  // Full throttle on a steady right-hand circle of some 90 m through the volumes.
  drivingInput() = {1, 0.8f, 0};
  for (int i = 0; i < 600; ++i) physics().step();
  for (auto _ : state) physics().step();
  state.counters["kmh"] = bus.vehicle->speedKmh();
  engine().resetProcessState();
}
BENCHMARK(BM_PhysicsStepBusDriving)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
