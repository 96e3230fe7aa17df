// Drives a bus along its level's route: steers toward the route ahead,
// slows before sharp turns, and stops at the route's end or while the
// driver's controls are hidden. Runs in physics steps, so a drive from the
// same start is the same drive every time.
#pragma once
#include "packages/vehicle/driving.h"
#include "platform/core/list.h"
#include "packages/paths/path.h"

namespace bw {

// The route of every level, by level number.
class RoutePath : public Component {
 public:
  List<WaypointPath*> levels;

  WaypointPath* route(int level) const;
  static void describe(ClassBuilder<RoutePath>& c);
};

// Sits on the bus next to its VehicleController and drives it while enabled.
class Autopilot : public Component, public VehicleDriver {
 public:
  RoutePath* route = nullptr;
  int level = 0;
  float cruiseSpeed = 40;           // km/h
  float cornerSpeed = 12;           // km/h through a right-angle turn
  float brakingDeceleration = 1.5f; // m/s^2 planned ahead of turns and the end
  float arriveDistance = 2;         // m from the last point at which the route ends
  float reachDistance = 5;          // m from a point at which the next one is taken

  void onEnable() override;
  void onDisable() override;
  DriveCommand drive(const VehicleController& v, float dt) override;
  static void describe(ClassBuilder<Autopilot>& c);

  // Starts the route of the level from its first point.
  void restart();
  bool finished() const { return finished_; }
  int nextPoint() const { return next_; }
  // The speed it aims for now, km/h.
  float targetSpeed() const { return targetKmh_; }

 private:
  float plannedSpeed(const WaypointPath& p, const Vec3& pos, float speed) const;
  VehicleController* vehicle_ = nullptr;
  const WaypointPath* drivenPath_ = nullptr;
  Vec3 start_{};
  int next_ = 0;
  bool started_ = false;
  bool finished_ = false;
  float targetKmh_ = 0;
};

// Registers RoutePath and Autopilot for scene files.
void registerAutopilotClasses();

}  // namespace bw
