#include "tests/testing.h"

namespace {
using namespace bw;

class ServicesTest : public EngineTest {};

TEST_F(ServicesTest, OnlyWebLinksAreOpened) {
  struct Case { const char* url; bool opened; };
  const Case cases[] = {
      {"https://busway.example/privacy", true}, {"http://busway.example", true},
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"https://", false},
      {"https://x.example/a b", false}, {"https://-oProxyCommand=x", false}, {"ftp://busway.example", false},
      {"https://x.example/\n", false}, {"", false},
  };
  for (auto& c : cases) {
    trace.clear();
    EXPECT_EQ(engine().app.openLink(c.url), c.opened) << c.url;
    EXPECT_EQ(traced(std::string("link ") + c.url), c.opened) << c.url;
  }
}

TEST_F(ServicesTest, RandomNumbersRepeatForASeedAndStayInRange) {
  RandomSource a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    float x = a.value();
    EXPECT_EQ(x, b.value());
    differs |= x != c.value();
    EXPECT_GE(x, 0.0f);
    EXPECT_LE(x, 1.0f);
    int n = a.range(0, 360);
    b.range(0, 360);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 360);
    Vec3 p = a.insideUnitSphere();
    b.insideUnitSphere();
    EXPECT_LE(p.sqrMagnitude(), 1.0f);
    float f = a.range(-2.0f, 3.0f);
    b.range(-2.0f, 3.0f);
    EXPECT_GE(f, -2.0f);
    EXPECT_LE(f, 3.0f);
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(a.range(5, 5), 5);
}

TEST_F(ServicesTest, ClockScalesDeltaAndPassesSettingsUnchanged) {
  GameClock& c = engine().clock;
  c.setTargetFrameRate(0);
  EXPECT_EQ(c.targetFrameRate(), 0);
  c.setSleepTimeout(GameClock::kNeverSleep);
  EXPECT_EQ(c.sleepTimeout(), -1);
  frames(1);
  EXPECT_FLOAT_EQ(c.deltaTime(), 1.0f / 60);
  c.setTimeScale(0);
  frames(1);
  EXPECT_EQ(c.deltaTime(), 0.0f);
  EXPECT_FLOAT_EQ(c.unscaledDeltaTime(), 1.0f / 60);
}

TEST_F(ServicesTest, InvalidUtf8IsReplacedAndValidTextKept) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"Zoë", "Zoë"}, {"🚌 bus", "🚌 bus"}, {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone surrogate
      {"abc\xE2\x82", "abc\xEF\xBF\xBD\xEF\xBF\xBD"},       // cut short
      {"%s%n", "%s%n"},
  };
  for (auto& c : cases) EXPECT_EQ(sanitizeUtf8(c.in), c.out);
}

TEST_F(ServicesTest, SliderAndInputFieldEventsCarryTheNewValue) {
  SceneObject& o = engine().world.create("w");
  auto& s = o.addComponent<UiSlider>();
  auto& f = o.addComponent<UiInputField>();
  std::vector<float> values;
  std::vector<std::string> texts;
  s.addListener([&](float v) { values.push_back(v); });
  f.addListener([&](const std::string& t) { texts.push_back(t); });
  s.setValue(0.3f);
  s.setValue(0.3f);
  s.setValue(7);
  f.setText("Ana");
  f.setText("");
  EXPECT_EQ(values, (std::vector<float>{0.3f, 1.0f}));
  EXPECT_EQ(texts, (std::vector<std::string>{"Ana", ""}));
}

TEST_F(ServicesTest, ChannelsResumeWherePausedAndRewindWhenStopped) {
  SceneObject& o = engine().world.create("Song");
  auto& ch = o.addComponent<AudioChannel>();
  SoundClip clip;
  clip.name = "song";
  clip.length = 10;
  ch.clip = &clip;
  ch.play();
  frames(60);
  ch.pause();
  frames(60);
  EXPECT_FALSE(ch.isPlaying());
  EXPECT_NEAR(ch.position(), 1.0, 1e-6);
  ch.play();
  EXPECT_NEAR(ch.position(), 1.0, 1e-6) << "play resumes a paused channel";
  ch.stop();
  EXPECT_EQ(ch.position(), 0.0);
  ch.play();
  frames(11 * 60);
  EXPECT_FALSE(ch.isPlaying()) << "a clip that does not loop ends";
  EXPECT_TRUE(traced("audio pause Song"));
  EXPECT_TRUE(traced("audio stop Song"));
}

}  // namespace
