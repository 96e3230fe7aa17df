/*
 * Plays the game's sounds through SDL_mixer. open() starts the device, falling back to a silent
 * driver, and turns each sound clip into a mixer chunk, read from a file or synthesised. After
 * that an AudioChannel gets a mixer channel of its own on its first start or pause and keeps it
 * until released(), while one-shots share the channels left over. Until open() succeeds, and again
 * after close(), the playing calls do nothing.
 */
#include "platform/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/synth.h"

namespace bw::sdl {

namespace {
constexpr int kRate = 44100;
constexpr int kChannels = 96;  // mixer channels in all
constexpr int kReserved = 80;  // one per AudioChannel; the rest play one-shots
}  // namespace

// Chunks and channels are looked up by the address of the clip or AudioChannel, so a clip must
// stay where it is while the device is open, and an AudioChannel must be released before its
// address is reused.
struct MixerOutput::Impl {
  bool open = false;
  std::unordered_map<const SoundClip*, Mix_Chunk*> chunks;
  std::vector<std::vector<int16_t>> buffers;  // synthesised sample data the chunks point into
  std::unordered_map<const AudioChannel*, int> channelOf;
  std::vector<int> freeChannels;
  Mix_Chunk* views[kChannels] = {};  // a chunk that starts part-way into a clip
  // The clip a channel held when it was paused; start() resumes only if it is asked for that same
  // clip.
  const SoundClip* pausedClip[kChannels] = {};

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
      // A file wins over a recipe when a clip has both; a clip with neither gets no chunk and
      // stays silent.
      if (!clip->file.empty()) loadFile(*clip);
      else if (!clip->synth.empty()) pending.push_back({clip, {}, true});
    }
    std::atomic<size_t> next{0};
    // Each thread claims the next index from the counter and writes only to that entry, so no lock
    // is needed. The pending list must not grow while this runs.
    auto work = [&] {
      for (size_t i; (i = next.fetch_add(1)) < pending.size();)
        pending[i].known = synth::render(pending[i].clip->synth, pending[i].clip->length, kRate, pending[i].mono);
    };
    // hardware_concurrency() may return 0, which the clamp turns into 1. The calling thread works
    // too, so three clips on eight cores start only two extra threads.
    size_t n = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> workers;
    for (size_t k = 1; k < std::min(n, pending.size()); ++k) workers.emplace_back(work);
    work();
    for (auto& t : workers) t.join();
    // Installing waits for the joins because it changes the shared maps and buffers, which have no
    // lock.
    for (Pending& p : pending) install(p);
  }

  void loadFile(const SoundClip& clip) {
    std::string path = engine().assets.contentDir() + "/" + clip.file;
    if (Mix_Chunk* c = Mix_LoadWAV(path.c_str())) chunks[&clip] = c;
    else logError("sound " + clip.name + ": cannot read " + clip.file + ": " + Mix_GetError());
  }

  void install(const Pending& p) {
    const SoundClip& clip = *p.clip;
    if (!p.known) logError("sound " + clip.name + ": unknown synth recipe \"" + clip.synth + "\"; silent");
    // Two equal samples per frame, as the device is opened in stereo.
    std::vector<int16_t> pcm(p.mono.size() * 2);
    for (size_t i = 0; i < p.mono.size(); ++i) {
      // Scaled to 32000, a little under the 16-bit limit: 0.5 becomes 16000.
      auto v = static_cast<int16_t>(std::lround(std::clamp(p.mono[i], -1.0f, 1.0f) * 32000.0f));
      pcm[2 * i] = pcm[2 * i + 1] = v;
    }
    if (pcm.empty()) return;
    // The mixer does not copy raw data, so the samples have to live here as long as the chunk.
    // Growing the outer vector moves the inner ones without moving their samples, so earlier
    // chunks stay valid.
    buffers.push_back(std::move(pcm));
    auto& b = buffers.back();
    if (Mix_Chunk* c = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(b.data()), static_cast<Uint32>(b.size() * sizeof(int16_t))))
      chunks[&clip] = c;
  }

  // Hands out a channel on first use and the same one from then on; -1 when all the reserved
  // channels are taken.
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
      // The channel may still be playing the view, so it is halted before the chunk is freed.
      // Freeing a view leaves the clip's own samples alone.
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
    // Allowing no format changes makes SDL convert if the hardware differs, so the mixer stays at
    // 16-bit stereo at kRate, which the synthesised buffers and the byte offsets in start() rely
    // on.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) == 0) return true;
    // The audio subsystem has to be shut down for the next attempt to pick up the driver hint.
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
  // Reserved channels are passed over when the mixer picks one itself, which leaves 16 for
  // one-shots.
  Mix_ReserveChannels(kReserved);
  // Pushed in descending order, so channel 0 is handed out first.
  for (int ch = kReserved - 1; ch >= 0; --ch) I.freeChannels.push_back(ch);
  I.channelOf.reserve(kReserved);
  // Needs the open device, as Mix_LoadWAV converts files to its format.
  I.loadAll();
  Mix_MasterVolume(static_cast<int>(std::lround(engine().masterVolume * MIX_MAX_VOLUME)));
  return true;
}

void MixerOutput::close() {
  Impl& I = *impl_;
  if (!I.open) return;
  // Playback stops first, then views and chunks are freed, and only then the sample buffers they
  // point into.
  Mix_HaltChannel(-1);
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
  Mix_Volume(ch, static_cast<int>(std::lround(c.volume * MIX_MAX_VOLUME)));
  // Resuming goes on from where the pause left off, ignoring `from`, and does not report the
  // spoken words again.
  if (Mix_Paused(ch) && Mix_Playing(ch) && I.pausedClip[ch] == c.clip) {
    Mix_Resume(ch);
    return;
  }
  I.dropView(ch);
  I.pausedClip[ch] = nullptr;
  // Bytes, at four per stereo frame: 0.5 s is 22050 frames, or 88200. Multiplying after the cast
  // keeps the offset on a frame boundary.
  auto frame = static_cast<Uint32>(std::max(0.0, from) * kRate) * 4;
  // Looping clips start from the beginning, since a view would repeat only its own tail.
  if (frame > 0 && frame < chunk->alen && !c.loop) {
    I.views[ch] = Mix_QuickLoad_RAW(chunk->abuf + frame, chunk->alen - frame);
    chunk = I.views[ch];
  }
  Mix_PlayChannel(ch, chunk, c.loop ? -1 : 0);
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
  // Looks the channel up without assigning one, so stopping a sound that never started uses
  // nothing up.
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

void MixerOutput::oneShot(AudioChannel& c, const SoundClip& clip) {
  Impl& I = *impl_;
  if (!I.open) return;
  Mix_Chunk* chunk = I.chunk(&clip);
  if (!chunk) return;
  // The mixer picks a free unreserved channel; with none free the sound is dropped. The volume can
  // only be set afterwards, once the channel is known.
  int ch = Mix_PlayChannel(-1, chunk, 0);
  if (ch >= 0) Mix_Volume(ch, static_cast<int>(std::lround(c.volume * MIX_MAX_VOLUME)));
  if (onVoice)
    if (auto words = synth::spokenText(clip.synth); !words.empty()) onVoice(std::string(words), clip.length);
}

void MixerOutput::master(float v) {
  if (impl_->open) Mix_MasterVolume(static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

// Gives the channel back even when the device is closed, so the pool and the map stay in step.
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
