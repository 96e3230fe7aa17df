// Waypoint paths and the followers that walk them (the boarding passengers).
#pragma once
#include "platform/core/list.h"
#include "platform/core/object.h"

namespace bw {

// An ordered list of points: the listed objects, or when none are listed the
// children of this object in their order. Points are read live, in world space.
class WaypointPath : public Component {
 public:
  List<SceneObject*> points;

  int count() const;
  Vec3 point(int i) const;
  float length() const;
  static void describe(ClassBuilder<WaypointPath>& c);
};

// Moves its object along its path at a steady speed of game time while
// enabled, turning to face the way it goes, and stops on the last point.
// Assigning another path starts over from that path's first point (the
// object first walks from where it stands to the first point).
class PathFollower : public Component {
 public:
  WaypointPath* path = nullptr;
  float speed = 1.5f;      // units per second
  float turnSpeed = 540;   // degrees per second; 0 or less turns at once
  bool upright = true;     // turns about the vertical only

  void setPath(WaypointPath* p);
  void onFrame() override;
  // Moves by dt seconds of game time.
  void advance(float dt);
  bool finished() const { return done_ && following_ == path; }
  // Index of the point walked toward.
  int nextPoint() const { return next_; }
  static void describe(ClassBuilder<PathFollower>& c);

 private:
  void face(const Vec3& dir, float dt);
  WaypointPath* following_ = nullptr;
  int next_ = 0;
  bool done_ = false;
};

// Turns q toward target by at most maxDegrees (maxDegrees < 0: all the way).
Quat turnToward(const Quat& q, const Quat& target, float maxDegrees);

// Registers WaypointPath and PathFollower for scene files.
void registerPathClasses();

}  // namespace bw
