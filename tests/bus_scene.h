// Small physics scenes shared by the physics, driving and path tests and the
// physics benchmark: a flat road and a coach on it.
#pragma once
#include "packages/vehicle/autopilot.h"
#include "platform/core/engine.h"
#include "platform/services/physics.h"

namespace busscene {

inline void registerClasses() { bw::registerAutopilotClasses(); }

// A static slab whose top face is the plane y = 0.
inline bw::SceneObject& road(float halfSize = 1000) {
  bw::SceneObject& g = bw::engine().world.create("Road");
  auto& c = g.addComponent<bw::BoxCollider>();
  c.size = {2 * halfSize, 1, 2 * halfSize};
  c.center = {0, -0.5f, 0};
  return g;
}

inline bw::SceneObject& box(const char* name, const bw::Vec3& at, const bw::Vec3& size, bool trigger,
                            const char* tag = "") {
  bw::SceneObject& o = bw::engine().world.create(name);
  o.setPosition(at);
  o.setTag(tag);
  auto& c = o.addComponent<bw::BoxCollider>();
  c.size = size;
  c.isTrigger = trigger;
  return o;
}

struct Bus {
  bw::SceneObject* object;
  bw::PhysicsBody* body;
  bw::VehicleController* vehicle;
};

// A 12 m coach standing on the road at `at`, heading `yaw` degrees.
inline Bus coach(const bw::Vec3& at = {}, float yaw = 0) {
  bw::SceneObject& o = bw::engine().world.create("Bus");
  o.setPosition(at);
  o.setRotation(bw::Quat::euler({0, yaw, 0}));
  auto& body = o.addComponent<bw::PhysicsBody>();
  body.drag = 0.01f;
  auto& hull = o.addComponent<bw::BoxCollider>();
  hull.size = {2.5f, 2.8f, 12};
  hull.center = {0, 1.9f, 0.35f};
  auto& v = o.addComponent<bw::VehicleController>();
  return {&o, &body, &v};
}

// Yaw of a rotation in degrees, -180..180, positive to the right.
inline float yawOf(const bw::Quat& q) {
  bw::Vec3 f = q.forward();
  return std::atan2(f.x, f.z) * bw::kRadToDeg;
}

}  // namespace busscene
