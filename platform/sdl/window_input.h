// The driver's input in the window: keyboard (arrows, WASD, space), any game
// controller, and the on-screen controls of the chosen scheme (pedals with
// arrow buttons, a steering wheel turned by dragging, or tilt emulated by the
// mouse), with the player's steering sensitivity and dead zone.
#pragma once
#include <array>
#include <string>

#include "platform/sdl/window_camera.h"
#include "platform/services/player_settings.h"
#include "platform/widgets/window_ui.h"

union SDL_Event;
struct _SDL_GameController;

namespace bw {
class VehicleController;
}

namespace bw::input {

// Applies a dead zone (0..1) to an axis in -1..1 and rescales the rest.
float deadZone(float v, float zone);

class DrivingControls {
 public:
  DrivingControls();
  ~DrivingControls();
  // The player's settings from the store (sensitivity, dead zone, keys).
  void loadSettings();
  void handleEvent(const SDL_Event& e);
  // Draws the on-screen controls (while the bus takes the driver's input) and
  // sets this frame's DrivingInput. `typing`: a text field has the keyboard.
  void frame(int width, int height, ui::Widgets& widgets, bool typing);
  // The pointer is on one of the on-screen controls.
  bool pointerCaptured() const { return captured_; }
  bool settingsOpen() const { return settingsOpen_; }
  void setRecorder(ui::Recorder r) { record_ = std::move(r); }
  // The bus that takes the driver's input this frame (null when none).
  void setBus(VehicleController* b) { bus_ = b; }
  // The player's view (camera button, key C); the window places the camera
  // with it around the draw.
  view::Choice& view() { return view_; }

 private:
  void settingsPanel(int width, int height, const ui::Canvas& c, ui::Widgets& widgets);
  // The bound keys as scancodes, again whenever the bindings change.
  void resolveKeys();
  bool actionHeld(int action) const;
  void honk();
  _SDL_GameController* pads_[4] = {};
  std::array<std::array<int, kKeysPerAction>, kKeyActions> actionKeys_{};  // scancodes per key action, 0: none
  unsigned keysVersion_ = ~0u;
  float wheelAngle_ = 0, grabAngle_ = 0, wheelAtGrab_ = 0;
  bool wheelHeld_ = false;
  float tilt_ = 0;
  bool settingsOpen_ = false;
  int pressed_ = -1;  // on-screen control the pointer went down on
  bool captured_ = false;
  // The controls offered in the last frame, for a press that comes with its
  // pointer (a tap) before this frame's controls know where the pointer is.
  static constexpr int kControls = 8;
  std::array<ui::Rect, kControls> offered_{};
  float last_[3] = {0, 0, 0};
  ui::Recorder record_;
  VehicleController* bus_ = nullptr;
  bool hornKey_ = false, cameraKey_ = false;
  view::Choice view_;
  float dragX_ = 0;
  bool dragging_ = false;
  std::array<bool, 512> keys_{};  // held, by SDL scancode
};

}  // namespace bw::input
