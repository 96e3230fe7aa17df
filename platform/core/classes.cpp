/*
 * Ties component types to text names, one call for each type, then hands over to the vehicle
 * package to add its own.
 */
#include "platform/core/classes.h"

#include "packages/vehicle/autopilot.h"

#include "platform/core/engine.h"

namespace bw {

// The name is a separate string, so renaming a C++ class leaves its registered name as it was. A
// new component type of the platform needs its own line here.
void registerPlatformClasses() {
  registerClass<UiText>("UiText");
  registerClass<UiImage>("UiImage");
  registerClass<UiButton>("UiButton");
  registerClass<UiSlider>("UiSlider");
  registerClass<UiInputField>("UiInputField");
  registerClass<UiPanel>("UiPanel");
  registerClass<UiPlayerSettings>("UiPlayerSettings");
  registerClass<UiCanvas>("UiCanvas");
  registerClass<UiProgressBar>("UiProgressBar");
  registerClass<AudioChannel>("AudioChannel");
  registerClass<AnimationController>("AnimationController");
  registerClass<TimelinePlayer>("TimelinePlayer");
  registerClass<RenderComponent>("RenderComponent");
  registerClass<MeshComponent>("MeshComponent");
  registerClass<Camera>("Camera");
  registerClass<LightComponent>("LightComponent");
  registerClass<ShadowCaster>("ShadowCaster");
  registerClass<Precipitation>("Precipitation");
  registerClass<Limb>("Limb");
  // Physics, the coach, waypoint paths and the route autopilot.
  registerAutopilotClasses();
}

}  // namespace bw
