// Every AudioChannel on its own mixer channel of the dummy sound device:
// play, pause that keeps the position, resume, stop, volume, one-shots and
// the master volume, as the mixer itself reports them.
#include <SDL.h>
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

TEST(Limiter, SoundKindsFromTheirRecipes) {
  using bw::sdl::SoundKind;
  const std::pair<const char*, SoundKind> cases[] = {
      {"say:turn right", SoundKind::Voice}, {"song:menu", SoundKind::Music},  {"engine-idle", SoundKind::Engine},
      {"engine-rev", SoundKind::Engine},    {"engine-start", SoundKind::Effect}, {"door", SoundKind::Effect}};
  for (auto& [recipe, kind] : cases) EXPECT_EQ(bw::sdl::soundKind(recipe), kind) << recipe;
}

}  // namespace
