#include "platform/mixer/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "packages/sounds/synth.h"

namespace bw::sdl {

namespace {
constexpr int kRate = 44100;
constexpr int kChannels = 96;  // mixer channels in all
constexpr int kReserved = 80;  // one per AudioChannel; the rest play one-shots

// Every clip is synthesised to the same peak; these set where each kind sits
// in the mix, with room for a few at once below full scale.
float kindGain(SoundKind k) {
  switch (k) {
    case SoundKind::Voice: return 0.9f;
    case SoundKind::Engine: return 0.16f;
    case SoundKind::Music: return 0.2f;
    case SoundKind::Effect: return 0.45f;
  }
  return 0.5f;
}
constexpr float kDuck = 0.35f;          // music and engine under a spoken prompt (-9 dB)
constexpr float kDuckRelease = 0.25f;   // seconds the duck holds after the words
constexpr float kLimit = 0.89f;         // the limiter's ceiling (-1 dBFS)
constexpr float kLimiterRelease = 0.15f;  // seconds to recover 63 % of the gain

// What the mixing thread needs of each mixer channel.
struct ChannelMix {
  std::atomic<int> kind{static_cast<int>(SoundKind::Effect)};
  std::atomic<float> pitch{1};
  float gain = 1;  // mixing thread only: the ramped gain of the last sample
  // A looping channel plays through its voice; set while the channel is halted.
  const float* loop = nullptr;
  size_t loopFrames = 0;
  LoopVoice voice;
};

// Catmull-Rom through four neighbours, t in 0..1 between b and c.
float interpolate(float a, float b, float c, float d, float t) {
  float c1 = 0.5f * (c - a), c2 = a - 2.5f * b + 2 * c - 0.5f * d, c3 = 0.5f * (d - a) + 1.5f * (b - c);
  return ((c3 * t + c2) * t + c1) * t + b;
}
}  // namespace

SoundKind soundKind(std::string_view recipe) {
  if (!synth::spokenText(recipe).empty()) return SoundKind::Voice;
  if (recipe.rfind("song:", 0) == 0) return SoundKind::Music;
  if (recipe.rfind("engine-", 0) == 0 && recipe != "engine-start") return SoundKind::Engine;
  return SoundKind::Effect;
}

float Limiter::run(float* frames, size_t count, int channels, float rate) {
  const float release = 1 - std::exp(-1 / (kLimiterRelease * rate));
  float peakIn = 0;
  for (size_t i = 0; i < count; ++i) {
    float* f = frames + i * static_cast<size_t>(channels);
    float p = 0;
    for (int c = 0; c < channels; ++c) p = std::max(p, std::fabs(f[c]));
    peakIn = std::max(peakIn, p);
    // Instant attack (no sample passes the ceiling), smooth release.
    float want = p > ceiling ? ceiling / p : 1.0f;
    gain = want < gain ? want : gain + (want - gain) * release;
    for (int c = 0; c < channels; ++c) f[c] = std::clamp(f[c] * gain, -ceiling, ceiling);
  }
  return peakIn;
}

void LoopVoice::run(const float* loop, size_t n, float target, float* out, size_t count, int channels, float sampleRate) {
  auto ch = static_cast<size_t>(channels);
  if (!loop || n == 0) {
    std::fill(out, out + count * ch, 0.0f);
    return;
  }
  const float step = 1 - std::exp(-1 / (glide * sampleRate));
  for (size_t i = 0; i < count; ++i) {
    auto k = static_cast<size_t>(phase);
    auto t = static_cast<float>(phase - static_cast<double>(k));
    size_t a = (k + n - 1) % n, b = k % n, c = (k + 1) % n, d = (k + 2) % n;
    for (size_t j = 0; j < ch; ++j)
      out[i * ch + j] = interpolate(loop[a * ch + j], loop[b * ch + j], loop[c * ch + j], loop[d * ch + j], t);
    rate += (target - rate) * step;
    phase += rate;
    while (phase >= static_cast<double>(n)) phase -= static_cast<double>(n);
  }
}

struct MixerOutput::Impl {
  bool open = false;
  std::unordered_map<const SoundClip*, Mix_Chunk*> chunks;
  std::vector<std::vector<float>> buffers;  // synthesised sample data the chunks point into
  std::unordered_map<const AudioChannel*, int> channelOf;
  std::vector<int> freeChannels;
  Mix_Chunk* views[kChannels] = {};  // a chunk that starts part-way into a clip
  const SoundClip* pausedClip[kChannels] = {};
  ChannelMix mix[kChannels];
  std::unordered_map<const SoundClip*, SoundKind> kinds;
  // Frames mixed so far, and the frame until which a prompt ducks the rest.
  std::atomic<int64_t> mixed{0}, duckUntil{0};
  std::atomic<float> peakIn{0}, peakOut{0};
  Limiter limiter{kLimit};

  SoundKind kindOf(const SoundClip* clip) const {
    auto it = kinds.find(clip);
    return it == kinds.end() ? SoundKind::Effect : it->second;
  }

  // Per channel, before its volume: the kind's level, ducked while a prompt speaks.
  static void channelEffect(int ch, void* stream, int len, void* self) {
    Impl& I = *static_cast<Impl*>(self);
    auto kind = static_cast<SoundKind>(I.mix[ch].kind.load(std::memory_order_relaxed));
    bool ducked = (kind == SoundKind::Music || kind == SoundKind::Engine) &&
                  I.mixed.load(std::memory_order_relaxed) < I.duckUntil.load(std::memory_order_relaxed);
    float target = kindGain(kind) * (ducked ? kDuck : 1.0f);
    float& g = I.mix[ch].gain;
    const float step = 1 - std::exp(-1 / (0.03f * kRate));  // 30 ms glide, no clicks
    auto* f = static_cast<float*>(stream);
    for (size_t i = 0, n = static_cast<size_t>(len) / (2 * sizeof(float)); i < n; ++i) {
      g += (target - g) * step;
      f[2 * i] *= g;
      f[2 * i + 1] *= g;
    }
  }
  // Replaces a looping channel's own samples with its loop read at the channel's pitch.
  static void voiceEffect(int ch, void* stream, int len, void* self) {
    ChannelMix& m = static_cast<Impl*>(self)->mix[ch];
    m.voice.run(m.loop, m.loopFrames, m.pitch.load(std::memory_order_relaxed), static_cast<float*>(stream),
                static_cast<size_t>(len) / (2 * sizeof(float)), 2, static_cast<float>(kRate));
  }
  static void postMix(void* self, Uint8* stream, int len) {
    Impl& I = *static_cast<Impl*>(self);
    auto* f = reinterpret_cast<float*>(stream);
    size_t n = static_cast<size_t>(len) / (2 * sizeof(float));
    float in = I.limiter.run(f, n, 2, static_cast<float>(kRate));
    float out = 0;
    for (size_t i = 0; i < 2 * n; ++i) out = std::max(out, std::fabs(f[i]));
    if (in > I.peakIn.load()) I.peakIn = in;
    if (out > I.peakOut.load()) I.peakOut = out;
    I.mixed += static_cast<int64_t>(n);
  }
  // Starts a chunk on a channel at its kind's level; a loop plays through the
  // channel's voice at its pitch. The channel is silent until its effects are
  // in place, so no buffer mixes at the wrong level.
  int play(int ch, Mix_Chunk* chunk, const SoundClip* clip, int loops, float volume) {
    if (ch < 0)
      for (int c = kReserved; c < kChannels && ch < 0; ++c)
        if (!Mix_Playing(c)) ch = c;
    if (ch < 0) return -1;
    SoundKind k = kindOf(clip);
    mix[ch].kind = static_cast<int>(k);
    mix[ch].gain = kindGain(k);
    bool voice = loops < 0;
    if (voice) {
      // Halted, the channel's old effects are gone: the voice is the main thread's to set.
      Mix_HaltChannel(ch);
      mix[ch].loop = reinterpret_cast<const float*>(chunk->abuf);
      mix[ch].loopFrames = chunk->alen / (2 * sizeof(float));
      mix[ch].voice.phase = 0;
      mix[ch].voice.rate = mix[ch].pitch.load();
    }
    Mix_Volume(ch, 0);
    if (Mix_PlayChannel(ch, chunk, loops) < 0) return -1;
    // Playing a channel drops its effects, so each start registers them anew, the voice first.
    if (voice) Mix_RegisterEffect(ch, voiceEffect, nullptr, this);
    Mix_RegisterEffect(ch, channelEffect, nullptr, this);
    Mix_Volume(ch, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
    if (k == SoundKind::Voice && clip) {
      int64_t until = mixed.load() + static_cast<int64_t>((clip->length + kDuckRelease) * kRate);
      if (until > duckUntil.load()) duckUntil = until;
    }
    return ch;
  }

  Mix_Chunk* chunk(const SoundClip* clip) {
    if (!clip) return nullptr;
    auto it = chunks.find(clip);
    return it == chunks.end() ? nullptr : it->second;
  }

  // Sample data of one clip: read from its file, or synthesised (on a worker).
  struct Pending {
    const SoundClip* clip;
    std::vector<float> mono;
    bool known = true;
  };

  // Synthesis is most of start-up's work: the clips render on a few threads at once.
  void loadAll() {
    std::vector<Pending> pending;
    for (auto& [name, asset] : engine().assets.table("sound")) {
      auto* clip = dynamic_cast<const SoundClip*>(asset.get());
      if (!clip) continue;
      if (!clip->file.empty()) loadFile(*clip);
      else if (!clip->synth.empty()) pending.push_back({clip, {}, true});
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i; (i = next.fetch_add(1)) < pending.size();)
        pending[i].known = synth::render(pending[i].clip->synth, pending[i].clip->length, kRate, pending[i].mono);
    };
    size_t n = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> workers;
    for (size_t k = 1; k < std::min(n, pending.size()); ++k) workers.emplace_back(work);
    work();
    for (auto& t : workers) t.join();
    for (Pending& p : pending) install(p);
  }

  void loadFile(const SoundClip& clip) {
    std::string path = engine().assets.contentDir() + "/" + clip.file;
    kinds[&clip] = SoundKind::Effect;
    if (Mix_Chunk* c = Mix_LoadWAV(path.c_str())) chunks[&clip] = c;
    else logError("sound " + clip.name + ": cannot read " + clip.file + ": " + Mix_GetError());
  }

  void install(const Pending& p) {
    const SoundClip& clip = *p.clip;
    if (!p.known) logError("sound " + clip.name + ": unknown synth recipe \"" + clip.synth + "\"; silent");
    kinds[&clip] = soundKind(clip.synth);
    // The device mixes in floats, which do not saturate: the limiter sees the true sum.
    std::vector<float> pcm(p.mono.size() * 2);
    for (size_t i = 0; i < p.mono.size(); ++i) pcm[2 * i] = pcm[2 * i + 1] = std::clamp(p.mono[i], -1.0f, 1.0f);
    if (pcm.empty()) return;
    buffers.push_back(std::move(pcm));
    auto& b = buffers.back();
    if (Mix_Chunk* c = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(b.data()), static_cast<Uint32>(b.size() * sizeof(float))))
      chunks[&clip] = c;
  }

  int channel(const AudioChannel& a) {
    auto it = channelOf.find(&a);
    if (it != channelOf.end()) return it->second;
    if (freeChannels.empty()) return -1;
    int ch = freeChannels.back();
    freeChannels.pop_back();
    channelOf[&a] = ch;
    return ch;
  }

  void dropView(int ch) {
    if (views[ch]) {
      Mix_HaltChannel(ch);
      Mix_FreeChunk(views[ch]);
      views[ch] = nullptr;
    }
  }
};

MixerOutput::MixerOutput() : impl_(std::make_unique<Impl>()) {}
MixerOutput::~MixerOutput() { close(); }

bool MixerOutput::open() {
  auto tryOpen = [] {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudioDevice(kRate, AUDIO_F32SYS, 2, 1024, nullptr, 0) == 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  };
  bool ok = tryOpen();
  if (!ok) {
    // A machine with no sound device: the dummy driver plays in silence.
    logInfo(std::string("sound: no device (") + Mix_GetError() + "); playing silently");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    ok = tryOpen();
  }
  if (!ok) {
    logError(std::string("sound: cannot open even the silent device: ") + Mix_GetError());
    return false;
  }
  const char* d = SDL_GetCurrentAudioDriver();
  driver_ = d ? d : "";
  Impl& I = *impl_;
  I.open = true;
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(kReserved);
  for (int ch = kReserved - 1; ch >= 0; --ch) I.freeChannels.push_back(ch);
  I.channelOf.reserve(kReserved);
  I.loadAll();
  Mix_SetPostMix(Impl::postMix, &I);
  Mix_MasterVolume(static_cast<int>(std::lround(engine().masterVolume * MIX_MAX_VOLUME)));
  return true;
}

void MixerOutput::close() {
  Impl& I = *impl_;
  if (!I.open) return;
  Mix_HaltChannel(-1);
  Mix_SetPostMix(nullptr, nullptr);
  for (int ch = 0; ch < kChannels; ++ch) I.dropView(ch);
  for (auto& [clip, c] : I.chunks) Mix_FreeChunk(c);
  I.chunks.clear();
  I.buffers.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  I.open = false;
}

void MixerOutput::start(AudioChannel& c, double from) {
  Impl& I = *impl_;
  if (!I.open) return;
  int ch = I.channel(c);
  Mix_Chunk* chunk = I.chunk(c.clip);
  if (ch < 0 || !chunk) return;
  if (Mix_Paused(ch) && Mix_Playing(ch) && I.pausedClip[ch] == c.clip) {
    Mix_Volume(ch, static_cast<int>(std::lround(c.volume * MIX_MAX_VOLUME)));
    Mix_Resume(ch);
    return;
  }
  I.dropView(ch);
  I.pausedClip[ch] = nullptr;
  I.mix[ch].pitch = c.pitch;
  auto frame = static_cast<Uint32>(std::max(0.0, from) * kRate) * 2 * sizeof(float);
  if (frame > 0 && frame < chunk->alen && !c.loop) {
    I.views[ch] = Mix_QuickLoad_RAW(chunk->abuf + frame, chunk->alen - frame);
    chunk = I.views[ch];
  }
  I.play(ch, chunk, c.clip, c.loop ? -1 : 0, c.volume);
  if (onVoice && from <= 0)
    if (auto words = synth::spokenText(c.clip->synth); !words.empty()) onVoice(std::string(words), c.clip->length);
}

void MixerOutput::pause(AudioChannel& c) {
  Impl& I = *impl_;
  if (!I.open) return;
  int ch = I.channel(c);
  if (ch < 0) return;
  Mix_Pause(ch);
  I.pausedClip[ch] = c.clip;
}

void MixerOutput::stop(AudioChannel& c) {
  Impl& I = *impl_;
  if (!I.open) return;
  auto it = I.channelOf.find(&c);
  if (it == I.channelOf.end()) return;
  Mix_HaltChannel(it->second);
  I.pausedClip[it->second] = nullptr;
}

void MixerOutput::volume(AudioChannel& c) {
  Impl& I = *impl_;
  if (!I.open) return;
  auto it = I.channelOf.find(&c);
  if (it != I.channelOf.end()) Mix_Volume(it->second, static_cast<int>(std::lround(c.volume * MIX_MAX_VOLUME)));
}

void MixerOutput::pitch(AudioChannel& c) {
  Impl& I = *impl_;
  if (!I.open) return;
  auto it = I.channelOf.find(&c);
  if (it != I.channelOf.end()) I.mix[it->second].pitch.store(c.pitch, std::memory_order_relaxed);
}

void MixerOutput::oneShot(AudioChannel& c, const SoundClip& clip) {
  Impl& I = *impl_;
  if (!I.open) return;
  Mix_Chunk* chunk = I.chunk(&clip);
  if (!chunk) return;
  I.play(-1, chunk, &clip, 0, c.volume);
  if (onVoice)
    if (auto words = synth::spokenText(clip.synth); !words.empty()) onVoice(std::string(words), clip.length);
}

MixerOutput::Levels MixerOutput::levels() const {
  return {impl_->peakIn.load(), impl_->peakOut.load(), impl_->mixed.load()};
}

void MixerOutput::master(float v) {
  if (impl_->open) Mix_MasterVolume(static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

void MixerOutput::released(AudioChannel& c) {
  Impl& I = *impl_;
  auto it = I.channelOf.find(&c);
  if (it == I.channelOf.end()) return;
  int ch = it->second;
  if (I.open) {
    Mix_HaltChannel(ch);
    I.dropView(ch);
  }
  I.pausedClip[ch] = nullptr;
  I.freeChannels.push_back(ch);
  I.channelOf.erase(it);
}

}  // namespace bw::sdl
