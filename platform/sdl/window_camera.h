// The player's view while driving: the scene's chase camera, a driver's-eye
// view from the cabin, or an orbit around the bus turned by dragging. The
// choice moves the drawing camera for the draw only and puts it back after,
// so the game's logic never sees it; it applies only while the bus takes the
// driver's input, so the scene's own camera switches (cutscene, door view,
// roadside scenes) show as the scene made them and the choice returns after.
#pragma once
#include "platform/core/math.h"

namespace bw {
class Camera;
class RenderComponent;
class SceneObject;
class VehicleController;
}

namespace bw::view {

enum class Mode { Chase, Cabin, Orbit };
const char* modeName(Mode m);

class Choice {
 public:
  void cycle() { mode_ = mode_ == Mode::Chase ? Mode::Cabin : mode_ == Mode::Cabin ? Mode::Orbit : Mode::Chase; }
  Mode mode() const { return mode_; }
  // Horizontal drag in pixels (orbit only).
  void drag(float dx) { orbitYaw_ += dx * 0.35f; }
  // Before the draw: places the drawing camera for the chosen view.
  void place(const VehicleController* bus);
  // After the draw: the camera as the scene left it.
  void restore();

 private:
  void hideFigure(SceneObject& o);
  Mode mode_ = Mode::Chase;
  float orbitYaw_ = 150;  // degrees from straight behind
  Camera* moved_ = nullptr;
  Vec3 savedPos_{};
  Quat savedRot_{};
  float savedNear_ = 0.3f;
  // The driver's own figure, hidden while the view is the driver's (a few parts).
  RenderComponent* hidden_[16] = {};
  int hiddenCount_ = 0;
};

// The driver's eyes in the bus's frame: its "CabinView" child, else a seat
// near the front on the left. The bus's "Driver" child is the driver's figure.
Vec3 cabinEye(const VehicleController& bus);

}  // namespace bw::view
