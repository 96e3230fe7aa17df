// One frame of an object's glide toward a target pose, at most `rate` units
// and `turnRate` degrees per second of scaled game time. Shared by the
// station parking and the approach mover.
#pragma once
#include "platform/core/object.h"

// Degrees between two unit rotations; 0 when they are all but equal.
float glideAngle(const bw::Quat& a, const bw::Quat& b);

void GlideStep(bw::SceneObject& object, const bw::Vec3& targetPosition, const bw::Quat& targetRotation, float rate,
               float turnRate);
