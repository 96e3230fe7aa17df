/*
 * Steers a bus along a list of waypoints by turning its simulated position and heading into
 * throttle, brake and steering at each physics step. Enabling it makes it the driver of the
 * VehicleController on the same object, which then calls drive before a step. Progress is kept
 * between those calls as the waypoint being approached and the place where the drive began.
 * restart only clears that progress, and the next drive call takes a new start from where the bus
 * then stands.
 */
#include "packages/vehicle/autopilot.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace bw {

namespace {

Vec3 flat(const Vec3& v) { return {v.x, 0, v.z}; }

// Degrees between two directions on the ground.
float turnAngle(const Vec3& in, const Vec3& out) {
  float a = in.magnitude(), b = out.magnitude();
  // A direction without length counts as straight on, so doubled waypoints demand no slowing.
  if (a < 1e-4f || b < 1e-4f) return 0;
  // Rounding can push the cosine just past 1, where acos would give NaN.
  return std::acos(std::clamp(dot(in, out) / (a * b), -1.0f, 1.0f)) * kRadToDeg;
}

}  // namespace

WaypointPath* RoutePath::route(int level) const {
  return level >= 0 && level < levels.count() ? levels.items[static_cast<size_t>(level)] : nullptr;
}

void RoutePath::describe(ClassBuilder<RoutePath>& c) { c.field("levels", &RoutePath::levels); }

void Autopilot::onEnable() {
  vehicle_ = object().getComponent<VehicleController>();
  if (!vehicle_) {
    logError("Autopilot on " + object().path() + ": no VehicleController on the object");
    return;
  }
  vehicle_->setDriver(this);
  restart();
}

void Autopilot::onDisable() {
  // Another driver may have taken over since, and it must stay attached.
  if (vehicle_ && vehicle_->driver() == this) vehicle_->setDriver(nullptr);
}

void Autopilot::restart() {
  started_ = false;
  finished_ = false;
  next_ = 0;
  drivenPath_ = nullptr;
}

DriveCommand Autopilot::drive(const VehicleController& v, float) {
  PhysicsBody* body = v.body();
  float speed = v.forwardSpeed();
  auto stop = [&] {
    targetKmh_ = 0;
    DriveCommand c;
    c.brake = speed > 0.5f ? 0.6f : 0.0f;  // below that the vehicle holds itself
    return c;
  };
  const WaypointPath* p = route ? route->route(level) : nullptr;
  if (!p || !body || p->count() == 0) {
    // Logged once per start: started_ is set right after and silences later steps.
    if (!started_) logError("Autopilot on " + object().path() + ": no route for level " + std::to_string(level));
    started_ = true;
    finished_ = true;
    return stop();
  }
  // A changed level or route begins afresh here, with start_ as the beginning of segment 0.
  if (p != drivenPath_ || !started_) {
    drivenPath_ = p;
    start_ = flat(body->simulatedPosition());
    next_ = 0;
    finished_ = false;
    started_ = true;
  }
  // Hidden controls leave next_ alone, so the drive resumes where it paused.
  if (finished_ || !v.controlsActive()) return stop();

  const int n = p->count();
  Vec3 pos = flat(body->simulatedPosition());
  Vec3 fwd = flat(body->simulatedRotation().forward()).normalized();
  auto at = [&](int i) { return flat(p->point(i)); };
  auto from = [&](int i) { return i == 0 ? start_ : at(i - 1); };
  auto along = [&](int i) {  // how far along segment i the bus is, 0..1
    Vec3 ab = at(i) - from(i);
    float l2 = ab.sqrMagnitude();
    // A segment without length counts as passed, which avoids dividing by zero and getting stuck
    // on it.
    return l2 > 1e-6f ? dot(pos - from(i), ab) / l2 : 1.0f;
  };
  while (next_ < n - 1 && (distance(pos, at(next_)) < reachDistance || along(next_) >= 1)) ++next_;
  // The loop above never moves past the last point, so the end needs its own test: near enough, or
  // already beyond it.
  if (distance(pos, at(n - 1)) < arriveDistance || (next_ == n - 1 && along(next_) >= 1)) {
    finished_ = true;
    return stop();
  }

  // Pure pursuit: aim the rear axle at a point a speed-dependent distance ahead on the route.
  float ahead = std::clamp(4 + 0.8f * std::fabs(speed), 6.0f, 20.0f);
  // Measuring starts at the bus's projection on the route, not at the bus itself. At 10 m/s the
  // distance ahead is 4 + 8 = 12 m.
  Vec3 cur = from(next_) + (at(next_) - from(next_)) * std::clamp(along(next_), 0.0f, 1.0f);
  Vec3 look = at(n - 1);
  float left = ahead;
  // With 12 m to go and the next point 4 m away, 8 m remain for the following leg. If the route
  // runs out first, the aim stays on its last point.
  for (int j = next_; j < n; ++j) {
    float d = distance(cur, at(j));
    if (d >= left) {
      look = cur + (at(j) - cur) * (left / d);
      break;
    }
    left -= d;
    cur = at(j);
  }
  // rearAxle is negative for an axle behind the origin, so adding it moves backward.
  Vec3 rear = pos + fwd * v.rearAxle;
  Vec3 to = look - rear;
  float alpha = std::atan2(cross(fwd, to).y, dot(fwd, to));
  float reach = std::max(to.magnitude(), 1.0f);
  float wheelDeg = std::atan(2 * v.wheelbase() * std::sin(alpha) / reach) * kRadToDeg;
  DriveCommand cmd;
  // The controller multiplies steering by this same limit, so dividing by it here yields the
  // intended wheel angle.
  cmd.steer = std::clamp(wheelDeg / std::max(v.steerLimit(std::fabs(speed)), 0.1f), -1.0f, 1.0f);

  float target = plannedSpeed(*p, pos, speed);
  targetKmh_ = target * 3.6f;
  float err = target - speed;
  if (err > 0) cmd.throttle = std::clamp(err * 0.4f, 0.0f, 1.0f);
  // Up to 0.3 m/s too fast neither pedal is pressed, which keeps the bus from switching between
  // them.
  if (err < -0.3f) cmd.brake = std::clamp(-err * 0.6f, 0.0f, 1.0f);
  return cmd;
}

// The fastest speed from which every turn ahead and the route's end can be
// met at their own speeds with the planned deceleration, m/s.
float Autopilot::plannedSpeed(const WaypointPath& p, const Vec3& pos, float) const {
  const float cruise = cruiseSpeed / 3.6f, corner = std::min(cornerSpeed, cruiseSpeed) / 3.6f;
  const float a = brakingDeceleration;
  const int n = p.count();
  auto at = [&](int i) { return flat(p.point(i)); };
  float best = cruise;
  // With 40 and 12 km/h, a 45 degree turn gives 26 km/h, and 90 degrees or more gives 12.
  auto turnSpeedFor = [&](float angle) { return corner + (cruise - corner) * std::clamp(1 - angle / 90, 0.0f, 1.0f); };
  // Through the turn just taken until the bus is lined up with the new leg.
  if (next_ >= 1) {
    Vec3 leg = at(next_) - at(next_ - 1);
    Vec3 fwd = flat(vehicle_->body()->simulatedRotation().forward());
    best = std::min(best, turnSpeedFor(turnAngle(fwd, leg)));
  }
  float dist = distance(pos, at(next_));
  Vec3 prev = next_ == 0 ? start_ : at(next_ - 1);
  for (int j = next_; j < n && dist < 200; ++j) {
    if (j == n - 1) {
      // Never below 1 m/s before arrival, or the bus could halt short of the end.
      float end = dist > arriveDistance ? std::max(1.0f, std::sqrt(2 * a * (dist - arriveDistance))) : 0.0f;
      best = std::min(best, end);
      break;
    }
    // At the turn's speed by the time the bus takes the next point.
    float vc = turnSpeedFor(turnAngle(at(j) - prev, at(j + 1) - at(j)));
    // From v^2 = vc^2 + 2ad: a 3.33 m/s turn with 20 m left to brake at 1.5 m/s^2 allows about 8.4
    // m/s now.
    best = std::min(best, std::sqrt(vc * vc + 2 * a * std::max(0.0f, dist - reachDistance)));
    dist += distance(at(j), at(j + 1));
    prev = at(j);
  }
  return best;
}

void Autopilot::describe(ClassBuilder<Autopilot>& c) {
  c.field("route", &Autopilot::route)
      .field("level", &Autopilot::level)
      .field("cruiseSpeed", &Autopilot::cruiseSpeed)
      .field("cornerSpeed", &Autopilot::cornerSpeed)
      .field("brakingDeceleration", &Autopilot::brakingDeceleration)
      .field("arriveDistance", &Autopilot::arriveDistance)
      .field("reachDistance", &Autopilot::reachDistance)
      .op("restart", &Autopilot::restart);
}

void registerAutopilotClasses() {
  registerDrivingClasses();
  registerPathClasses();
  registerClass<RoutePath>("RoutePath");
  registerClass<Autopilot>("Autopilot");
}

}  // namespace bw
