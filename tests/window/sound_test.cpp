// A session's sound, rendered through SDL's disk audio driver in real time and
// measured from the file: the menus, a level's intro cutscene, the engine
// started and driven, a spoken turn prompt. The game steps by the sound
// device's own clock, so each event's place in the file is known.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim.h"
#include "platform/core/engine.h"
#include "platform/mixer/sdl_audio.h"

namespace {

constexpr int kRate = 44100;

struct Event {
  long long frame;
  std::string what;
};

double power(const std::vector<float>& s, long long from, long long to) {
  from = std::max(0LL, from);
  to = std::min(static_cast<long long>(s.size() / 2), to);
  double sum = 0;
  for (long long i = from; i < to; ++i) {
    double l = s[static_cast<size_t>(2 * i)], r = s[static_cast<size_t>(2 * i + 1)];
    sum += (l * l + r * r) * 0.5;
  }
  return to > from ? sum / static_cast<double>(to - from) : 0;
}

double db(double p) { return 10 * std::log10(std::max(p, 1e-12)); }

class SoundSession : public ::testing::Test {
 protected:
  void SetUp() override {
    file = std::string(BUSWAY_SOUND_DIR) + "/session.f32";
    std::remove(file.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    sim::registerAllClasses();
    sim::Options o;
    o.memoryStore = true;
    o.extra["ad-auto-close"] = "1";
    std::string error;
    ASSERT_TRUE(sim::setUpEngine(o, error)) << error;
    runner = std::make_unique<sim::Runner>(o, out);
    ASSERT_TRUE(mixer.open());
    ASSERT_EQ(mixer.driver(), "disk");
    bw::setAudioOutput(&mixer);
    bw::setTraceSink([this](std::string_view k, std::string_view d) {
      std::string line = std::string(k) + " " + std::string(d);
      events.push_back({mixer.levels().frames, line});
      runner->emit(k, d);
    });
  }
  void TearDown() override {
    bw::setTraceSink(nullptr);
    runner.reset();
    bw::engine().shutdown();
    bw::setAudioOutput(nullptr);
    mixer.close();
    unsetenv("SDL_DISKAUDIOFILE");
  }
  // Game time paced by the sound device: a frame is stepped once the device
  // has mixed its 1/60 s.
  void play(double seconds) {
    long n = std::lround(seconds * 60);
    for (long i = 0; i < n; ++i) {
      long long due = static_cast<long long>(std::llround((static_cast<double>(++stepped) / 60.0) * kRate)) + start;
      while (mixer.levels().frames < due) SDL_Delay(1);
      runner->frames(1);
    }
  }
  void line(const std::string& l) { ASSERT_TRUE(runner->line(l)) << l << "\n" << out.str(); }
  long long now() const { return mixer.levels().frames; }
  // Frame of the first event starting with `what` at or after `from`, or -1.
  long long when(const std::string& what, long long from = 0) const {
    for (const Event& e : events)
      if (e.frame >= from && e.what.rfind(what, 0) == 0) return e.frame;
    return -1;
  }

  std::string file;
  std::ostringstream out;
  std::unique_ptr<sim::Runner> runner;
  bw::sdl::MixerOutput mixer;
  std::vector<Event> events;
  long long start = 0;
  long stepped = 0;
};

TEST_F(SoundSession, NothingClipsTheCutsceneHasAmbienceAndPromptsStandOverTheEngine) {
  line("store text PlayerName Sound Tester");
  line("store int Level 0");
  start = now();
  line("launch");
  play(5.1);
  line("click /Canvas/Menu/Play");
  play(0.2);
  line("click /Canvas/ModePanel/CityCard/OffRoad");
  play(2);
  line("click /Canvas/LevelsPanel/Routes/Level0");
  play(1.5);
  line("expect scene gameplay");
  long long cutscene = now();
  play(7);
  long long cutsceneEnd = now();
  line("click /Canvas/StartEngine");
  play(1.5);
  line("drive 0.6 0 0");
  play(6);
  long long before = now();
  line("enter tag:TurnRight");
  long long prompt = when("audio play VoiceRight", before);
  play(2.5);
  ASSERT_EQ(runner->failures(), 0) << out.str();
  ASSERT_GE(prompt, 0) << out.str();
  bw::sdl::MixerOutput::Levels lv = mixer.levels();
  mixer.close();

  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  std::vector<float> s;
  in.seekg(0, std::ios::end);
  size_t bytes = static_cast<size_t>(in.tellg());
  s.assign(bytes / sizeof(float), 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size() * sizeof(float)));
  ASSERT_GT(s.size() / 2, static_cast<size_t>(20 * kRate));

  // The device writes silence until the mixer unpauses it, uncounted; the first
  // sound in the file is the first one played, which places every event.
  long long first = 0;
  while (first < static_cast<long long>(s.size() / 2) && s[static_cast<size_t>(2 * first)] == 0) ++first;
  long long firstPlay = when("audio play");
  ASSERT_GE(firstPlay, 0);
  long long shift = std::max(0LL, first - firstPlay);
  std::printf("sound: the file starts %.3f s before the mixer's count\n", static_cast<double>(shift) / kRate);
  for (Event& e : events) e.frame += shift;
  cutscene += shift;
  cutsceneEnd += shift;
  prompt += shift;

  // No sample reaches full scale, and the levels leave the limiter little to do.
  float peak = 0;
  long long atCeiling = 0;
  for (float v : s) {
    peak = std::max(peak, std::fabs(v));
    atCeiling += std::fabs(v) >= 0.999f;
  }
  std::printf("sound: %zu frames; peak %.3f (%.1f dBFS), before the limiter %.3f\n", s.size() / 2, peak,
              db(static_cast<double>(peak) * peak), lv.peakBeforeLimiter);
  EXPECT_EQ(atCeiling, 0);
  EXPECT_LT(peak, 0.9f);
  EXPECT_LT(lv.peakBeforeLimiter, 1.0f);

  // The cutscene is not silent.
  double ambience = db(power(s, cutscene + kRate / 2, cutsceneEnd - kRate / 2));
  std::printf("sound: cutscene %.1f dBFS\n", ambience);
  EXPECT_GT(ambience, -45);

  // The prompt over what played just before it (engine and radio, not ducked
  // there): the prompt's own power is what the window adds to that.
  long long len = static_cast<long long>(0.8 * kRate);
  for (const Event& e : events)
    if (e.frame > prompt - kRate && e.frame < prompt + len && e.what.rfind("audio play", 0) == 0 &&
        e.what.find("Voice") == std::string::npos && e.what.find("Song") == std::string::npos)
      ADD_FAILURE() << "another sound starts near the prompt: " << e.what;
  double back = power(s, prompt - kRate, prompt - kRate / 10);
  double during = power(s, prompt + kRate / 20, prompt + len);
  double over = db(during - back) - db(back);
  std::printf("sound: engine and radio %.1f dBFS, during the prompt %.1f dBFS, prompt %.1f dB over them\n", db(back),
              db(during), over);
  EXPECT_GT(db(back), -40) << "the engine is not heard";
  EXPECT_GE(over, 6.0);
  if (over < 6.0) {
    for (long long f = prompt - kRate; f < prompt + 2 * kRate; f += kRate / 10)
      std::printf("  %+.1f s: %.1f dBFS\n", static_cast<double>(f - prompt) / kRate, db(power(s, f, f + kRate / 10)));
    for (const Event& e : events)
      if (e.frame > prompt - 2 * kRate && e.frame < prompt + 2 * kRate) std::printf("  %lld %s\n", e.frame - prompt, e.what.c_str());
  }
}

}  // namespace
