#include "route/Mover.h"

#include "route/GlideStep.h"
#include "route/links.h"

namespace {
constexpr float kApproachDrag = 8;
}

// Reaches the mover while it is switched off too, so the target is chosen
// before the route logic switches it on.
void Mover::onTriggerEnter(bw::SceneObject& volume) {
  const std::string& tag = volume.tag();
  if (tag == "PickMover") {
    route::setDrag(object(), kApproachDrag);
    PickMover = true;
    DropMover = false;
  }
  if (tag == "DropMover") {
    route::setDrag(object(), kApproachDrag);
    PickMover = false;
    DropMover = true;
  }
}

// No arrival test: on the target, the glide holds the bus there.
void Mover::onFrame() {
  if (PickMover) glideToward(PickTarget);
  if (DropMover) glideToward(DropTarget);
}

void Mover::glideToward(bw::List<bw::SceneObject*>& targets) {
  if (bw::SceneObject* target = targets.get(route::level()))
    GlideStep(object(), target->position(), target->rotation(), moveSpeed, speed);
}

void Mover::describe(bw::ClassBuilder<Mover>& c) {
  c.field("PickMover", &Mover::PickMover)
      .field("DropMover", &Mover::DropMover)
      .field("PickTarget", &Mover::PickTarget).minLength(5)
      .field("DropTarget", &Mover::DropTarget).minLength(5)
      .field("speed", &Mover::speed)
      .field("moveSpeed", &Mover::moveSpeed);
}
