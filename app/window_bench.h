// `busway --bench-frames N`: timings of each frame the window draws, and the
// report printed once the last one is in.
#pragma once
#include <chrono>
#include <vector>

namespace bw::gl {
struct FrameStats;
struct ShadingCounts;
}

namespace window {

// The calling thread's processor time, seconds (the browser's clock there).
double threadSeconds();
// Seconds since the process started (in a browser: since the page loaded), or -1.
double processAge();

// Processor time so far of the software rasteriser's own threads (llvmpipe-N),
// seconds; 0 where there are none or they cannot be read.
double rasteriserSeconds();

// Heap allocations so far, every one and the game's own.
struct HeapMark {
  long all = 0, game = 0;
  static HeapMark now();
  HeapMark operator-(const HeapMark& o) const { return {all - o.all, game - o.game}; }
  HeapMark& operator+=(const HeapMark& o) {
    all += o.all;
    game += o.game;
    return *this;
  }
};

// One frame's main-thread work, measured by the frame step.
struct FrameWork {
  double cpu = 0, step = 0, scene = 0, widgets = 0, drawLists = 0, layout = 0;
  HeapMark heapStep, heapScene, heapWidgets;
};

class Bench {
 public:
  explicit Bench(long frames);
  bool active() const { return frames_ > 0; }
  // The level is loaded: the clock starts.
  void begin() {
    start_ = frameStart_ = Clock::now();
    raster0_ = rasteriserSeconds();
  }
  // The frame's work; false once the last frame is in.
  bool add(const FrameWork& w);
  // The frame was handed to the rasteriser.
  void presented();
  // phase: what the frames show ("gameplay", the level's opening; "driving").
  // shading: null where the GL cannot count it.
  void report(const bw::gl::FrameStats& stats, const bw::gl::ShadingCounts* shading, const char* phase, int quality,
              int width, int height) const;

 private:
  using Clock = std::chrono::steady_clock;
  long frames_ = 0, done_ = 0, steadyFrames_ = 0;
  double raster0_ = 0;
  FrameWork sum_, steady_;  // every frame's; the frames' after the first second
  Clock::time_point start_ = Clock::now(), frameStart_ = start_;
  std::vector<double> frameTimes_;
};

}  // namespace window
