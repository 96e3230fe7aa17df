// Sound sources and the master volume. The channels keep their own state
// (playing, paused, position); a backend, when one is attached, makes it heard.
#pragma once
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/object.h"

namespace bw {

class AudioChannel;

// Implemented by the window's mixer; the headless build has none.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void start(AudioChannel& c, double fromSeconds) = 0;
  virtual void pause(AudioChannel& c) = 0;
  virtual void stop(AudioChannel& c) = 0;
  virtual void volume(AudioChannel& c) = 0;
  virtual void pitch(AudioChannel& c) = 0;
  virtual void oneShot(AudioChannel& c, const SoundClip& clip) = 0;
  virtual void master(float v) = 0;
  virtual void released(AudioChannel& c) = 0;
};
void setAudioOutput(AudioOutput* out);
AudioOutput* audioOutput();

class AudioChannel : public Component {
 public:
  enum class State { Stopped, Playing, Paused };
  const SoundClip* clip = nullptr;
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;
  // Playback rate of a looping clip, 1 as recorded: 2 plays it an octave up.
  // The mixer glides to a new rate, so it may change every frame.
  float pitch = 1;

  // Resumes a paused channel; starts a stopped one from the beginning.
  void play();
  void pause();
  void stop();
  bool isPlaying() const { return state_ == State::Playing; }
  State state() const { return state_; }
  double position() const { return position_; }
  void setVolume(float v);
  void setPitch(float p);
  // Plays a clip once over whatever the channel plays.
  void playOneShot(const SoundClip* c);

  void onEnable() override;
  void onDestroy() override;
  // Advances the play position by real time (sound does not follow the time scale).
  static void advanceAll(double realDt);
  static void describe(ClassBuilder<AudioChannel>& c);

 private:
  State state_ = State::Stopped;
  double position_ = 0;
};

// The global listener volume 0 to 1; 0 silences everything.
class MasterVolume {
 public:
  static float get();
  static void set(float v);
};

}  // namespace bw
