// Shared services the level's controllers call.
#pragma once
#include <string>

#include "platform/core/log.h"
#include "platform/core/object.h"

class AdsManager;

namespace route {

// The chosen level (0 to 4) and bus, read afresh at each use.
int level();
int bus();
void shakeCamera(float duration, float magnitude);
// The ad manager, or null with an error line when the scene has none.
AdsManager* ads();
// The linear drag of the object's physics body; an error line when it has none.
void setDrag(bw::SceneObject& object, float drag);

// The level's author wires "the player's bus" (its route logic, its cameras)
// to one bus of gameplay.players; whichever bus is driven, those references
// mean the driven bus's own. An object inside another of the buses maps to
// the object at the same place in the driven bus; anything else, or a level
// with no controller, is returned as it is.
bw::SceneObject* onDrivenBus(bw::SceneObject* ref);

template <class T>
T* onDrivenBus(T* component) {
  if (!component) return nullptr;
  bw::SceneObject* own = onDrivenBus(&component->object());
  if (own == &component->object()) return component;
  if (T* same = own->template getComponent<T>()) return same;
  bw::logError(own->path() + ": lacks the component of " + component->object().path() + "; kept that one");
  return component;
}

}  // namespace route
