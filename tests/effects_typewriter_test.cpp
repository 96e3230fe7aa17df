/*
 * Checks how AutoTypeText types out a label, by stepping game time and comparing the text shown,
 * the clicks found in the trace and the sequences still running. Typing begins inside makeLabel,
 * as the object goes live, so anything the first character depends on must be set before that
 * call. Later characters follow one per 0.2 s of game time.
 */
#include <algorithm>

#include "effects/AutoTypeText.h"
#include "flow/keys.h"
#include "tests/effects_testing.h"

namespace {
using namespace bw;

class EffectsTypewriterTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    click = engine().assets.get<SoundClip>("sound", "click");
    // A fatal failure here makes the test framework skip the test body, so no test runs with a
    // null clip.
    ASSERT_NE(click, nullptr);
  }
  // A label that starts typing as soon as it goes live.
  AutoTypeText& makeLabel(const std::string& text, bool withSound = true) {
    // The object stays inactive until live(), so text and clip are in place when the typer is
    // first enabled.
    Staged s("Hint");
    label = &s.add<UiText>();
    label->text = text;
    s.add<AudioChannel>();
    typer = &s.add<AutoTypeText>();
    if (withSound) typer->sound = click;
    s.live();
    return *typer;
  }
  long clicks() const {
    // The whole trace line must match, object and clip names included, so other sounds are not
    // counted.
    return std::count(trace.begin(), trace.end(), std::string("audio once Hint click"));
  }
  // Steps game time in 0.1 s frames.
  void tenths(int n) {
    // Two of these steps make one typing pause, so tenths(2) brings one more character.
    for (int i = 0; i < n; ++i) engine().step(0.1);
  }
  const SoundClip* click = nullptr;
  // Both point at the label built last; each makeLabel call replaces them.
  UiText* label = nullptr;
  AutoTypeText* typer = nullptr;
};

TEST_F(EffectsTypewriterTest, TypesOneCharacterPerPauseWithAClickEach) {
  // A shows at frame 0, B at frame 12 and C at frame 24. Checking at 11 and again at 12 catches a
  // pause that is a frame short or long.
  makeLabel("ABC");
  EXPECT_EQ(typer->word, "ABC");
  EXPECT_EQ(label->text, "A") << "the first character shows at once";
  EXPECT_EQ(clicks(), 1);
  // 0.2 s is exactly 12 frames at 60 a second.
  frames(11);
  EXPECT_EQ(label->text, "A");
  frames(1);
  EXPECT_EQ(label->text, "AB");
  frames(11);
  EXPECT_EQ(label->text, "AB");
  frames(1);
  EXPECT_EQ(label->text, "ABC");
  EXPECT_EQ(clicks(), 3);
  frames(60);
  EXPECT_EQ(label->text, "ABC");
  EXPECT_EQ(clicks(), 3);
  EXPECT_EQ(engine().sequences.runningFor(typer), 0u);
}

TEST_F(EffectsTypewriterTest, EmptyLabelTypesNothingAndPlaysNoClick) {
  makeLabel("");
  frames(30);
  EXPECT_EQ(label->text, "");
  EXPECT_EQ(clicks(), 0);
  EXPECT_EQ(engine().sequences.runningFor(typer), 0u);
}

TEST_F(EffectsTypewriterTest, TimeScaleZeroHoldsTypingBetweenCharacters) {
  makeLabel("ABC");
  engine().clock.setTimeScale(0);
  // Two seconds of steps would cover ten pauses, but at scale zero none of it counts as game time.
  tenths(20);
  EXPECT_EQ(label->text, "A");
  engine().clock.setTimeScale(1);
  tenths(2);
  EXPECT_EQ(label->text, "AB");
}

TEST_F(EffectsTypewriterTest, ReEnableAfterDisableTypesOnlyWhatIsInTheLabelThen) {
  makeLabel("ABC");
  tenths(2);
  ASSERT_EQ(label->text, "AB");
  typer->setEnabled(false);
  EXPECT_EQ(label->text, "");
  tenths(5);
  EXPECT_EQ(label->text, "") << "the old run does not go on typing into the emptied label";
  typer->setEnabled(true);
  // The word is read from the label at each enable, and disabling had emptied the label, so
  // nothing is left to type.
  EXPECT_EQ(typer->word, "");
  tenths(5);
  EXPECT_EQ(label->text, "");
  // Text put in between is what the next enable types.
  typer->setEnabled(false);
  label->text = "Go";
  typer->setEnabled(true);
  EXPECT_EQ(label->text, "G");
  tenths(2);
  EXPECT_EQ(label->text, "Go");
}

TEST_F(EffectsTypewriterTest, HidingTheObjectEmptiesTheLabel) {
  makeLabel("ABC");
  typer->object().setActive(false);
  EXPECT_EQ(label->text, "");
  tenths(5);
  EXPECT_EQ(label->text, "");
}

TEST_F(EffectsTypewriterTest, TextChangedWhileTypingGetsTheRestAppended) {
  makeLabel("ABC");
  // Each step appends to whatever the label holds at that moment: the typed A is lost, and B and C
  // still follow.
  label->text = "xy";
  tenths(2);
  EXPECT_EQ(label->text, "xyB");
  tenths(2);
  EXPECT_EQ(label->text, "xyBC");
}

TEST_F(EffectsTypewriterTest, MusicKeyAndClipDecideTheClicks) {
  struct Case {
    const char* name;
    bool store;
    int music;
    bool sound;
    long clicks;
  };
  // Clicks sound when the key is missing or 0; both nonzero values silence them. The text is typed
  // in full either way.
  const Case cases[] = {
      {"key missing", false, 0, true, 3},
      {"key 0", true, 0, true, 3},
      {"key 1", true, 1, true, 0},
      {"key -1", true, -1, true, 0},
      {"no clip", true, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine().resetProcessState();
    engine().store.openInMemory();
    trace.clear();
    // Must be stored before makeLabel, because the first click sounds while the label goes live.
    if (c.store) engine().store.setInt(keys::Music, c.music);
    makeLabel("ABC", c.sound);
    tenths(10);
    EXPECT_EQ(label->text, "ABC");
    EXPECT_EQ(clicks(), c.clicks);
  }
}

TEST_F(EffectsTypewriterTest, CharactersOutsideTheBasicPlaneTakeTwoStepsButShowWhole) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> steps;  // the label after each step
  };
  const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600
  const std::string euro = "\xE2\x82\xAC";      // U+20AC, one code unit
  // The first entry is the label before any time passes. A pair counts as two steps: its first
  // half leaves the text unchanged but still clicks, so "a", pair, "b" takes four steps.
  const Case cases[] = {
      {"pair in the middle", "a" + grin + "b", {"a", "a", "a" + grin, "a" + grin + "b"}},
      {"pair first", grin + "!", {"", grin, grin + "!"}},
      {"basic plane", "\xC3\xA9" + euro, {"\xC3\xA9", "\xC3\xA9" + euro}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine().resetProcessState();
    engine().store.openInMemory();
    trace.clear();
    makeLabel(c.text);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(label->text, c.steps[i]) << "step " << i;
      // Repairing the text must change nothing, which shows that no half character ever reaches
      // the label.
      EXPECT_EQ(sanitizeUtf8(label->text), label->text) << "step " << i;
      tenths(2);
    }
    EXPECT_EQ(label->text, c.text);
    EXPECT_EQ(clicks(), static_cast<long>(c.steps.size())) << "one click per code unit";
  }
}

TEST_F(EffectsTypewriterTest, BrokenTextIsLoggedAndTypedRepaired) {
  // The literal is split because B is a hex digit and would otherwise be read as part of the \xFF
  // escape.
  makeLabel("A\xFF" "B");
  tenths(10);
  EXPECT_EQ(label->text, sanitizeUtf8("A\xFF" "B"));
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                          [](const std::string& t) { return t.find("not valid UTF-8") != std::string::npos; }));
}

}  // namespace
