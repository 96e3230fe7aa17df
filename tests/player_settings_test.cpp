// The player's own settings: what the store holds comes back after a
// relaunch, bad stored values fall back with a line naming the key, and the
// key bindings keep one action per key.
#include "platform/services/player_settings.h"

#include "tests/testing.h"

namespace {

using bw::KeyBindings;

class PlayerSettingsTest : public EngineTest {};

TEST_F(PlayerSettingsTest, BindingsTextRoundTripsAndAKeyBelongsToOneActionOnly) {
  KeyBindings k = KeyBindings::defaults();
  EXPECT_EQ(k.text(), "Accelerate=Up,W;Brake=Down,S,Space;Left=Left,A;Right=Right,D;Horn=H;Camera=C");
  // W moves from Accelerate to the horn; Accelerate keeps Up.
  k.bind(bw::kHornKey, "W");
  EXPECT_EQ(k.label(bw::kAccelerate), "Up");
  EXPECT_EQ(k.label(bw::kHornKey), "W");
  k.bind(bw::kAccelerate, "Space");
  EXPECT_EQ(k.label(bw::kBrake), "Down / S");
  EXPECT_EQ(k.label(bw::kAccelerate), "Space");
  KeyBindings back;
  std::string why;
  ASSERT_TRUE(KeyBindings::parse(k.text(), back, why)) << why;
  EXPECT_EQ(back, k);
  // An action left with no key reads back as none.
  k.bind(bw::kCameraKey, "H");
  ASSERT_TRUE(KeyBindings::parse(k.text(), back, why)) << why;
  EXPECT_EQ(back.label(bw::kHornKey), "W");
  EXPECT_EQ(back.label(bw::kCameraKey), "H");
  k.bind(bw::kHornKey, "H");
  ASSERT_TRUE(KeyBindings::parse(k.text(), back, why)) << why;
  EXPECT_EQ(back.label(bw::kCameraKey), "-");
}

TEST_F(PlayerSettingsTest, MalformedBindingsAreRefusedWithTheirReason) {
  const std::string all = "Accelerate=Up;Brake=Down;Left=Left;Right=Right;Horn=H;Camera=C";
  struct Case {
    std::string text, why;
  } cases[] = {
      {"", "no entry for Accelerate"},
      {"Accelerate=Up", "no entry for Brake"},
      {"Fly=Up;" + all, "unknown action \"Fly\""},
      {all + ";Horn=J", "action Horn twice"},
      {"Accelerate;" + all, "\"Accelerate\" has no '='"},
      {"Accelerate=Up,,W;Brake=Down;Left=Left;Right=Right;Horn=H;Camera=C", "an empty key name for Accelerate"},
      {"Accelerate=Up,W,X,Y;Brake=Down;Left=Left;Right=Right;Horn=H;Camera=C", "more than 3 keys for Accelerate"},
  };
  for (const Case& c : cases) {
    KeyBindings out = KeyBindings::defaults();
    out.bind(bw::kHornKey, "J");
    const KeyBindings before = out;
    std::string why;
    EXPECT_FALSE(KeyBindings::parse(c.text, out, why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
    EXPECT_EQ(out, before) << "a refused text leaves the bindings as they were";
  }
}

TEST_F(PlayerSettingsTest, StoredSettingsComeBackAndBadOnesFallBackNamingTheKey) {
  bw::KeyValueStore& s = bw::engine().store;
  // Nothing stored: the defaults.
  bw::loadPlayerSettings();
  EXPECT_EQ(bw::playerSettings().sensitivity, 100);
  EXPECT_EQ(bw::playerSettings().deadZone, 12);
  EXPECT_FALSE(bw::playerSettings().fullScreen);
  EXPECT_EQ(bw::playerSettings().keys, KeyBindings::defaults());

  // The setters store (and save) what a relaunch reads.
  unsigned v = bw::playerSettings().version;
  bw::setSensitivity(180);
  bw::setDeadZone(30);
  bw::setFullScreen(true);
  KeyBindings k = KeyBindings::defaults();
  k.bind(bw::kHornKey, "Return");
  bw::setKeyBindings(k);
  EXPECT_EQ(bw::playerSettings().version, v + 4);
  EXPECT_EQ(s.pendingWrites(), 0u);
  EXPECT_EQ(s.getInt(bw::kSensitivityKey), 180);
  bw::loadPlayerSettings();
  EXPECT_EQ(bw::playerSettings().sensitivity, 180);
  EXPECT_EQ(bw::playerSettings().deadZone, 30);
  EXPECT_TRUE(bw::playerSettings().fullScreen);
  EXPECT_EQ(bw::playerSettings().keys.label(bw::kHornKey), "Return");
  // Out of range from the setters: clamped.
  bw::setSensitivity(1000);
  EXPECT_EQ(bw::playerSettings().sensitivity, bw::kSensitivityMax);

  // Stored by something else out of range, or unreadable: the default, and a line.
  s.setInt(bw::kSensitivityKey, 5);
  s.setInt(bw::kDeadZoneKey, 99);
  s.setInt(bw::kFullScreenKey, 2);
  s.setString(bw::kKeyBindingsKey, "Accelerate=Up");
  trace.clear();
  bw::loadPlayerSettings();
  EXPECT_EQ(bw::playerSettings().sensitivity, 100);
  EXPECT_EQ(bw::playerSettings().deadZone, 12);
  EXPECT_FALSE(bw::playerSettings().fullScreen);
  EXPECT_EQ(bw::playerSettings().keys, KeyBindings::defaults());
  std::string lines;
  for (const std::string& t : trace) lines += t + "\n";
  for (const char* key : {bw::kSensitivityKey, bw::kDeadZoneKey, bw::kFullScreenKey, bw::kKeyBindingsKey})
    EXPECT_NE(lines.find(key), std::string::npos) << key << " in\n" << lines;
}

}  // namespace
