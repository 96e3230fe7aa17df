// Frame timing and the time scale.
#pragma once
#include <cstdint>

namespace bw {

class GameClock {
 public:
  static constexpr int kNeverSleep = -1;

  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  // Scaled frame time: 0 while paused.
  float deltaTime() const { return static_cast<float>(unscaledDelta_ * timeScale_); }
  float unscaledDeltaTime() const { return static_cast<float>(unscaledDelta_); }
  // Game time (scaled) and real time (unscaled) since launch.
  double time() const { return gameTime_; }
  double realTime() const { return realTime_; }
  uint64_t frame() const { return frame_; }

  // Passed to the platform unchanged; 0 means the platform's default.
  int targetFrameRate() const { return targetFrameRate_; }
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  int sleepTimeout() const { return sleepTimeout_; }
  void setSleepTimeout(int t) { sleepTimeout_ = t; }

  void advance(double unscaledDt) {
    ++frame_;
    unscaledDelta_ = unscaledDt;
    realTime_ += unscaledDt;
    gameTime_ += unscaledDt * timeScale_;
  }
  void reset() { *this = GameClock(); }

 private:
  float timeScale_ = 1;
  double unscaledDelta_ = 0;
  double gameTime_ = 0, realTime_ = 0;
  uint64_t frame_ = 0;
  int targetFrameRate_ = -1;
  int sleepTimeout_ = -2;  // the platform's default
};

}  // namespace bw
