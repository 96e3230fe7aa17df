/*
 * Drives the services around the engine: link opening, random numbers, the clock, UTF-8 repair, UI
 * change events and audio channels. Most tests act on engine(), step time with frames(), and then
 * read values back or search the trace. Links are tested in two stages: first which addresses
 * pass, then with an xdg-open script put first on PATH, which shows what the opener receives and
 * that no child process stays behind.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/testing.h"

namespace {
using namespace bw;

class ServicesTest : public EngineTest {};

TEST_F(ServicesTest, OnlyWebLinksAreOpened) {
  struct Case { const char* url; bool opened; };
  // Besides the http or https scheme, the address itself has to be usable: a missing host, a
  // space, a newline, or a host starting with a dash, which a program could take for an option,
  // are refused.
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

// Links opened for real, through stand-in openers on PATH.
class LinkOpenerTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("busway-opener-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const char* p = std::getenv("PATH");
    oldPath = p ? p : "";
    engine().app.setLinksOpenForReal(true);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
    ServicesTest::TearDown();
  }
  // An xdg-open in its own folder, first on PATH.
  void opener(const std::string& script) {
    std::filesystem::path bin = dir / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << script;
    // A new file has no execute bit. The temporary stream above has closed by now, so the script
    // is complete before it can be run.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  // True only when this process has no children at all. waitpid gives 0 for one still running and
  // its pid for one that has ended, so both count as left behind.
  bool noChildLeft() {
    int status;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
  }
  std::string errors() const {
    std::string all;
    for (auto& t : trace)
      if (t.rfind("error ", 0) == 0) all += t + "\n";
    return all;
  }
  std::filesystem::path dir;
  std::string oldPath;
};

TEST_F(LinkOpenerTest, TheOpenerGetsTheAddressAsItsOneArgumentAndLeavesNoChild) {
  const std::string fifo = (dir / "opened").string();
  // A shell opening a FIFO for writing waits until someone opens it for reading, so the opener is
  // still running when openLink returns; an openLink that waited for it would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  opener("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " + fifo + "\n");
  // A shell that expanded this address on the way would create a file named pwned.
  const std::string url = "https://busway.example/rate?a=1&b=$(touch${IFS}pwned);x=`id`|y";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(engine().app.openLink(url)) << errors();
    EXPECT_TRUE(noChildLeft()) << "link " << i << ": the opener is nobody's zombie of ours";
    // Blocks until the opener writes: it runs on its own, after openLink returned.
    std::ifstream in(fifo);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "1|" + url);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "bin" / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(LinkOpenerTest, EachRefusalSaysWhyAndStartsNothing) {
  struct Case {
    const char* what;
    std::string script;  // empty: no opener on PATH at all
    std::string url;
    std::string reason;
  };
  // The fixed part of the address is 23 bytes, so 8193 - 23 letters make 8193, one over the limit,
  // while 8192 - 23 further down lands on it exactly. A missing interpreter makes exec fail with
  // ENOENT although the script itself exists.
  const Case cases[] = {
      {"1 MB address", "#!/bin/sh\nexit 0\n", "https://busway.example/" + std::string(1 << 20, 'a'),
       "addresses longer than 8192 bytes are not opened"},
      {"one byte too long", "#!/bin/sh\nexit 0\n", "https://busway.example/" + std::string(8193 - 23, 'a'),
       "addresses longer than 8192 bytes are not opened"},
      {"no opener", "", "https://busway.example/", "no desktop opener"},
      {"opener that cannot run", "#!/nonexistent/interpreter\n", "https://busway.example/",
       "could not start (No such file or directory)"},
  };
  for (const Case& c : cases) {
    trace.clear();
    // This folder is not created, so the PATH search finds nothing.
    if (c.script.empty()) ::setenv("PATH", (dir / "empty").string().c_str(), 1);
    else opener(c.script);
    EXPECT_FALSE(engine().app.openLink(c.url)) << c.what;
    EXPECT_NE(errors().find(c.reason), std::string::npos) << c.what << ": " << errors().substr(0, 300);
    EXPECT_TRUE(noChildLeft()) << c.what;
  }
  // The longest address taken is opened.
  opener("#!/bin/sh\nexit 0\n");
  EXPECT_TRUE(engine().app.openLink("https://busway.example/" + std::string(8192 - 23, 'a'))) << errors();
  EXPECT_TRUE(noChildLeft());
}

TEST_F(ServicesTest, RandomNumbersRepeatForASeedAndStayInRange) {
  RandomSource a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    // Each draw from a is matched by one from b, to keep the two streams in step; c only has to
    // differ somewhere.
    float x = a.value();
    EXPECT_EQ(x, b.value());
    differs |= x != c.value();
    EXPECT_GE(x, 0.0f);
    EXPECT_LE(x, 1.0f);
    // The upper bound is excluded for integers but allowed for floats.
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
  // An empty integer range gives its lower bound.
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
  // A zero scale stops scaled time only; the unscaled delta still shows the 1/60 step.
  c.setTimeScale(0);
  frames(1);
  EXPECT_EQ(c.deltaTime(), 0.0f);
  EXPECT_FLOAT_EQ(c.unscaledDeltaTime(), 1.0f / 60);
}

TEST_F(ServicesTest, InvalidUtf8IsReplacedAndValidTextKept) {
  struct Case { std::string in, out; };
  // Each bad byte becomes one U+FFFD, so the three-byte surrogate gives three. The literal is
  // split after \xFF because the hex escape would otherwise take in the b.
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
  // The repeated 0.3 sends no event, and 7 is clamped to 1 before listeners hear it.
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
  // Sixty frames of 1/60 second play one second of the clip.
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
