/*
 * Gathers what each drawn frame costs and prints the averages at the end of a bench run. The clock
 * readers at the top take their figures from Linux's clocks and /proc, or from the page's clock in
 * a browser. For each frame add() must come before presented(), because both use the same frame
 * count to decide whether the warm-up is over. The report divides whole-run sums by every frame,
 * but the steady sums only by the frames after the first 60.
 */
#include "app/window_bench.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/heap_probe.h"
#include "platform/gl/gl_renderer.h"
#include "platform/services/render.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace window {

double threadSeconds() {
#ifdef __EMSCRIPTEN__
  return emscripten_get_now() * 1e-3;  // one thread does everything there
#else
  timespec ts{};
  // Processor time, not elapsed time: a wait for vsync or for the GPU that puts the thread to
  // sleep adds nothing.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
#endif
}

double processAge() {
#ifdef __EMSCRIPTEN__
  return emscripten_get_now() * 1e-3;  // the page's own clock starts when it loads
#else
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold spaces.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  // The text starts at field 3, so this drops fields 3 to 21 and leaves field 22 next: the start
  // time, in clock ticks since boot.
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  unsigned long long start = 0;
  if (!(rest >> start)) return -1;
  timespec now{};
  // Must count from boot, as the start time does. With 100 ticks a second, a start at 5000 and a
  // clock at 52.3 s give an age of 2.3 s.
  clock_gettime(CLOCK_BOOTTIME, &now);
  double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 - static_cast<double>(start) / ticks;
#endif
}

double rasteriserSeconds() {
#ifdef __EMSCRIPTEN__
  return 0;
#else
  double sum = 0;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  // With the error code, a directory that cannot be opened gives an empty loop and a sum of 0
  // instead of an exception.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    // A thread can end between the listing and this read; it is then skipped like one of another
    // name.
    if (!std::getline(comm, name) || name.rfind("llvmpipe-", 0) != 0) continue;
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // utime and stime: fields 14 and 15, the 12th and 13th after the name.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i < 14 && rest >> field; ++i) {
    }
    unsigned long long user = 0, sys = 0;
    if (rest >> user >> sys) sum += static_cast<double>(user + sys) / ticks;
  }
  return sum;
#endif
}

HeapMark HeapMark::now() { return {threadAllocations(), threadGameAllocations()}; }

// A negative count becomes 0, which leaves the bench inactive. Reserving here keeps presented()
// from growing the vector, and so allocating, in the middle of the run.
Bench::Bench(long frames) : frames_(std::max(0L, frames)) { frameTimes_.reserve(static_cast<size_t>(frames_)); }

bool Bench::add(const FrameWork& w) {
  sum_.cpu += w.cpu;
  sum_.step += w.step;
  sum_.scene += w.scene;
  sum_.widgets += w.widgets;
  // Steady state: the first second loads textures, meshes and the fonts' atlas on first sight.
  if (done_ >= 60) {
    steady_.step += w.step;
    steady_.drawLists += w.drawLists;
    steady_.layout += w.layout;
    steady_.heapStep += w.heapStep;
    steady_.heapScene += w.heapScene;
    steady_.heapWidgets += w.heapWidgets;
    ++steadyFrames_;
  }
  // With 300 frames asked for, the 300th call compares 300 < 300 and returns false.
  return ++done_ < frames_;
}

void Bench::presented() {
  auto now = Clock::now();
  double frame = std::chrono::duration<double>(now - frameStart_).count();
  // Moved on during the warm-up too, so that frame 61 is timed from the end of frame 60.
  frameStart_ = now;
  if (done_ > 60) frameTimes_.push_back(frame);  // frames 61 on
}

void Bench::report(const bw::gl::FrameStats& stats, const bw::gl::ShadingCounts* shading, const char* phase, int quality,
                   int w, int h) const {
  // Runs up to this call, so the caller has to wait for the last frame to be drawn first.
  double wall = std::chrono::duration<double>(Clock::now() - start_).count();
  double n = static_cast<double>(std::max(1L, done_));
  std::printf("bench: %ld frames of %s at quality %d (%s), %dx%d\n", done_, phase, quality,
              bw::QualitySettings::level(quality).name, w, h);
  std::printf("bench: %.1f fps; main thread %.3f ms/frame (engine step %.3f, scene %.3f, widgets %.3f); %d drawn, "
              "%d culled, %ld triangles\n",
              n / wall, sum_.cpu / n * 1e3, sum_.step / n * 1e3, sum_.scene / n * 1e3, sum_.widgets / n * 1e3,
              stats.drawn, stats.culled, stats.triangles);
  std::vector<double> sorted = frameTimes_;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double q) {
    // Rounds the rank down: for 240 times, 0.95 * 239 = 227.05 picks index 227. A run of 60 frames
    // or fewer has no times and prints 0.
    return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
  };
  auto over = sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), 1.0 / 60);
  std::printf("bench: frame times after the first second: median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms; "
              "%ld of %zu over 16.7 ms\n",
              at(0.5) * 1e3, at(0.95) * 1e3, at(1.0) * 1e3, static_cast<long>(over), sorted.size());
  // The game's own work in a steady frame, without the driver's: logic and
  // physics, the draw lists, and the HUD's layout (its controls and the widget
  // library's lists they build).
  double sn = static_cast<double>(std::max(1L, steadyFrames_));
  std::printf("bench: own work after the first second %.3f ms/frame (engine step %.3f, draw lists %.3f, HUD layout "
              "%.3f)\n",
              (steady_.step + steady_.drawLists + steady_.layout) / sn * 1e3, steady_.step / sn * 1e3,
              steady_.drawLists / sn * 1e3, steady_.layout / sn * 1e3);
  // Less the reading begin() took, so loading is left out; with no such threads the line is not
  // printed.
  if (double raster = rasteriserSeconds() - raster0_; raster > 0)
    std::printf("bench: rasteriser threads %.3f ms/frame of processor time\n", raster / n * 1e3);
  if (shading && shading->frames > 0) {
    using S = bw::gl::ShadingCounts;
    auto k = [&](int p) { return shading->shaded[p] / static_cast<double>(shading->frames) * 1e-3; };
    std::printf("bench: fragment shader invocations per frame, thousands (the rasteriser's pixel work, which the "
                "machine's load does not move): 3D opaque %.0f, sky %.0f, the rest of the 3D %.0f, widgets %.0f; %.0f in all\n",
                k(S::Opaque), k(S::Sky), k(S::Rest), k(S::Widgets), k(S::Opaque) + k(S::Sky) + k(S::Rest) + k(S::Widgets));
  }
  auto per = [sn](long v) { return static_cast<double>(v) / sn; };
  std::printf("bench: heap allocations per frame after the first second, the game's (with the GL driver's): "
              "scene %.2f (%.2f), widgets %.2f (%.2f), engine step %.2f (%.2f)\n",
              per(steady_.heapScene.game), per(steady_.heapScene.all), per(steady_.heapWidgets.game),
              per(steady_.heapWidgets.all), per(steady_.heapStep.game), per(steady_.heapStep.all));
  std::fflush(stdout);
}

}  // namespace window
