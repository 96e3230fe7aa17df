// The player's own settings beside the game's: steering sensitivity and dead
// zone (whole percent), full screen, and the keyboard's bindings, each under a
// key of our own. Read once from the store, written through on each change.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace bw {

inline constexpr const char* kSensitivityKey = "SteeringSensitivity";
inline constexpr const char* kDeadZoneKey = "TiltDeadZone";
inline constexpr const char* kFullScreenKey = "FullScreen";
inline constexpr const char* kKeyBindingsKey = "KeyBindings";

enum KeyAction { kAccelerate, kBrake, kSteerLeft, kSteerRight, kHornKey, kCameraKey, kKeyActions };
inline constexpr int kKeysPerAction = 3;

// Key names as the window's input names them ("Up", "W", "Space"), up to
// three per action; an empty name is no key.
struct KeyBindings {
  std::array<std::array<std::string, kKeysPerAction>, kKeyActions> keys;

  static KeyBindings defaults();
  // "Accelerate=Up,W;Brake=Down,S,Space;..." (every action, in order).
  std::string text() const;
  // False with the reason for a text that is not such a list.
  static bool parse(std::string_view text, KeyBindings& out, std::string& why);
  // `key` alone on `action`, taken from any other action that had it.
  void bind(int action, std::string_view key);
  // The action's keys joined for a label ("Up / W").
  std::string label(int action) const;
  bool operator==(const KeyBindings&) const = default;
};
const char* keyActionName(int action);

struct PlayerSettings {
  int sensitivity = 100;  // 25..300
  int deadZone = 12;      // 0..60
  bool fullScreen = false;
  KeyBindings keys = KeyBindings::defaults();
  unsigned version = 0;  // changes with every change, for readers that keep derived values
};
inline constexpr int kSensitivityMin = 25, kSensitivityMax = 300, kDeadZoneMax = 60;

// The settings in force (as loaded, with the player's changes since).
const PlayerSettings& playerSettings();
// From the store: a missing key is the default; a value out of range or a
// bindings text that does not parse logs the key and falls back.
void loadPlayerSettings();
// Each stores its value (and saves) and bumps the version.
void setSensitivity(int percent);
void setDeadZone(int percent);
void setFullScreen(bool on);
void setKeyBindings(const KeyBindings& k);

}  // namespace bw
