// Set-up shared by the benchmarks that play the real level headless.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "app/sim.h"

namespace benchlevel {

// A headless engine on a store in memory; false, with the benchmark skipped, when it cannot start.
inline bool setUpEngine(benchmark::State& state) {
  sim::Options o;
  o.memoryStore = true;
  std::string error;
  if (sim::setUpEngine(o, error)) return true;
  state.SkipWithError(error.c_str());
  return false;
}

// Opens the level scene at once; false, with the benchmark skipped, when it does not load.
inline bool openLevel(benchmark::State& state) {
  bw::Engine& e = bw::engine();
  if (e.director.loadNow(e.director.buildIndexOf("gameplay"))) return true;
  state.SkipWithError("the gameplay scene does not load");
  return false;
}

}  // namespace benchlevel
