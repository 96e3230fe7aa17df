/*
 * Draws the settings controls and applies their changes in the same pass, with no separate input
 * step. draw() shows one of two pages, the general rows or the key bindings, as page_ says. A
 * change goes through a setter and is then recorded as a "store" line. Two things last between
 * frames: the slider being dragged with its provisional value, and the action waiting for a key,
 * which keyPressed() completes.
 */
#include "platform/widgets/window_settings.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/services/player_settings.h"
#include "platform/services/quality_auto.h"

namespace bw::ui {

namespace {

ImU32 col(Color c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

constexpr Color kOn{0.2f, 0.7f, 0.3f, 1}, kOff{0.3f, 0.34f, 0.42f, 1}, kPlain{0.16f, 0.47f, 0.85f, 1};
constexpr const char* kQualityNames[] = {"Auto", "Very low", "Low", "Medium", "High", "Ultra"};

// Builds lines of the form "store int KEY VALUE" or "store text KEY VALUE". Callers apply the
// setting first and record it afterwards.
void storeLine(Widgets& w, const char* kind, const char* key, const std::string& value) {
  w.record(std::string("store ") + kind + " " + key + " " + value);
}

}  // namespace

// A labelled slider of whole percent; true when let go with a new value.
bool SettingsRows::slider(ImDrawList* dl, const Rect& r, float s, Widgets& w, const char* label, int& value, int lo, int hi,
                          int id) {
  float x = 0;
  Rect track{r.x + 24 * s, r.y + 48 * s, r.w - 48 * s, 14 * s};
  // Taller and wider than the visible track, so a finger need not hit the thin bar. The position
  // is clamped to the track below.
  Rect hit{r.x, r.y + 34 * s, r.w, 44 * s};
  w.offer(label, hit);
  // This goes by where the press began, so a drag continues after the pointer leaves the row.
  bool held = w.heldIn(hit, x);
  if (held) {
    if (dragged_ != id) dragged_ = id;
    float t = std::clamp((x - track.x) / track.w, 0.0f, 1.0f);
    // With lo 50 and hi 150, a pointer a quarter along the track gives 50 + 25 = 75.
    dragValue_ = lo + static_cast<int>(std::lround(t * static_cast<float>(hi - lo)));
  }
  // During a drag the provisional number is shown while `value` stays as it was, so the setting is
  // changed once, on release, and not on every frame.
  int shown = dragged_ == id ? dragValue_ : value;
  char text[64];
  std::snprintf(text, sizeof text, "%s: %d%%", label, shown);
  drawText(dl, w.regular(), 26 * s, {r.x, r.y, r.w, 34 * s}, {1, 1, 1, 0.92f}, text, -1, false);
  float t = static_cast<float>(shown - lo) / static_cast<float>(hi - lo);
  fillRounded(dl, track.x, track.y, track.x + track.w, track.y + track.h, col({1, 1, 1, 0.25f}), 7 * s);
  fillRounded(dl, track.x, track.y, track.x + track.w * t, track.y + track.h, col(kOn), 7 * s);
  fillCircle(dl, track.x + track.w * t, track.cy(), 18 * s, col({1, 1, 1, 1}), 20);
  // Past this line the slider was dragged earlier and is no longer held, which is the moment of
  // release. Each slider needs its own id, or one would finish another's drag.
  if (held || dragged_ != id) return false;
  dragged_ = -1;
  if (dragValue_ == value) return false;
  value = dragValue_;
  return true;
}

void SettingsRows::mainPage(ImDrawList* dl, const Rect& r, float s, Widgets& w) {
  const PlayerSettings& p = playerSettings();
  int sens = p.sensitivity, dead = p.deadZone;
  if (slider(dl, {r.x, r.y, r.w, 80 * s}, s, w, "Steering sensitivity", sens, kSensitivityMin, kSensitivityMax, 0)) {
    setSensitivity(sens);
    storeLine(w, "int", kSensitivityKey, std::to_string(sens));
  }
  if (slider(dl, {r.x, r.y + 84 * s, r.w, 80 * s}, s, w, "Tilt and stick dead zone", dead, 0, kDeadZoneMax, 1)) {
    setDeadZone(dead);
    storeLine(w, "int", kDeadZoneKey, std::to_string(dead));
  }
  drawText(dl, w.regular(), 26 * s, {r.x, r.y + 170 * s, r.w, 34 * s}, {1, 1, 1, 0.92f}, "Graphics", -1, false);
  int choice = storedQualityChoice();
  float bw = (r.w - 2 * 10 * s) / 3;
  for (int i = 0; i < 6; ++i) {
    Rect b{r.x + static_cast<float>(i % 3) * (bw + 10 * s), r.y + (206 + static_cast<float>(i / 3) * 52) * s, bw, 44 * s};
    // The stored choice is one less than the button's index: "Auto" is -1 and "Ultra" is 4.
    // "High", at index 4, stores 3 and sits in the middle of the second row.
    bool on = choice == i - 1;
    w.offer(kQualityNames[i], b);
    drawButton(dl, b, on ? kOn : kOff, kQualityNames[i], false, false, 1, s);
    if (!on && w.tapped(b)) {
      storeQualityChoice(i - 1);
      storeLine(w, "int", kGraphicsQualityKey, std::to_string(i - 1));
    }
  }
  float hw = (r.w - 12 * s) / 2;
  Rect full{r.x, r.y + 322 * s, hw, 56 * s}, keys{r.x + hw + 12 * s, r.y + 322 * s, hw, 56 * s};
  w.offer("Full screen", full);
  w.offer("Keyboard", keys);
  drawButton(dl, full, p.fullScreen ? kOn : kOff, p.fullScreen ? "Full screen: on" : "Full screen: off", false, false, 1, s);
  drawButton(dl, keys, kPlain, "Keyboard", false, false, 1, s);
  if (w.tapped(full)) {
    setFullScreen(!p.fullScreen);
    // The field is read again after the setter, so the line carries the new state only as long as
    // p refers to the live settings.
    storeLine(w, "int", kFullScreenKey, p.fullScreen ? "1" : "0");
  }
  // draw() has already picked this frame's page, so the keys appear on the next one and this tap
  // cannot also hit a control there.
  if (w.tapped(keys)) page_ = 1;
}

void SettingsRows::keysPage(ImDrawList* dl, const Rect& r, float s, Widgets& w) {
  const KeyBindings& k = playerSettings().keys;
  drawText(dl, w.regular(), 24 * s, {r.x, r.y, r.w, 34 * s}, {1, 1, 1, 0.9f}, "Tap an action, then press its key", -1, false);
  for (int a = 0; a < kKeyActions; ++a) {
    float y = r.y + (42 + static_cast<float>(a) * 48) * s;
    drawText(dl, w.regular(), 26 * s, {r.x, y, r.w * 0.4f, 42 * s}, {1, 1, 1, 0.92f}, keyActionName(a), -1, false);
    Rect b{r.x + r.w * 0.42f, y, r.w * 0.58f, 42 * s};
    w.offer(keyActionName(a), b);
    bool waiting = waiting_ == a;
    drawButton(dl, b, waiting ? Color{0.85f, 0.6f, 0.1f, 1} : kOff, waiting ? std::string_view("Press a key") : k.label(a), false,
               false, 1, s);
    // A second tap on the waiting action cancels it, and a tap on another action moves the wait
    // there.
    if (w.tapped(b)) waiting_ = waiting ? -1 : a;
  }
  float hw = (r.w - 12 * s) / 2;
  // The action rows must end above 334. Six fit, as the sixth ends at 42 + 5 * 48 + 42 = 324, and
  // these buttons end at 384, the full kHeight.
  Rect defaults{r.x, r.y + 334 * s, hw, 50 * s}, back{r.x + hw + 12 * s, r.y + 334 * s, hw, 50 * s};
  w.offer("Default keys", defaults);
  w.offer("Back", back);
  drawButton(dl, defaults, kOff, "Default keys", false, false, 1, s);
  drawButton(dl, back, kPlain, "Back", false, false, 1, s);
  // When the bindings already equal the defaults, nothing is set or recorded.
  if (w.tapped(defaults) && !(k == KeyBindings::defaults())) {
    setKeyBindings(KeyBindings::defaults());
    storeLine(w, "text", kKeyBindingsKey, playerSettings().keys.text());
  }
  if (w.tapped(back)) {
    page_ = 0;
    // Without this, the next key pressed after leaving the page would still be bound.
    waiting_ = -1;
  }
}

void SettingsRows::draw(ImDrawList* dl, const Rect& r, float s, Widgets& w) {
  if (page_ == 0) mainPage(dl, r, s, w);
  else keysPage(dl, r, s, w);
}

void SettingsRows::keyPressed(std::string_view name, Widgets& w) {
  // The wait ends whatever the key is, so an empty name or Escape cancels it and leaves the
  // bindings unchanged.
  int a = std::exchange(waiting_, -1);
  if (a < 0 || name.empty() || name == "Escape") return;
  // The change is made on a copy and handed over whole through the setter, as the other settings
  // are.
  KeyBindings k = playerSettings().keys;
  k.bind(a, name);
  setKeyBindings(k);
  storeLine(w, "text", kKeyBindingsKey, k.text());
}

}  // namespace bw::ui
