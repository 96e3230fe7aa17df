#include "platform/sdl/window_camera.h"

#include <cmath>

#include "packages/vehicle/driving.h"
#include "platform/services/render.h"

namespace bw::view {

const char* modeName(Mode m) { return m == Mode::Chase ? "Chase" : m == Mode::Cabin ? "Cabin" : "Orbit"; }

Vec3 cabinEye(const VehicleController& bus) {
  for (SceneObject* c : bus.object().children())
    if (c->name() == "CabinView") return c->position();
  return bus.object().position() + bus.object().rotation() * Vec3{-0.6f, 2.3f, 4.6f};
}

void Choice::place(const VehicleController* bus) {
  moved_ = nullptr;
  Camera* cam = Camera::drawing();
  if (mode_ == Mode::Chase || !cam || !bus || !bus->object().activeInHierarchy() || !bus->controlsActive()) return;
  SceneObject& o = cam->object();
  moved_ = cam;
  savedPos_ = o.position();
  savedRot_ = o.rotation();
  savedNear_ = cam->nearClip;
  Quat busRot = bus->object().rotation();
  if (mode_ == Mode::Cabin) {
    // From just behind the driver's eyes, looking a little down the road: the
    // wheel sits half a metre below them, too steep to see from the eyes
    // themselves. The driver's own figure is not drawn, as in any driver's view.
    o.setPosition(cabinEye(*bus) + busRot * Vec3{0, 0.05f, -0.5f});
    o.setRotation(busRot * Quat::euler({13, 0, 0}));
    for (SceneObject* c : bus->object().children())
      if (c->name() == "Driver") hideFigure(*c);
    cam->nearClip = 0.05f;
    return;
  }
  float yaw = busRot.eulerAngles().y + orbitYaw_ + 180;
  Quat rot = Quat::euler({20, yaw, 0});
  Vec3 centre = bus->object().position() + Vec3{0, 2, 0};
  o.setPosition(centre - rot * Vec3{0, 0, 17});
  o.setRotation(rot);
}

void Choice::hideFigure(SceneObject& o) {
  for (auto& comp : o.components())
    if (auto* r = dynamic_cast<RenderComponent*>(comp.get()); r && r->enabled() && hiddenCount_ < 16) {
      r->setEnabled(false);
      hidden_[hiddenCount_++] = r;
    }
  for (SceneObject* c : o.children()) hideFigure(*c);
}

void Choice::restore() {
  for (int i = 0; i < hiddenCount_; ++i) hidden_[i]->setEnabled(true);
  hiddenCount_ = 0;
  if (!moved_) return;
  moved_->object().setPosition(savedPos_);
  moved_->object().setRotation(savedRot_);
  moved_->nearClip = savedNear_;
  moved_ = nullptr;
}

}  // namespace bw::view
