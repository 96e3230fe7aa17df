// Shared services the level's controllers call.
#pragma once

class AdsManager;
namespace bw {
class SceneObject;
}

namespace route {

// The chosen level (0 to 4) and bus, read afresh at each use.
int level();
int bus();
void shakeCamera(float duration, float magnitude);
// The ad manager, or null with an error line when the scene has none.
AdsManager* ads();
// The linear drag of the object's physics body; an error line when it has none.
void setDrag(bw::SceneObject& object, float drag);

}  // namespace route
