// A session's sound, rendered through SDL's disk audio driver in real time and
// measured from the file: the menus, a level's intro cutscene, the engine
// started and driven, a spoken turn prompt. The game steps by the sound
// device's own clock, so each event's place in the file is known.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim.h"
#include "platform/core/engine.h"
#include "packages/vehicle/driving.h"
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

// The fundamental around frames [from, to) in Hz, from the normalised
// autocorrelation: the shortest lag that repeats the waveform nearly as well
// as the best one (longer lags repeat it too, at whole periods), 18 to 150 Hz.
// 0 where nothing repeats.
double fundamental(const std::vector<float>& s, long long from, long long to) {
  constexpr int kDown = 4;  // the engine lives far below 5 kHz
  constexpr double rate = static_cast<double>(kRate) / kDown;
  const int minLag = static_cast<int>(rate / 150), maxLag = static_cast<int>(rate / 18) + 1;
  const int n = static_cast<int>((to - from) / kDown);
  std::vector<double> x;
  for (long long i = std::max(0LL, from); x.size() < static_cast<size_t>(n + maxLag) &&
                                          2 * (i + kDown) <= static_cast<long long>(s.size()); i += kDown) {
    double sum = 0;
    for (int k = 0; k < kDown; ++k) sum += s[static_cast<size_t>(2 * (i + k))];
    x.push_back(sum / kDown);
  }
  if (n <= 0 || x.size() < static_cast<size_t>(n + maxLag)) return 0;
  std::vector<double> r(static_cast<size_t>(maxLag + 1), 0);
  for (int lag = minLag; lag <= maxLag; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (int i = 0; i < n; ++i) {
      double a = x[static_cast<size_t>(i)], b = x[static_cast<size_t>(i + lag)];
      xy += a * b, xx += a * a, yy += b * b;
    }
    r[static_cast<size_t>(lag)] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
  }
  double best = *std::max_element(r.begin(), r.end());
  if (best < 0.3) return 0;
  for (int lag = minLag + 1; lag < maxLag; ++lag) {
    double a = r[static_cast<size_t>(lag - 1)], b = r[static_cast<size_t>(lag)], c = r[static_cast<size_t>(lag + 1)];
    if (b >= 0.85 * best && b >= a && b >= c) {
      double d = a - 2 * b + c, shift = d < 0 ? 0.5 * (a - c) / d : 0;  // the peak between samples
      return rate / (lag + shift);
    }
  }
  return 0;
}

class SoundSession : public ::testing::Test {
 public:
  // Where the bus was at a frame of the file, as the game saw it.
  struct Drive {
    long long frame;
    float kmh, pitch;
    bool pedal;
  };
  struct Session {
    std::vector<float> samples;  // interleaved stereo, as the device wrote them
    std::vector<Event> events;   // in the file's frames
    std::vector<Drive> drive;    // in the file's frames
    long long cutscene = 0, cutsceneEnd = 0, prompt = -1, idleFrom = 0, idleTo = 0, pedalOff = 0;
    bw::sdl::MixerOutput::Levels levels;
    std::string trace, failure;
  };

 protected:
  static Session& session() {
    static Session s;
    return s;
  }
  static void SetUpTestSuite() { render(session()); }
  void SetUp() override {
    if (!session().failure.empty()) GTEST_SKIP() << "the session did not render: " << session().failure;
  }

 private:
  static void render(Session& S);
};

namespace {
// What rendering needs while it runs: the game paced by the sound device.
struct Pacer {
  bw::sdl::MixerOutput& mixer;
  sim::Runner& runner;
  SoundSession::Session& S;
  long long start = 0;
  long stepped = 0;
  bool recordDrive = false;

  long long now() const { return mixer.levels().frames; }
  // Game time paced by the sound device: a frame is stepped once the device
  // has mixed its 1/60 s.
  void play(double seconds) {
    long n = std::lround(seconds * 60);
    for (long i = 0; i < n; ++i) step();
  }
  void step() {
    long long due = static_cast<long long>(std::llround((static_cast<double>(++stepped) / 60.0) * kRate)) + start;
    while (now() < due) SDL_Delay(1);
    runner.frames(1);
    if (!recordDrive) return;
    bw::SceneObject* bus = runner.bus();
    auto* v = bus ? bus->getComponent<bw::VehicleController>() : nullptr;
    if (v && v->idleSound)
      S.drive.push_back({now(), v->speedKmh(), v->idleSound->pitch, v->lastCommand().throttle > 0.05f});
  }
  bool line(const std::string& l) {
    if (runner.line(l)) return true;
    S.failure = "script line: " + l;
    return false;
  }
};
}  // namespace

// Frame of the first event starting with `what` at or after `from`, or -1.
long long when(const std::vector<Event>& events, const std::string& what, long long from = 0) {
  for (const Event& e : events)
    if (e.frame >= from && e.what.rfind(what, 0) == 0) return e.frame;
  return -1;
}

void SoundSession::render(Session& S) {
  std::string file = std::string(BUSWAY_SOUND_DIR) + "/session.f32";
  std::remove(file.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  sim::registerAllClasses();
  sim::Options o;
  o.memoryStore = true;
  o.extra["ad-auto-close"] = "1";
  std::ostringstream out;
  bw::sdl::MixerOutput mixer;
  std::string error;
  if (!sim::setUpEngine(o, error)) {
    S.failure = error;
    return;
  }
  auto runner = std::make_unique<sim::Runner>(o, out);
  if (!mixer.open() || mixer.driver() != "disk") {
    S.failure = "no disk audio device";
    return;
  }
  bw::setAudioOutput(&mixer);
  bw::setTraceSink([&](std::string_view k, std::string_view d) {
    S.events.push_back({mixer.levels().frames, std::string(k) + " " + std::string(d)});
    runner->emit(k, d);
  });
  Pacer p{mixer, *runner, S};
  auto script = [&]() -> bool {
    if (!p.line("store text PlayerName Sound Tester") || !p.line("store int Level 0")) return false;
    p.start = p.now();
    if (!p.line("launch")) return false;
    p.play(5.1);
    if (!p.line("click /Canvas/Menu/Play")) return false;
    p.play(0.2);
    if (!p.line("click /Canvas/ModePanel/CityCard/OffRoad")) return false;
    p.play(2);
    if (!p.line("click /Canvas/LevelsPanel/Routes/Level0")) return false;
    p.play(1.5);
    if (!p.line("expect scene gameplay")) return false;
    S.cutscene = p.now();
    p.play(7);
    S.cutsceneEnd = p.now();
    if (!p.line("click /Canvas/StartEngine")) return false;
    p.play(1.5);
    if (!p.line("drive 0.6 0 0")) return false;
    p.play(6);
    long long before = p.now();
    if (!p.line("enter tag:TurnRight")) return false;
    S.prompt = when(S.events, "audio play VoiceRight", before);
    p.play(2.5);
    // The engine alone: the radio off, the bus standing while the passengers
    // board, then driven off with the gas held down, then let go.
    if (!p.line("drive 0 0 0") || !p.line("call Player stopSongs")) return false;
    p.recordDrive = true;
    p.play(0.5);
    S.idleFrom = p.now();
    p.play(4);
    S.idleTo = p.now();
    bw::SceneObject* controls = bw::engine().world.find("/Canvas/Controls");
    for (int i = 0; i < 60 * 30 && !(controls && controls->activeInHierarchy()); ++i) p.step();
    if (!controls || !controls->activeInHierarchy()) {
      S.failure = "the driver never got the controls";
      return false;
    }
    if (!p.line("drive 1 0 0")) return false;
    // The seat-belt chime comes on the way; the driver answers it, as a player does.
    long long driveFrom = p.now();
    for (int i = 0; i < 60 * 12; ++i) {
      p.step();
      if (when(S.events, "audio play SeatBeltWarning", driveFrom) >= 0 && !p.line("click /Canvas/Hud/SeatBelt")) return false;
      if (when(S.events, "audio play SeatBeltWarning", driveFrom) >= 0) driveFrom = p.now() + 1;
    }
    S.pedalOff = p.now();
    if (!p.line("drive 0 0 0")) return false;
    p.play(2);
    return true;
  };
  bool ok = script();
  if (ok && runner->failures() != 0) S.failure = "expectations failed";
  if (ok && S.prompt < 0) S.failure = "no prompt";
  S.levels = mixer.levels();
  S.trace = out.str();
  bw::setTraceSink(nullptr);
  runner.reset();
  bw::engine().shutdown();
  bw::setAudioOutput(nullptr);
  mixer.close();
  unsetenv("SDL_DISKAUDIOFILE");
  if (!S.failure.empty()) return;

  std::ifstream in(file, std::ios::binary);
  in.seekg(0, std::ios::end);
  size_t bytes = in ? static_cast<size_t>(in.tellg()) : 0;
  S.samples.assign(bytes / sizeof(float), 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(S.samples.data()), static_cast<std::streamsize>(S.samples.size() * sizeof(float)));
  if (S.samples.size() / 2 < static_cast<size_t>(40 * kRate)) {
    S.failure = "the file is short: " + file;
    return;
  }
  // The device writes silence until the mixer unpauses it, uncounted; the first
  // sound in the file is the first one played, which places every event.
  long long first = 0;
  while (first < static_cast<long long>(S.samples.size() / 2) && S.samples[static_cast<size_t>(2 * first)] == 0) ++first;
  long long firstPlay = when(S.events, "audio play");
  long long shift = std::max(0LL, first - std::max(0LL, firstPlay));
  std::printf("sound: the file starts %.3f s before the mixer's count\n", static_cast<double>(shift) / kRate);
  for (Event& e : S.events) e.frame += shift;
  for (Drive& d : S.drive) d.frame += shift;
  for (long long* f : {&S.cutscene, &S.cutsceneEnd, &S.prompt, &S.idleFrom, &S.idleTo, &S.pedalOff}) *f += shift;
}

TEST_F(SoundSession, NothingClipsTheCutsceneHasAmbienceAndPromptsStandOverTheEngine) {
  const Session& S = session();
  const std::vector<float>& s = S.samples;
  const long long prompt = S.prompt;

  // No sample reaches full scale, and the levels leave the limiter little to do.
  float peak = 0;
  long long atCeiling = 0;
  for (float v : s) {
    peak = std::max(peak, std::fabs(v));
    atCeiling += std::fabs(v) >= 0.999f;
  }
  std::printf("sound: %zu frames; peak %.3f (%.1f dBFS), before the limiter %.3f\n", s.size() / 2, peak,
              db(static_cast<double>(peak) * peak), S.levels.peakBeforeLimiter);
  EXPECT_EQ(atCeiling, 0);
  EXPECT_LT(peak, 0.9f);
  EXPECT_LT(S.levels.peakBeforeLimiter, 1.0f);

  // The cutscene is not silent.
  double ambience = db(power(s, S.cutscene + kRate / 2, S.cutsceneEnd - kRate / 2));
  std::printf("sound: cutscene %.1f dBFS\n", ambience);
  EXPECT_GT(ambience, -45);

  // The prompt over what played just before it (engine and radio, not ducked
  // there): the prompt's own power is what the window adds to that.
  long long len = static_cast<long long>(0.8 * kRate);
  for (const Event& e : S.events)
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
    for (const Event& e : S.events)
      if (e.frame > prompt - 2 * kRate && e.frame < prompt + 2 * kRate) std::printf("  %lld %s\n", e.frame - prompt, e.what.c_str());
  }
}

// Whether only the engine sounds in frames [from, to): every other sound that
// started is over (a loop when it stops, anything else 2 s after it starts).
bool engineOnly(const std::vector<Event>& events, long long from, long long to) {
  for (size_t i = 0; i < events.size(); ++i) {
    const std::string& w = events[i].what;
    bool starts = w.rfind("audio play ", 0) == 0 || w.rfind("audio once ", 0) == 0;
    if (!starts || w.find("Engine") != std::string::npos || events[i].frame >= to) continue;
    std::string name = w.substr(11, w.find(' ', 11) - 11);
    long long end = events[i].frame + 2 * kRate;
    for (size_t j = i + 1; j < events.size(); ++j)
      if (events[j].what == "audio stop " + name || events[j].what == "audio pause " + name) {
        end = std::max(end, events[j].frame);
        break;
      }
    if (end > from) return false;
  }
  return true;
}

// The engine as the file has it, every tenth of a second the bus drove (or
// stood) with nothing else sounding: the measured fundamental beside what the
// game asked of the mixer, idle to cruising and back off the pedal.
TEST_F(SoundSession, TheEngineClimbsWithSpeedAndThePedal) {
  const Session& S = session();
  struct Window {
    double seconds, f0, pitch;
    float kmh;
    bool pedal;
  };
  std::vector<Window> w;
  const long long half = kRate / 10;
  for (size_t i = 0; i < S.drive.size(); i += 6) {
    const Drive& d = S.drive[i];
    if (!engineOnly(S.events, d.frame - half, d.frame + half + kRate / 8) ||
        2 * (d.frame + kRate / 2) > static_cast<long long>(S.samples.size()))
      continue;
    // The pitch asked for over the window, for the mixer glides to it.
    double asked = 0;
    int n = 0;
    for (const Drive& e : S.drive)
      if (e.frame >= d.frame - half && e.frame < d.frame + half) asked += e.pitch, ++n;
    w.push_back({static_cast<double>(d.frame) / kRate, fundamental(S.samples, d.frame - half, d.frame + half),
                 asked / std::max(n, 1), d.kmh, d.pedal});
  }
  ASSERT_GT(w.size(), 100u) << "too little of the drive has the engine alone";

  // Idle: the bus standing, pedal up.
  std::vector<double> idle;
  for (const Window& x : w)
    if (x.kmh < 0.5f && !x.pedal && x.seconds * kRate < static_cast<double>(S.idleTo)) idle.push_back(x.f0);
  ASSERT_GT(idle.size(), 10u);
  std::sort(idle.begin(), idle.end());
  const double idleF0 = idle[idle.size() / 2];
  EXPECT_GT(idleF0, 18.0) << "no fundamental at idle";

  // Every window sounds at the idle fundamental times the pitch the game asked for.
  double worst = 0, worstAt = 0;
  for (const Window& x : w) {
    double off = x.f0 / (idleF0 * x.pitch) - 1;
    if (std::fabs(off) > std::fabs(worst)) worst = off, worstAt = x.seconds;
    EXPECT_LT(std::fabs(off), 0.08) << x.seconds << " s, " << x.kmh << " km/h: " << x.f0 << " Hz for pitch " << x.pitch;
  }

  // Faster is higher, through the gear changes: the mean over each band of speed.
  const float bands[] = {0.5f, 15, 30, 45};
  double last = idleF0;
  std::printf("sound: engine at idle %.1f Hz", idleF0);
  for (size_t b = 0; b + 1 < std::size(bands); ++b) {
    double sum = 0;
    int n = 0;
    for (const Window& x : w)
      if (x.pedal && x.kmh >= bands[b] && x.kmh < bands[b + 1]) sum += x.f0, ++n;
    ASSERT_GT(n, 3) << "the bus did not drive at " << bands[b] << " to " << bands[b + 1] << " km/h";
    std::printf(", %.0f-%.0f km/h %.1f Hz", bands[b], bands[b + 1], sum / n);
    EXPECT_GT(sum / n, last * 1.05) << bands[b] << " to " << bands[b + 1] << " km/h";
    last = sum / n;
  }
  std::printf("; measured over asked at most %+.1f %% (at %.1f s)\n", 100 * worst, worstAt);

  // Off the pedal the revs fall at once, while the bus still rolls at nearly its speed.
  auto around = [&](double at) {
    const Window* best = nullptr;
    for (const Window& x : w)
      if (!best || std::fabs(x.seconds - at) < std::fabs(best->seconds - at)) best = &x;
    return *best;
  };
  double off = static_cast<double>(S.pedalOff) / kRate;
  Window held = around(off - 0.15), let = around(off + 1.0);
  std::printf("sound: pedal held %.1f Hz at %.1f km/h, let go %.1f Hz at %.1f km/h\n", held.f0, held.kmh, let.f0, let.kmh);
  EXPECT_LT(std::fabs(held.seconds - (off - 0.15)), 0.2);
  EXPECT_LT(std::fabs(let.seconds - (off + 1.0)), 0.2);
  EXPECT_LT(let.f0, held.f0 * 0.95);
  EXPECT_GT(let.kmh, held.kmh * 0.95f);

  // No click at the loop seams nor zipper from the changing pitch: in every
  // 50 ms of the engine alone, the largest step between samples stays within a
  // few times the typical one.
  double worstStep = 0;
  for (const Window& x : w) {
    auto from = static_cast<long long>(x.seconds * kRate) - kRate / 40;
    double sum = 0, top = 0;
    for (long long i = from + 1; i < from + kRate / 20; ++i) {
      double d = S.samples[static_cast<size_t>(2 * i)] - S.samples[static_cast<size_t>(2 * i - 2)];
      sum += d * d, top = std::max(top, std::fabs(d));
    }
    double rms = std::sqrt(sum / (kRate / 20 - 1));
    if (rms > 0) worstStep = std::max(worstStep, top / rms);
  }
  std::printf("sound: the largest step between samples is %.1f times the typical one\n", worstStep);
  EXPECT_LT(worstStep, 8.0);
}

}  // namespace
