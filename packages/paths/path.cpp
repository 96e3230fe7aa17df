/*
 * Walks objects along waypoint paths at constant speed. Each frame PathFollower::onFrame passes
 * the clock's step to advance, which spends speed * dt of distance over the points WaypointPath
 * reports, then moves the object and has face turn it through turnToward. The walk's progress is
 * the next point's index and a done flag, both cleared by setPath.
 */
#include "packages/paths/path.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace bw {

int WaypointPath::count() const { return points.empty() ? object().childCount() : points.count(); }

// i must lie in 0..count()-1, as the list is indexed unchecked. A null entry counts as a point at
// the path object's own position.
Vec3 WaypointPath::point(int i) const {
  SceneObject* o = points.empty() ? object().child(i) : points.items[static_cast<size_t>(i)];
  return o ? o->position() : object().position();
}

float WaypointPath::length() const {
  float l = 0;
  for (int i = 1; i < count(); ++i) l += distance(point(i - 1), point(i));
  return l;
}

void WaypointPath::describe(ClassBuilder<WaypointPath>& c) { c.field("points", &WaypointPath::points).optional(); }

Quat turnToward(const Quat& q, const Quat& target, float maxDegrees) {
  // q and -q are the same rotation, hence fabs; the cap at 1 keeps acos in its domain.
  float c = std::min(1.0f, std::fabs(dot(q, target)));
  float angle = c > 0.999999f ? 0.0f : 2.0f * std::acos(c) * kRadToDeg;
  if (maxDegrees < 0 || angle <= maxDegrees) return target;
  return slerp(q, target, maxDegrees / angle);
}

void PathFollower::setPath(WaypointPath* p) {
  path = p;
  following_ = p;
  next_ = 0;
  done_ = false;
}

void PathFollower::onFrame() { advance(engine().clock.deltaTime()); }

void PathFollower::advance(float dt) {
  // path is a public field, so a plain assignment is noticed here and restarts the walk.
  if (path != following_) setPath(path);
  if (!path || done_ || dt <= 0) return;
  SceneObject& o = object();
  Vec3 pos = o.position();
  float left = speed * dt;
  Vec3 moved{};
  int n = path->count();
  while (next_ < n && left > 0) {
    Vec3 d = path->point(next_) - pos;
    float dist = d.magnitude();
    // A point at zero distance also lands here, so the division below never sees 0. With 1.5 left
    // and a point 1 away, the other 0.5 goes toward the next point.
    if (dist <= left) {
      pos = path->point(next_);
      moved += d;
      left -= dist;
      ++next_;
    } else {
      Vec3 step = d * (left / dist);
      pos += step;
      moved += step;
      left = 0;
    }
  }
  if (next_ >= n) done_ = true;
  o.setPosition(pos);
  face(moved, dt);
}

void PathFollower::face(const Vec3& dir, float dt) {
  Vec3 d = upright ? Vec3{dir.x, 0, dir.z} : dir;
  if (d.sqrMagnitude() < 1e-10f) return;
  SceneObject& o = object();
  o.setRotation(turnToward(o.rotation(), lookRotation(d), turnSpeed > 0 ? turnSpeed * dt : -1.0f));
}

void PathFollower::describe(ClassBuilder<PathFollower>& c) {
  c.field("path", &PathFollower::path)
      .optional()
      .field("speed", &PathFollower::speed)
      .field("turnSpeed", &PathFollower::turnSpeed)
      .field("upright", &PathFollower::upright)
      .op("setPath", &PathFollower::setPath);
}

void registerPathClasses() {
  registerClass<WaypointPath>("WaypointPath");
  registerClass<PathFollower>("PathFollower");
}

}  // namespace bw
