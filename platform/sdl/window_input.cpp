/*
 * Turns keyboard, controller, mouse and finger input into one throttle, steer and brake triple for
 * the bus, and draws the on-screen controls. SDL events arrive through handleEvent(), which tracks
 * held keys and open controllers and marks presses that land on last frame's controls; frame()
 * then decides which controls are usable, reads every source, and writes drivingInput() only when
 * the result changes. Horn, camera and settings are separate actions that act once per press. The
 * key table is rebuilt when the player settings' version moves on. The bus must be set before
 * frame() for any control to show.
 */
#include "platform/sdl/window_input.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "packages/sdk/adsdk.h"
#include "packages/vehicle/driving.h"
#include "platform/core/engine.h"
#include "platform/services/quality_auto.h"
#include "platform/services/player_settings.h"
#include "platform/widgets/window_hud.h"
#include "platform/widgets/window_settings.h"

namespace bw::input {

namespace {

ImU32 col(Color c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

// Indexes the rectangle, enabled and name arrays in frame() as well as offered_, so a new entry
// needs a place in each of them and a matching kControls. The names listed near the end of frame()
// follow this order.
enum Control { kGas, kBrake, kLeft, kRight, kWheel, kGear, kHorn, kCamera, kCount };

// One list kept for the life of the program: frame() clears it before each use, and clearing a
// vector keeps its capacity, so a refill in place need not allocate.
std::vector<ScreenAd>& adScratch() {
  static std::vector<ScreenAd> v = [] { std::vector<ScreenAd> r; r.reserve(16); return r; }();
  return v;
}

// SDL sticks run from -32768 to 32767, so full left comes out a hair beyond -1; deadZone() caps
// that. Triggers run from 0 to 32767 and give 0 to 1.
float axis(_SDL_GameController* p, SDL_GameControllerAxis a) {
  return static_cast<float>(SDL_GameControllerGetAxis(p, a)) / 32767.0f;
}

}  // namespace

float deadZone(float v, float zone) {
  zone = std::clamp(zone, 0.0f, 0.95f);
  float a = std::fabs(v);
  if (a <= zone) return 0;
  return std::copysign(std::min(1.0f, (a - zone) / (1 - zone)), v);
}

DrivingControls::DrivingControls() = default;
// Controllers have to be closed while SDL is still running, so this object must go before SDL is
// shut down.
DrivingControls::~DrivingControls() {
  for (auto*& p : pads_)
    if (p) SDL_GameControllerClose(p), p = nullptr;
}

void DrivingControls::loadSettings() {
  loadPlayerSettings();
  resolveKeys();
}

// Translates the bound key names to scancodes once, so that actionHeld() needs no string lookups.
// An empty name is an unused slot; a name SDL doesn't know is logged and also ends up as
// SDL_SCANCODE_UNKNOWN, which is 0 and never counts as held.
void DrivingControls::resolveKeys() {
  const PlayerSettings& p = playerSettings();
  keysVersion_ = p.version;
  for (int a = 0; a < kKeyActions; ++a)
    for (int k = 0; k < kKeysPerAction; ++k) {
      const std::string& name = p.keys.keys[static_cast<size_t>(a)][static_cast<size_t>(k)];
      SDL_Scancode sc = name.empty() ? SDL_SCANCODE_UNKNOWN : SDL_GetScancodeFromName(name.c_str());
      if (!name.empty() && sc == SDL_SCANCODE_UNKNOWN) logError("settings: " + std::string(kKeyBindingsKey) + ": no key named \"" + name + "\"");
      actionKeys_[static_cast<size_t>(a)][static_cast<size_t>(k)] = sc;
    }
}

// Any one of the action's keys is enough. Scancode 0 is an empty slot, and the size check keeps a
// scancode past the end of keys_ from being read.
bool DrivingControls::actionHeld(int action) const {
  for (int sc : actionKeys_[static_cast<size_t>(action)])
    if (sc > 0 && static_cast<size_t>(sc) < keys_.size() && keys_[static_cast<size_t>(sc)]) return true;
  return false;
}

void DrivingControls::handleEvent(const SDL_Event& e) {
  // From events, not SDL's key state: a script's keys come through the queue as a player's do.
  if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.keysym.scancode < keys_.size())
    keys_[e.key.keysym.scancode] = e.type == SDL_KEYDOWN;
  // A press on a control is the control's, not the game's, even when the pointer
  // arrived with it (no frame saw it hover there).
  if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT)
    for (const ui::Rect& r : offered_)
      if (r.contains(static_cast<float>(e.button.x), static_cast<float>(e.button.y))) captured_ = true;
  // In an added event `which` is a device index, but in a removed event it is an instance id,
  // hence the different lookups. A pad takes the first empty slot; with all four taken, a further
  // one is ignored.
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    for (auto*& p : pads_)
      if (!p) {
        p = SDL_GameControllerOpen(e.cdevice.which);
        break;
      }
  } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    for (auto*& p : pads_)
      if (p && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == e.cdevice.which) {
        SDL_GameControllerClose(p);
        p = nullptr;
      }
  }
}

// Layout is in canvas units multiplied by the scale, centred in the window. The dimming and the
// panel go on the foreground list, so they cover what frame() has already drawn there.
void DrivingControls::settingsPanel(int width, int height, const ui::Canvas& c, ui::Widgets& widgets) {
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  float s = c.scale, W = static_cast<float>(width), H = static_cast<float>(height);
  float ph = ui::SettingsRows::kHeight + 220;
  ui::Rect panel{W * 0.5f - 300 * s, H * 0.5f - ph * 0.5f * s, 600 * s, ph * s};
  ui::fillRounded(dl, 0, 0, W, H, col({0.02f, 0.03f, 0.06f, 0.72f}), 0);
  ui::fillRounded(dl, panel.x, panel.y, panel.x + panel.w, panel.y + panel.h, col({0.1f, 0.14f, 0.22f, 1}), 28 * s);
  ui::drawText(dl, widgets.bold(), 40 * s, {panel.x, panel.y + 14 * s, panel.w, 56 * s}, {1, 1, 1, 1}, "Driving controls", 0, false);
  widgets.settings().draw(dl, {panel.x + 40 * s, panel.y + 84 * s, panel.w - 80 * s, ui::SettingsRows::kHeight * s}, s, widgets);
  ui::Rect done{panel.cx() - 130 * s, panel.y + panel.h - 110 * s, 260 * s, 86 * s};
  widgets.offer("Done", done);
  ImGuiIO& io = ImGui::GetIO();
  bool hov = done.contains(io.MousePos.x, io.MousePos.y);
  ui::drawButton(dl, done, {0.2f, 0.7f, 0.3f, 1}, "Done", hov && io.MouseDown[0], hov, 1, s);
  if (widgets.tapped(done)) {
    settingsOpen_ = false;
    engine().store.save();
  }
}

// As a recording replays it: the operation on the bus's controller.
void DrivingControls::honk() {
  // The line is recorded before the honk happens, so whatever the honk itself leads to comes after
  // it in the recording.
  if (!bus_) return;
  std::string line = "call " + bus_->object().path() + ":VehicleController honk";
  if (record_) record_(line);
  if (record_) trace("input", line);
  bus_->honk();
}

// The order matters: usable controls first, then pointer and fingers, then the wheel and tilt,
// then keys and pads, and drawing last, so that the buttons show this frame's state.
void DrivingControls::frame(int width, int height, ui::Widgets& widgets, bool typing) {
  ImGuiIO& io = ImGui::GetIO();
  ui::Canvas c = ui::Canvas::forWindow(width, height);
  float s = c.scale, W = static_cast<float>(width), H = static_cast<float>(height);
  float mx = io.MousePos.x, my = io.MousePos.y;

  VehicleController* bus = bus_;
  // A dialog (pause, level failed) covers the driving: no controls over it.
  bool show = bus && bus->object().activeInHierarchy() && bus->controlsActive() && !widgets.modalOnScreen() && !widgets.dialogOpen();
  // Bindings can change while the game runs; comparing a number each frame is enough to notice.
  // The initial ~0u makes the first frame resolve them unless loadSettings() already has.
  if (keysVersion_ != playerSettings().version) resolveKeys();
  ControlMode mode = DrivingPackage::CurrentControlMode();

  ui::Rect rects[kCount];
  rects[kGas] = {W - 180 * s, H - 260 * s, 140 * s, 220 * s};
  rects[kBrake] = {W - 340 * s, H - 190 * s, 140 * s, 150 * s};
  rects[kLeft] = {40 * s, H - 190 * s, 150 * s, 150 * s};
  rects[kRight] = {210 * s, H - 190 * s, 150 * s, 150 * s};
  // Clear of the cabin buttons on the left and the scheme bar along the bottom.
  float wheelR = 125 * s;
  rects[kWheel] = {230 * s - wheelR, H - 190 * s - wheelR, 2 * wheelR, 2 * wheelR};
  rects[kGear] = {W - 330 * s, H - 300 * s, 90 * s, 90 * s};
  rects[kHorn] = {W - 430 * s, H - 300 * s, 90 * s, 90 * s};
  rects[kCamera] = {W - 530 * s, H - 300 * s, 90 * s, 90 * s};
  // The pedals, gear, horn and camera show in every scheme; the arrows and the wheel belong to one
  // scheme each.
  bool enabled[kCount] = {show, show, show && mode == ControlMode::TouchButtons, show && mode == ControlMode::TouchButtons,
                          show && mode == ControlMode::SteeringWheel, show, show, show};

  // A control under an ad banner is not offered: a press there belongs to the ad.
  std::vector<ScreenAd>& ads = adScratch();
  ads.clear();
  adSdk().onScreen(ads);
  for (const ScreenAd& a : ads) {
    if (a.kind != AdKind::Banner) continue;
    // The banner is laid out in canvas units and scaled to window pixels before it is compared
    // with the controls. Rectangles that only share an edge don't count as overlapping.
    ScreenRect b = bannerRect(a.size, a.position, c.width, c.height);
    ui::Rect br{b.x * s, b.y * s, b.w * s, b.h * s};
    for (int i = 0; i < kCount; ++i)
      if (rects[i].x < br.x + br.w && br.x < rects[i].x + rects[i].w && rects[i].y < br.y + br.h && br.y < rects[i].y + rects[i].h)
        enabled[i] = false;
  }

  static_assert(kCount == kControls);
  // Kept for handleEvent(), which may see a press before the next frame() runs. Disabled controls
  // are stored as empty rectangles.
  for (int i = 0; i < kCount; ++i) offered_[static_cast<size_t>(i)] = enabled[i] ? rects[i] : ui::Rect{};

  bool over = false;
  int overId = -1;
  for (int i = 0; i < kCount; ++i)
    if (enabled[i] && rects[i].contains(mx, my) && !widgets.pointerCaptured()) {
      over = true;
      overId = i;
    }
  // Losing the bus, or a dialog opening over it, also closes the settings panel.
  if (!show) settingsOpen_ = false;
  if (settingsOpen_) over = true;
  // The control is fixed at the moment of the click, so sliding onto another one later doesn't
  // press it. With the panel open nothing behind it can be pressed.
  if (io.MouseClicked[0]) pressed_ = settingsOpen_ ? -1 : overId;
  // Gear, horn and camera act on release, and only if the pointer is still on the control it went
  // down on; sliding off first cancels the press.
  if (!io.MouseDown[0]) {
    if (pressed_ == kGear && overId == kGear && io.MouseReleased[0]) settingsOpen_ = true;
    if (pressed_ == kHorn && overId == kHorn && io.MouseReleased[0]) honk();
    if (pressed_ == kCamera && overId == kCamera && io.MouseReleased[0]) view_.cycle();
    pressed_ = -1;
  }
  // Replaces whatever handleEvent() set. It stays true while a pressed control is held, even when
  // the pointer has left it, as happens when the wheel is dragged wide.
  captured_ = over || pressed_ >= 0;
  // Fingers no widget took: each keeps the control it went down on until it
  // lifts, so one thumb holds the gas while the other steers.
  ui::Finger* fingers = widgets.fingers();
  const ui::Finger* wheelFinger = nullptr;
  for (int k = 0; k < ui::kMaxFingers; ++k) {
    ui::Finger& f = fingers[k];
    if (!f.used) continue;
    // Only a finger's first frame picks a control. One that lands on a widget, on empty space or
    // while settings are open keeps -1 for as long as it stays down.
    if (f.fresh) {
      f.control = -1;
      for (int i = 0; i < kCount && !f.captured && !settingsOpen_; ++i)
        if (enabled[i] && rects[i].contains(f.x, f.y)) f.control = i;
    }
    // Same rule as the mouse: lifting inside the control acts, lifting outside cancels.
    if (f.lifted && f.control >= 0 && rects[f.control].contains(f.x, f.y)) {
      if (f.control == kGear) settingsOpen_ = true;
      if (f.control == kHorn) honk();
      if (f.control == kCamera) view_.cycle();
    }
    // The orbit view turns with a finger dragged where there is no control.
    if (f.down && !f.fresh && f.control < 0 && !f.captured && view_.mode() == view::Mode::Orbit) view_.drag(f.x - f.prevX);
    // Updated after the drag above has used the old value, and on the fresh frame too, so the
    // second frame's movement starts from where the finger landed.
    f.prevX = f.x;
    if (f.down && f.control == kWheel) wheelFinger = &f;
  }
  auto fingerOn = [&](int id) {
    for (int k = 0; k < ui::kMaxFingers; ++k)
      if (fingers[k].used && fingers[k].down && fingers[k].control == id) return true;
    return false;
  };
  // The mouse has to stay on the control to hold it, whereas a finger holds its control until it
  // lifts, even after sliding off.
  auto held = [&](int id) {
    return enabled[id] && ((pressed_ == id && io.MouseDown[0] && rects[id].contains(mx, my)) || fingerOn(id));
  };

  // Wheel: turned by dragging around its hub, springs back when let go.
  bool wheelDragged = (pressed_ == kWheel && io.MouseDown[0]) || wheelFinger;
  if (wheelDragged) {
    // A finger on the wheel wins over the mouse. Screen y grows downwards, so a growing angle is a
    // clockwise turn, which steers right.
    float px = wheelFinger ? wheelFinger->x : mx, py = wheelFinger ? wheelFinger->y : my;
    float a = std::atan2(py - rects[kWheel].cy(), px - rects[kWheel].cx()) * kRadToDeg;
    if (!wheelHeld_) {
      wheelHeld_ = true;
      grabAngle_ = a;
      wheelAtGrab_ = wheelAngle_;
    }
    // Only the turn since the last frame, taken the short way round: from 170 to -170 degrees
    // gives -340, which becomes +20.
    float d = a - grabAngle_;
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    wheelAngle_ = std::clamp(wheelAtGrab_ + d, -200.0f, 200.0f);
    // Re-anchoring each frame lets the wheel pass the half-turn mark, and makes it answer at once
    // when turned back from a stop: pulled 50 degrees past 200 and then back by 10, it reads 190.
    grabAngle_ = a;
    wheelAtGrab_ = wheelAngle_;
  } else {
    wheelHeld_ = false;
    // Degrees for this frame at 540 a second, so a wheel at its 200 degree stop is centred in
    // about 0.37 s. The max and min stop it at 0 instead of swinging past.
    float back = 540 * io.DeltaTime;
    wheelAngle_ = wheelAngle_ > 0 ? std::max(0.0f, wheelAngle_ - back) : std::min(0.0f, wheelAngle_ + back);
  }
  // Tilt follows the pointer across the window, except while it works a control.
  // No pointer, or one outside the window, is a level device: centre.
  bool inside = ImGui::IsMousePosValid() && mx >= 0 && my >= 0 && mx < W && my < H;
  // Full tilt is reached a tenth of the width from either edge: in a window 1000 wide, x = 700
  // gives 200 / 400 = 0.5. While a control or widget has the pointer the last tilt is kept.
  if (show && mode == ControlMode::Gyro && !captured_ && !widgets.pointerCaptured() && W > 0)
    tilt_ = inside ? std::clamp((mx - W * 0.5f) / (W * 0.4f), -1.0f, 1.0f) : 0.0f;
  if (!show || mode != ControlMode::Gyro) tilt_ = 0;

  bool keys = !typing;
  // Left and right held together cancel out.
  float kbSteer = keys ? static_cast<float>(actionHeld(kSteerRight) - actionHeld(kSteerLeft)) : 0.0f;
  float throttle = keys && actionHeld(kAccelerate) ? 1.0f : 0.0f;
  float brake = keys && actionHeld(kBrake) ? 1.0f : 0.0f;
  bool hornKey = keys && actionHeld(kHornKey);
  // Fires only on the frame the key goes down. The state below is stored even when the controls
  // are hidden, so a key already held when they come back does not honk.
  if (show && hornKey && !hornKey_) honk();
  hornKey_ = hornKey;
  bool cameraKey = keys && actionHeld(kCameraKey);
  if (show && cameraKey && !cameraKey_) view_.cycle();
  cameraKey_ = cameraKey;
  // ... or with the mouse held down away from the controls and widgets.
  bool drag = show && io.MouseDown[0] && pressed_ < 0 && !widgets.pointerCaptured() && view_.mode() == view::Mode::Orbit;
  // The first frame of a drag only notes the position; without dragging_ the view would jump by
  // the distance from an old pointer position.
  if (drag && dragging_) view_.drag(mx - dragX_);
  dragging_ = drag;
  dragX_ = mx;
  float steer = kbSteer + (held(kRight) ? 1.0f : 0.0f) - (held(kLeft) ? 1.0f : 0.0f);
  if (held(kGas)) throttle = 1;
  if (held(kBrake)) brake = 1;
  float zone = static_cast<float>(playerSettings().deadZone) / 100.0f;
  if (mode == ControlMode::SteeringWheel) steer += wheelAngle_ / 180.0f;
  if (mode == ControlMode::Gyro) steer += deadZone(tilt_, zone);
  // Steering adds up over all sources, while throttle and brake take the strongest one. The dead
  // zone applies to the stick only, not to the triggers.
  for (auto* p : pads_) {
    if (!p) continue;
    steer += deadZone(axis(p, SDL_CONTROLLER_AXIS_LEFTX), zone);
    throttle = std::max({throttle, axis(p, SDL_CONTROLLER_AXIS_TRIGGERRIGHT),
                         SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_A) ? 1.0f : 0.0f});
    brake = std::max({brake, axis(p, SDL_CONTROLLER_AXIS_TRIGGERLEFT),
                      SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_B) ? 1.0f : 0.0f});
    if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) steer -= 1;
    if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) steer += 1;
  }
  // The inner clamp limits the summed sources before sensitivity, a percentage, scales them: two
  // full-right sources at 50 give 0.5, not 1. The outer one matters for sensitivities above 100.
  steer = std::clamp(std::clamp(steer, -1.0f, 1.0f) * static_cast<float>(playerSettings().sensitivity) / 100.0f, -1.0f, 1.0f);

  // What the game gets is exactly what a recording replays.
  float want[3] = {std::clamp(throttle, 0.0f, 1.0f), steer, std::clamp(brake, 0.0f, 1.0f)};
  char line[96];
  // The values are printed and read back so that live play gets the same rounding as a replay: a
  // third becomes 0.333333 in both.
  std::snprintf(line, sizeof line, "drive %.6g %.6g %.6g", static_cast<double>(want[0]), static_cast<double>(want[1]),
                static_cast<double>(want[2]));
  float got[3];
  std::sscanf(line, "drive %f %f %f", &got[0], &got[1], &got[2]);
  // Only a change is the driver's: a script's `drive` holds until a control moves.
  if (got[0] != last_[0] || got[1] != last_[1] || got[2] != last_[2]) {
    if (record_) record_(line);
    if (record_) trace("input", line);
    std::copy(got, got + 3, last_);
    drivingInput() = {got[0], got[1], got[2]};
  }

  // The input has been sent by now; only the drawing and the offers to widgets are skipped.
  if (!show) return;
  static const char* const kNames[kCount] = {"GAS", "BRAKE", "Left arrow", "Right arrow", "Steering wheel", "Settings gear", "Horn", "Camera"};
  for (int i = 0; i < kCount && !settingsOpen_; ++i)
    if (enabled[i]) widgets.offer(kNames[i], rects[i], i == kWheel);
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // A pedal also lights up when a key or controller presses it past halfway, not just when it is
  // touched.
  auto pedal = [&](int id, Color fill, const char* label) {
    if (!enabled[id]) return;
    ui::drawButton(dl, rects[id], fill, label, held(id) || (id == kGas ? throttle > 0.5f : brake > 0.5f), overId == id, 1, s);
  };
  pedal(kBrake, {0.8f, 0.22f, 0.2f, 1}, "BRAKE");
  pedal(kGas, {0.2f, 0.7f, 0.3f, 1}, "GAS");
  if (mode == ControlMode::TouchButtons) {
    if (enabled[kLeft]) ui::drawButton(dl, rects[kLeft], {0.2f, 0.4f, 0.8f, 1}, "\xE2\x97\x80", held(kLeft) || kbSteer < 0, overId == kLeft, 1, s);
    if (enabled[kRight]) ui::drawButton(dl, rects[kRight], {0.2f, 0.4f, 0.8f, 1}, "\xE2\x96\xB6", held(kRight) || kbSteer > 0, overId == kRight, 1, s);
  } else if (mode == ControlMode::SteeringWheel && enabled[kWheel]) {
    ImVec2 ctr(rects[kWheel].cx(), rects[kWheel].cy());
    // At wheel angle 0 the marker sits at -90 degrees, which is straight up on screen. The spokes
    // are turned by half a circle, so the first one points away from the marker.
    float a = (wheelAngle_ - 90) * kDegToRad;
    dl->AddCircle(ctr, wheelR * 0.9f, col({0.1f, 0.1f, 0.12f, 0.9f}), 48, 22 * s);
    dl->AddCircle(ctr, wheelR * 0.9f, col({0.35f, 0.35f, 0.4f, 0.9f}), 48, 8 * s);
    for (float spoke : {0.0f, 120.0f, 240.0f}) {
      float sa = a + spoke * kDegToRad;
      dl->AddLine(ctr, ImVec2(ctr.x + std::cos(sa + 3.14159f) * wheelR * 0.85f, ctr.y + std::sin(sa + 3.14159f) * wheelR * 0.85f),
                  col({0.15f, 0.15f, 0.18f, 0.9f}), 16 * s);
    }
    ui::fillCircle(dl, ctr.x, ctr.y, wheelR * 0.25f, col({0.2f, 0.2f, 0.24f, 0.95f}), 32);
    ui::fillCircle(dl, ctr.x + std::cos(a) * wheelR * 0.9f, ctr.y + std::sin(a) * wheelR * 0.9f, 12 * s,
                   col({0.95f, 0.75f, 0.1f, 1}), 16);
  } else if (mode == ControlMode::Gyro) {
    ui::Rect bar{40 * s, H - 110 * s, 320 * s, 50 * s};
    ui::fillRounded(dl, bar.x, bar.y, bar.x + bar.w, bar.y + bar.h, col({0, 0, 0, 0.45f}), 25 * s);
    // Shades the dead zone around the centre: 0.2 on the 320-unit bar covers 32 units to each
    // side.
    float zx = bar.w * 0.5f * zone;
    ui::fillRounded(dl, bar.cx() - zx, bar.y, bar.cx() + zx, bar.y + bar.h, col({1, 1, 1, 0.15f}), 0);
    ui::fillCircle(dl, bar.cx() + tilt_ * bar.w * 0.45f, bar.cy(), 20 * s, col({0.95f, 0.75f, 0.1f, 1}), 20);
    ui::drawText(dl, ImGui::GetFont(), 24 * s, {bar.x, bar.y - 36 * s, bar.w, 30 * s}, {1, 1, 1, 0.85f}, "Tilt: move the mouse", -1,
                 false);
  }
  if (enabled[kGear]) ui::drawButton(dl, rects[kGear], {0.3f, 0.3f, 0.36f, 1}, "\xE2\x9A\x99", pressed_ == kGear, overId == kGear, 1, s);
  if (enabled[kCamera])
    ui::drawButton(dl, rects[kCamera], {0.25f, 0.45f, 0.6f, 1}, view::modeName(view_.mode()), pressed_ == kCamera || cameraKey,
                   overId == kCamera, 1, s);
  if (enabled[kHorn]) ui::drawButton(dl, rects[kHorn], {0.85f, 0.6f, 0.1f, 1}, "Horn", pressed_ == kHorn || hornKey, overId == kHorn, 1, s);
  hud::draw(dl, hud::layout(c, W, H), *bus, routeGuide(), s);
  // Comes last so that it covers the controls and the driving display.
  if (settingsOpen_) settingsPanel(width, height, c, widgets);
}

}  // namespace bw::input
