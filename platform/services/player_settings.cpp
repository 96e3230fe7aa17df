/*
 * Keeps one process-wide set of player settings in step with the engine's key-value store, and
 * turns key bindings into a line of text and back. Loading fills the set field by field, with a
 * default for whatever is missing or refused. After that each setter changes the set, writes its
 * one key, then bumps the version and saves. Readers hold a const reference to the same set, so
 * they see changes at once.
 */
#include "platform/services/player_settings.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace bw {

namespace {

// Indexed by KeyAction, so the order has to follow that enum. The names are also part of the
// stored bindings text: rename one and text saved earlier no longer parses.
constexpr const char* kActionNames[kKeyActions] = {"Accelerate", "Brake", "Left", "Right", "Horn", "Camera"};

PlayerSettings& settings() {
  static PlayerSettings s;
  return s;
}

// A stored whole number in [lo, hi]; anything else logs the key and keeps `fallback`.
int storedPercent(const char* key, int lo, int hi, int fallback) {
  KeyValueStore& s = engine().store;
  if (!s.hasKey(key)) return fallback;
  int v = s.getInt(key);
  if (v >= lo && v <= hi) return v;
  logError(std::string("settings: ") + key + " " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." +
           std::to_string(hi) + "; using " + std::to_string(fallback));
  return fallback;
}

void changed() {
  ++settings().version;
  engine().store.save();
}

}  // namespace

const char* keyActionName(int action) { return action >= 0 && action < kKeyActions ? kActionNames[action] : "?"; }

KeyBindings KeyBindings::defaults() {
  KeyBindings k;
  k.keys[kAccelerate] = {"Up", "W", ""};
  k.keys[kBrake] = {"Down", "S", "Space"};
  k.keys[kSteerLeft] = {"Left", "A", ""};
  k.keys[kSteerRight] = {"Right", "D", ""};
  k.keys[kHornKey] = {"H", "", ""};
  k.keys[kCameraKey] = {"C", "", ""};
  return k;
}

// Empty slots are skipped, so an action without keys comes out as "Horn=", which parse() reads
// back as an empty list.
std::string KeyBindings::text() const {
  std::string out;
  for (int a = 0; a < kKeyActions; ++a) {
    if (a) out += ';';
    out += kActionNames[a];
    out += '=';
    bool first = true;
    for (const std::string& k : keys[a]) {
      if (k.empty()) continue;
      if (!first) out += ',';
      out += k;
      first = false;
    }
  }
  return out;
}

// Builds the result in a local copy and moves it to `out` only at the end, so a failure leaves
// `out` as it was; loadPlayerSettings() relies on this to keep the defaults.
bool KeyBindings::parse(std::string_view text, KeyBindings& out, std::string& why) {
  KeyBindings k;
  for (auto& a : k.keys) a = {};
  bool seen[kKeyActions] = {};
  while (!text.empty()) {
    // With no ';' left, find gives npos and min turns it into the remaining length. The cut below
    // is limited the same way, so a ';' at the very end is accepted.
    size_t end = std::min(text.find(';'), text.size());
    std::string_view item = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) return why = "\"" + std::string(item) + "\" has no '='", false;
    std::string_view name = item.substr(0, eq), list = item.substr(eq + 1);
    int a = static_cast<int>(std::find(kActionNames, kActionNames + kKeyActions, name) - kActionNames);
    if (a == kKeyActions) return why = "unknown action \"" + std::string(name) + "\"", false;
    if (seen[a]) return why = "action " + std::string(name) + " twice", false;
    seen[a] = true;
    int n = 0;
    while (!list.empty()) {
      size_t c = std::min(list.find(','), list.size());
      std::string_view key = list.substr(0, c);
      list.remove_prefix(std::min(c + 1, list.size()));
      if (key.empty()) return why = "an empty key name for " + std::string(name), false;
      if (n == kKeysPerAction) return why = "more than " + std::to_string(kKeysPerAction) + " keys for " + std::string(name), false;
      k.keys[a][n++] = std::string(key);
    }
  }
  for (int a = 0; a < kKeyActions; ++a)
    if (!seen[a]) return why = std::string("no entry for ") + kActionNames[a], false;
  out = std::move(k);
  return true;
}

// Replaces the action's whole list, so its other keys go as well. With the defaults, binding "W"
// to the horn leaves Accelerate with "Up" alone and the horn with "W" instead of "H".
void KeyBindings::bind(int action, std::string_view key) {
  if (action < 0 || action >= kKeyActions || key.empty()) return;
  for (auto& list : keys) {
    // Taken from wherever it was, the rest closing up.
    auto end = std::remove(list.begin(), list.end(), key);
    std::fill(end, list.end(), std::string());
  }
  keys[action] = {std::string(key), "", ""};
}

// "-" stands for a valid action with no keys; an action out of range gives an empty string.
std::string KeyBindings::label(int action) const {
  std::string out;
  if (action < 0 || action >= kKeyActions) return out;
  for (const std::string& k : keys[action]) {
    if (k.empty()) continue;
    if (!out.empty()) out += " / ";
    out += k;
  }
  return out.empty() ? "-" : out;
}

const PlayerSettings& playerSettings() { return settings(); }

void loadPlayerSettings() {
  PlayerSettings& p = settings();
  KeyValueStore& s = engine().store;
  p.sensitivity = storedPercent(kSensitivityKey, kSensitivityMin, kSensitivityMax, 100);
  p.deadZone = storedPercent(kDeadZoneKey, 0, kDeadZoneMax, 12);
  p.fullScreen = storedPercent(kFullScreenKey, 0, 1, 0) == 1;
  p.keys = KeyBindings::defaults();
  if (s.hasKey(kKeyBindingsKey)) {
    std::string why;
    if (!KeyBindings::parse(s.getString(kKeyBindingsKey), p.keys, why))
      logError(std::string("settings: ") + kKeyBindingsKey + ": " + why + "; using the default keys");
  }
  ++p.version;
}

// Clamps where loading would refuse: 500 passed here is stored as 300, while a stored 500 falls
// back to 100.
void setSensitivity(int percent) {
  settings().sensitivity = std::clamp(percent, kSensitivityMin, kSensitivityMax);
  engine().store.setInt(kSensitivityKey, settings().sensitivity);
  changed();
}

void setDeadZone(int percent) {
  settings().deadZone = std::clamp(percent, 0, kDeadZoneMax);
  engine().store.setInt(kDeadZoneKey, settings().deadZone);
  changed();
}

void setFullScreen(bool on) {
  settings().fullScreen = on;
  engine().store.setInt(kFullScreenKey, on ? 1 : 0);
  changed();
}

void setKeyBindings(const KeyBindings& k) {
  settings().keys = k;
  engine().store.setString(kKeyBindingsKey, k.text());
  changed();
}

}  // namespace bw
