#include "route/links.h"

#include "ads/AdsManager.h"
#include "effects/CameraShake.h"
#include "flow/VehicleSelection.h"
#include "flow/levelSelection.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace route {

int level() { return levelSelection::levelNo; }
int bus() { return VehicleSelection::_index; }

void shakeCamera(float duration, float magnitude) {
  if (!CameraShake::instance) {
    bw::logError("gameplay: no camera shake in the scene");
    return;
  }
  CameraShake::instance->StartShake(duration, magnitude);
}

AdsManager* ads() {
  if (!AdsManager::instance) bw::logError("route: no ad manager in the scene");
  return AdsManager::instance;
}

void setDrag(bw::SceneObject& object, float drag) {
  auto* body = object.getComponent<bw::PhysicsBody>();
  if (!body) {
    bw::logError(object.name() + ": no physics body to brake");
    return;
  }
  body->drag = drag;
}

}  // namespace route
