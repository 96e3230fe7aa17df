// The window's sound: every AudioChannel on a mixer channel of SDL2_mixer,
// clips rendered by the game's synthesiser or read from content/.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/audio.h"

namespace bw::sdl {

// Where a clip sits in the mix: spoken prompts duck music and the engine.
enum class SoundKind { Effect, Engine, Music, Voice };
SoundKind soundKind(std::string_view synthRecipe);

// A peak limiter on interleaved frames: instant attack, so no sample passes the
// ceiling, and a smooth release. Returns the largest input sample.
struct Limiter {
  float ceiling = 0.89f;
  float gain = 1;
  float run(float* frames, size_t count, int channels, float rate);
};

// A looping clip read at a variable rate, interleaved frames in and out. The
// rate glides toward its target, so a new pitch every frame makes no zipper,
// and the interpolation reads across the loop point, so the seam makes no click.
struct LoopVoice {
  double phase = 0;  // frames into the loop
  float rate = 1;
  float glide = 0.04f;  // seconds to cover 63 % of a change of rate
  void run(const float* loop, size_t loopFrames, float target, float* out, size_t count, int channels, float sampleRate);
};

class MixerOutput : public AudioOutput {
 public:
  MixerOutput();
  ~MixerOutput() override;
  // Opens the sound device, or the silent dummy device when there is none.
  // Renders every clip of the asset table. False only when even that fails.
  bool open();
  void close();
  const std::string& driver() const { return driver_; }
  // The mix so far: the largest sample before and after the limiter, frames mixed.
  struct Levels {
    float peakBeforeLimiter = 0, peakOut = 0;
    long long frames = 0;
  };
  Levels levels() const;
  // Called when a spoken clip starts: its words and length.
  std::function<void(const std::string& words, float seconds)> onVoice;

  void start(AudioChannel& c, double fromSeconds) override;
  void pause(AudioChannel& c) override;
  void stop(AudioChannel& c) override;
  void volume(AudioChannel& c) override;
  void pitch(AudioChannel& c) override;
  void oneShot(AudioChannel& c, const SoundClip& clip) override;
  void master(float v) override;
  void released(AudioChannel& c) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string driver_;
};

}  // namespace bw::sdl
