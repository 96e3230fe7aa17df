// The window's main-thread draw lists of the level scene in its first ten
// seconds, as the window's bench plays them, from the drawing camera at
// 1280x720: the walk, culling and sorting, without the GL. Between timed
// builds the engine steps a frame, so what moves is new each time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "bench/bench_level.h"
#include "platform/gl/gl_draw_list.h"
#include "platform/gl/gl_mesh.h"

namespace {

// The renderer's parts of each mesh, with no GPU copy behind them.
struct CpuMeshes final : bw::gl::MeshSource {
  std::unordered_map<const bw::Mesh*, bw::gl::GpuMesh> meshes;
  const bw::gl::GpuMesh& meshOf(const bw::Mesh* m) override {
    auto it = meshes.find(m);
    if (it != meshes.end()) return it->second;
    bw::Engine& e = bw::engine();
    bw::gl::MeshData d = bw::gl::buildMesh(*m, e.assets.contentDir());
    bw::gl::GpuMesh g;
    g.count = static_cast<int>(d.indices.size());
    g.radius = d.radius;
    for (size_t i = 0; i < d.parts.size(); ++i) {
      const bw::ModelPart& run = d.parts[i];
      const bw::Material* own = run.material.empty() ? nullptr : e.assets.get<bw::Material>("material", run.material);
      g.parts.push_back({static_cast<int>(run.firstIndex), static_cast<int>(run.indexCount), run.png ? 1u : 0u, own, d.sides[i]});
    }
    if (d.parts.empty()) g.sides = d.sides.front();
    return meshes.emplace(m, std::move(g)).first->second;
  }
};

bool loadLevel(benchmark::State& state) {
  if (!benchlevel::openLevel(state)) return false;
  bw::engine().quality.setQualityLevel(static_cast<int>(state.range(0)), true);
  return true;
}

void BM_DrawListsOfTheLevel(benchmark::State& state) {
  if (!benchlevel::setUpEngine(state) || !loadLevel(state)) return;
  bw::Engine& e = bw::engine();
  const bw::QualityLevel& q = bw::QualitySettings::level(static_cast<int>(state.range(0)));
  CpuMeshes meshes;
  bw::gl::DrawLists lists;
  long frame = 0, items = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++frame > 600) {
      frame = 1;
      if (!loadLevel(state)) break;
    }
    e.step(1.0 / 60);
    bw::Camera* cam = bw::Camera::drawing();
    if (!cam) {
      state.SkipWithError("no drawing camera");
      break;
    }
    const float aspect = 1280.0f / 720.0f;
    cam->aspect = aspect;
    const bool scaled = q.msaa == 0 && q.resolutionScale < 0.999f;
    const int rh = std::max(1, static_cast<int>(720.0f * (scaled ? q.resolutionScale : 1.0f)));
    bw::gl::DrawView v{cam->object().position(), cam->object().rotation(), aspect, std::max(cam->nearClip, 0.01f),
                       std::min(cam->farClipPlane, q.drawDistance), rh, bw::gl::mapsShadows(q)};
    state.ResumeTiming();
    bw::gl::buildDrawLists(lists, e, *cam, q, v, meshes);
    items += static_cast<long>(lists.opaque.size() + lists.transparent.size() + lists.added.size());
    benchmark::DoNotOptimize(lists.opaque.keys.data());
  }
  state.counters["objects"] = static_cast<double>(e.world.objects().size());
  state.counters["drawn"] = lists.drawn;
  state.counters["culled"] = lists.culled;
  state.counters["items_per_build"] = static_cast<double>(items) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  e.resetProcessState();
}
BENCHMARK(BM_DrawListsOfTheLevel)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
