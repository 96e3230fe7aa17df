/*
 * Keeps the play state and position of channels in the components and passes changes on to an
 * output if one is attached, so the logic runs the same without sound. Playing channels stand in
 * one shared list, which play() joins and pause(), stop() and destruction leave. advanceAll()
 * moves that list on and ends clips that have run out.
 */
#include "platform/services/audio.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace bw {

namespace {
AudioOutput* output = nullptr;
std::vector<AudioChannel*>& sounding() {
  static std::vector<AudioChannel*> v = [] { std::vector<AudioChannel*> r; r.reserve(256); return r; }();
  return v;
}
// Adding twice or removing an absent channel changes nothing, so callers need not check.
void track(AudioChannel* c, bool on) {
  auto& v = sounding();
  auto it = std::find(v.begin(), v.end(), c);
  if (on && it == v.end()) v.push_back(c);
  if (!on && it != v.end()) v.erase(it);
}
}  // namespace

void setAudioOutput(AudioOutput* out) { output = out; }
AudioOutput* audioOutput() { return output; }

void AudioChannel::play() {
  if (state_ == State::Playing) return;
  // Only a paused channel keeps its position.
  if (state_ != State::Paused) position_ = 0;
  state_ = State::Playing;
  track(this, true);
  trace("audio", "play " + object().name());
  if (output) output->start(*this, position_);
}

void AudioChannel::pause() {
  if (state_ != State::Playing) return;
  state_ = State::Paused;
  track(this, false);
  trace("audio", "pause " + object().name());
  if (output) output->pause(*this);
}

void AudioChannel::stop() {
  bool was = state_ != State::Stopped;
  state_ = State::Stopped;
  position_ = 0;
  track(this, false);
  if (was) trace("audio", "stop " + object().name());
  if (output) output->stop(*this);
}

void AudioChannel::setVolume(float v) {
  volume = std::clamp(v, 0.0f, 1.0f);
  if (output) output->volume(*this);
}

void AudioChannel::setPitch(float p) {
  // Two octaves down to two octaves up.
  pitch = std::clamp(p, 0.25f, 4.0f);
  if (output) output->pitch(*this);
}

void AudioChannel::playOneShot(const SoundClip* c) {
  if (!c) return;
  trace("audio", "once " + object().name() + " " + c->name);
  if (output) output->oneShot(*this, *c);
}

void AudioChannel::onEnable() {
  if (playOnAwake) play();
}

void AudioChannel::onDestroy() {
  // advanceAll() would otherwise follow a pointer to a destroyed channel.
  track(this, false);
  if (output) output->released(*this);
}

void AudioChannel::advanceAll(double dt) {
  auto& v = sounding();
  for (size_t i = 0; i < v.size();) {
    AudioChannel* c = v[i];
    c->position_ += dt;
    // Without a clip or a length there is no end: the position grows until the channel is paused
    // or stopped.
    double len = c->clip ? c->clip->length : 0;
    if (len > 0 && c->position_ >= len) {
      // A loop keeps the overshoot: length 2 and position 5.1 give 1.1.
      if (c->loop) {
        while (c->position_ >= len) c->position_ -= len;
      } else {
        c->state_ = State::Stopped;
        c->position_ = 0;
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        // The next channel has slid into index i, so i must not advance.
        continue;
      }
    }
    ++i;
  }
}

void AudioChannel::describe(ClassBuilder<AudioChannel>& c) {
  c.field("clip", &AudioChannel::clip).optional().field("volume", &AudioChannel::volume)
      .field("loop", &AudioChannel::loop).field("playOnAwake", &AudioChannel::playOnAwake)
      .op("play", &AudioChannel::play).op("pause", &AudioChannel::pause).op("stop", &AudioChannel::stop);
}

float MasterVolume::get() { return engine().masterVolume; }
void MasterVolume::set(float v) {
  engine().masterVolume = std::clamp(v, 0.0f, 1.0f);
  if (output) output->master(engine().masterVolume);
}

}  // namespace bw
