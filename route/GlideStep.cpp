/*
 * Moves a pose toward a target at bounded speed, landing exactly on it instead of overshooting.
 */
#include "route/GlideStep.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

float glideAngle(const bw::Quat& a, const bw::Quat& b) {
  // q and -q are the same rotation, hence fabs; the cap keeps rounding from giving acos a NaN. The
  // cutoff reads angles under about 0.16 degrees as 0.
  float c = std::min(std::fabs(bw::dot(a, b)), 1.0f);
  if (c > 0.999999f) return 0;
  return 2.0f * std::acos(c) * 57.29578f;
}

void GlideStep(bw::SceneObject& object, const bw::Vec3& targetPosition, const bw::Quat& targetRotation, float rate,
               float turnRate) {
  const float dt = bw::engine().clock.deltaTime();

  const float step = rate * dt;
  const bw::Vec3 position = object.position();
  const bw::Vec3 d = targetPosition - position;
  const float sq = d.sqrMagnitude();
  if (sq == 0 || (step >= 0 && sq <= step * step)) {
    object.setPosition(targetPosition);
  } else {
    object.setPosition(position + d / std::sqrt(sq) * step);
  }

  const bw::Quat rotation = object.rotation();
  const float angle = glideAngle(rotation, targetRotation);
  if (angle == 0) {
    object.setRotation(targetRotation);
  } else {
    // At 90 degrees apart, 45 degrees per second and 0.02 s, the fraction is 0.9 / 90 = 0.01.
    object.setRotation(bw::slerp(rotation, targetRotation, std::min(1.0f, turnRate * dt / angle)));
  }
}
