/*
 * Free functions through which the level's controllers reach the chosen level and bus, the camera
 * shake, the ad manager and physics bodies. When the shake, the manager or a body is missing, the
 * call logs an error and does nothing more. onDrivenBus turns a reference into one bus into the
 * matching object of the driven bus.
 */
#include "route/links.h"

#include "ads/AdsManager.h"
#include "effects/CameraShake.h"
#include "flow/VehicleSelection.h"
#include "flow/levelSelection.h"
#include "platform/core/log.h"
#include "platform/services/physics.h"
#include "route/gameplay.h"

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

bw::SceneObject* onDrivenBus(bw::SceneObject* ref) {
  auto* level = bw::engine().world.findComponent<gameplay>();
  bw::SceneObject* driven = level ? level->players.get(bus()) : nullptr;
  if (!ref || !driven) return ref;
  for (bw::SceneObject* other : level->players) {
    if (!other || other == driven) continue;
    // For a ref at busA/body/door the climb stops at busA with rest "/body/door", and the driven
    // bus's path plus that is looked up.
    std::string rest;  // the path below the bus, "" for the bus itself
    const bw::SceneObject* up = ref;
    while (up && up != other) {
      rest = "/" + up->name() + rest;
      up = up->parent();
    }
    if (!up) continue;
    if (rest.empty()) return driven;
    if (bw::SceneObject* same = bw::engine().world.find(driven->path() + rest)) return same;
    bw::logError(driven->path() + " has no " + rest.substr(1) + " to stand for " + ref->path() + "; kept that one");
    return ref;
  }
  return ref;
}

}  // namespace route
