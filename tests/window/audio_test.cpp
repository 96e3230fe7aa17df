// Every AudioChannel on its own mixer channel of the dummy sound device:
// play, pause that keeps the position, resume, stop, volume, one-shots and
// the master volume, as the mixer itself reports them.
#include <SDL.h>
#include <cmath>
#include <SDL_mixer.h>

#include "platform/mixer/sdl_audio.h"
#include "tests/testing.h"

namespace {

class MixerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    ASSERT_TRUE(mixer.open());
    bw::setAudioOutput(&mixer);
  }
  void TearDown() override {
    bw::setAudioOutput(nullptr);
    mixer.close();
    EngineTest::TearDown();
  }
  bw::AudioChannel& channel(const char* clip) {
    auto& o = bw::engine().world.create(clip);
    auto& c = o.addComponent<bw::AudioChannel>();
    c.clip = bw::engine().assets.get<bw::SoundClip>("sound", clip);
    EXPECT_NE(c.clip, nullptr) << clip;
    return c;
  }
  bw::sdl::MixerOutput mixer;
};

TEST_F(MixerTest, PlayPauseResumeStop) {
  auto& song = channel("radio_song_1");
  auto& idle = channel("engine_idle");
  EXPECT_EQ(Mix_Playing(-1), 0);
  song.play();
  idle.play();
  EXPECT_EQ(Mix_Playing(-1), 2);
  song.pause();
  EXPECT_EQ(Mix_Paused(-1), 1);
  EXPECT_EQ(Mix_Playing(-1), 2);  // a paused channel keeps its place
  song.play();
  EXPECT_EQ(Mix_Paused(-1), 0);
  song.stop();
  EXPECT_EQ(Mix_Playing(-1), 1);
  idle.stop();
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(MixerTest, VolumesReachTheMixer) {
  auto& song = channel("radio_song_2");
  song.setVolume(0.5f);
  song.play();
  int ch = -1;
  for (int i = 0; i < MIX_CHANNELS * 20 && ch < 0; ++i)
    if (Mix_Playing(i)) ch = i;
  ASSERT_GE(ch, 0);
  EXPECT_EQ(Mix_Volume(ch, -1), MIX_MAX_VOLUME / 2);
  song.setVolume(0.25f);
  EXPECT_EQ(Mix_Volume(ch, -1), MIX_MAX_VOLUME / 4);
  bw::MasterVolume::set(0);
  EXPECT_EQ(Mix_MasterVolume(-1), 0);
  bw::MasterVolume::set(1);
  EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);
}

TEST_F(MixerTest, OneShotsPlayOverTheChannelAndVoicesAreCaptioned) {
  std::string words;
  mixer.onVoice = [&](const std::string& w, float) { words = w; };
  auto& engineSound = channel("engine_idle");
  engineSound.play();
  engineSound.playOneShot(bw::engine().assets.get<bw::SoundClip>("sound", "voice_turn_left"));
  EXPECT_EQ(Mix_Playing(-1), 2);
  EXPECT_EQ(words, "turn left");
}

TEST_F(MixerTest, AChannelThatEndsFreesItsMixerChannel) {
  auto& click = channel("click");
  click.play();
  EXPECT_EQ(Mix_Playing(-1), 1);
  click.object().destroy();
  bw::engine().world.destroyPending();
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST(Limiter, HoldsItsCeilingWithoutTouchingQuietSoundAndRecovers) {
  bw::sdl::Limiter lim{0.89f};
  constexpr float rate = 44100;
  std::vector<float> quiet(2000, 0.3f), burst(2000), after(44100, 0.5f);
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = (i % 2 ? -1.0f : 1.0f) * 1.7f;
  EXPECT_FLOAT_EQ(lim.run(quiet.data(), 1000, 2, rate), 0.3f);
  EXPECT_FLOAT_EQ(quiet.back(), 0.3f);  // under the ceiling nothing changes
  EXPECT_FLOAT_EQ(lim.run(burst.data(), 1000, 2, rate), 1.7f);
  for (float v : burst) EXPECT_LE(std::fabs(v), 0.89f);
  lim.run(after.data(), 22050, 2, rate);
  EXPECT_LT(after.front(), 0.5f);              // just after the burst the gain is still down
  EXPECT_NEAR(after.back(), 0.5f, 0.01f);      // half a second on it has come back
}

// A loop of whole sine cycles, left and right a quarter cycle apart.
std::vector<float> sineLoop(size_t frames, int cycles) {
  std::vector<float> v(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    double ph = 2 * M_PI * cycles * static_cast<double>(i) / static_cast<double>(frames);
    v[2 * i] = static_cast<float>(std::sin(ph));
    v[2 * i + 1] = static_cast<float>(std::cos(ph));
  }
  return v;
}

TEST(LoopVoice, AtItsOwnRatePlaysTheLoopAsItIsAcrossTheSeam) {
  const std::vector<float> loop = sineLoop(1000, 4);
  bw::sdl::LoopVoice v;
  std::vector<float> out(2 * 2500);
  v.run(loop.data(), 1000, 1, out.data(), 900, 2, 44100);  // in two calls, as the mixer asks
  v.run(loop.data(), 1000, 1, out.data() + 2 * 900, 1600, 2, 44100);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], loop[i % loop.size()], 1e-6f) << i / 2;
}

TEST(LoopVoice, ARateChangedEveryFrameStaysACleanToneAtTheAskedFrequency) {
  // 100 Hz in a loop of a tenth of a second, swept up to 300 Hz and down to 50 Hz
  // in steps at the game's frame rate, through dozens of seams.
  constexpr float rate = 44100;
  const std::vector<float> loop = sineLoop(4410, 10);
  bw::sdl::LoopVoice v;
  std::vector<float> out;
  std::vector<float> block(2 * 735);
  for (int frame = 0; frame < 240; ++frame) {
    float target = frame < 120 ? 1 + 2 * frame / 119.0f : (frame < 150 ? 3 : 0.5f);
    v.run(loop.data(), 4410, target, block.data(), 735, 2, rate);
    out.insert(out.end(), block.begin(), block.end());
  }
  // A click or a jump of phase shows as a bend far sharper than a 300 Hz sine's.
  const double w = 2 * M_PI * 300 / rate;
  double bend = 0;
  for (size_t i = 2; i < out.size() / 2; ++i)
    for (size_t c = 0; c < 2; ++c)
      bend = std::max(bend, std::fabs(double{out[2 * i + c]} - 2 * out[2 * i - 2 + c] + out[2 * i - 4 + c]));
  EXPECT_LT(bend, 1.5 * w * w);
  // The pitch asked for is the pitch heard: zero crossings of the held 300 Hz
  // and, after the glide, of the held 50 Hz.
  auto hz = [&](size_t from, size_t to) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) crossings += (out[2 * i - 2] < 0) != (out[2 * i] < 0);
    return crossings / 2.0 / ((to - from) / rate);
  };
  EXPECT_NEAR(hz(130 * 735, 150 * 735), 300, 3);
  EXPECT_NEAR(hz(200 * 735, 240 * 735), 50, 1);
  // No zipper: through the sweep every cycle is shorter than the one before;
  // a rate that jumped once a frame would repeat a cycle's length until the next.
  std::vector<double> up;  // upward zero crossings, in frames
  for (size_t i = 10 * 735; i < 110 * 735; ++i)
    if (out[2 * i - 2] < 0 && out[2 * i] >= 0) up.push_back(static_cast<double>(i - 1) + out[2 * i - 2] / (out[2 * i - 2] - out[2 * i]));
  int flat = 0;
  for (size_t k = 2; k < up.size(); ++k) flat += (up[k] - up[k - 1]) > (up[k - 1] - up[k - 2]) * 0.9995;
  EXPECT_LT(flat, static_cast<int>(up.size()) / 20) << "of " << up.size() << " cycles";
}

TEST(Limiter, SoundKindsFromTheirRecipes) {
  using bw::sdl::SoundKind;
  const std::pair<const char*, SoundKind> cases[] = {
      {"say:turn right", SoundKind::Voice}, {"song:menu", SoundKind::Music},  {"engine-idle", SoundKind::Engine},
      {"engine-rev", SoundKind::Engine},    {"engine-start", SoundKind::Effect}, {"door", SoundKind::Effect}};
  for (auto& [recipe, kind] : cases) EXPECT_EQ(bw::sdl::soundKind(recipe), kind) << recipe;
}

}  // namespace
