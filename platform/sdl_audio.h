// The window's sound: every AudioChannel on a mixer channel of SDL2_mixer,
// clips rendered by the game's synthesiser or read from content/.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/audio.h"

namespace bw::sdl {

class MixerOutput : public AudioOutput {
 public:
  MixerOutput();
  ~MixerOutput() override;
  // Opens the sound device, or the silent dummy device when there is none.
  // Renders every clip of the asset table. False only when even that fails.
  bool open();
  void close();
  const std::string& driver() const { return driver_; }
  // Called when a spoken clip starts: its words and length.
  std::function<void(const std::string& words, float seconds)> onVoice;

  void start(AudioChannel& c, double fromSeconds) override;
  void pause(AudioChannel& c) override;
  void stop(AudioChannel& c) override;
  void volume(AudioChannel& c) override;
  void oneShot(AudioChannel& c, const SoundClip& clip) override;
  void master(float v) override;
  void released(AudioChannel& c) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string driver_;
};

}  // namespace bw::sdl
