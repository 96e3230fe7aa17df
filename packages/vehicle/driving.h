// The driving package: a raycast-wheel vehicle controller for the bus, the
// touch control scheme selection, and the driver's input.
#pragma once
#include <vector>

#include "platform/services/audio.h"
#include "platform/core/list.h"
#include "platform/core/object.h"
#include "platform/services/physics.h"

namespace bw {

// The on-screen scheme the driver steers with. Keyboard is the desktop's own
// and is never selected by the game.
enum class ControlMode { SteeringWheel, TouchButtons, Gyro, Keyboard };

class DrivingPackage {
 public:
  static void SetControlMode(ControlMode mode);
  static ControlMode CurrentControlMode();
};

// What the driver does this frame, set by the window or the runner:
// throttle and brake pedals 0..1, steering -1 (full left) .. 1 (full right).
// Braking at a standstill engages reverse; the throttle then brakes until
// the bus stands and drives forward again.
struct DrivingInput {
  float throttle = 0, steer = 0, brake = 0;
};
DrivingInput& drivingInput();

// What the driver's displays show of the level, set by the level's logic:
// the route as a line in world space and the station the bus drives to next.
struct RouteGuide {
  std::vector<Vec3> line;
  Vec3 nextStop{};
  bool hasNextStop = false;
};
RouteGuide& routeGuide();

// Metres from `from` to `to` along the line: from the point of the line nearest
// `from` to the one nearest `to`, plus the two ends' straight distances off it.
// The straight distance when the line has fewer than two points.
float distanceAlong(const std::vector<Vec3>& line, const Vec3& from, const Vec3& to);

// Pedals and steering for one physics step, as an automatic driver asks them.
struct DriveCommand {
  float throttle = 0, steer = 0, brake = 0;
};

class VehicleController;

// Takes over the pedals and the wheel from the driver's input while attached.
class VehicleDriver {
 public:
  virtual ~VehicleDriver() = default;
  virtual DriveCommand drive(const VehicleController& v, float dt) = 0;
};

// Channel volumes for an engine speed 0 (idle) .. 1 (top revs): the idle
// sound fades out as the revs rise, the rev sound goes from min to max.
struct EngineSoundMix {
  float idle = 0, rev = 0;
};
EngineSoundMix mixEngineSound(float engineSpeed, float idleVolume, float minVolume, float maxVolume);
// Playback rate of both engine loops (recorded at idle) for an engine speed and
// the road speed as a fraction of top speed: the revs carry the pedal and the
// gear changes, the road speed lifts each higher gear, so the engine climbs as
// the bus gathers speed.
float engineSoundPitch(float engineSpeed, float speedFraction);

// A four-wheeled coach on raycast wheels, rear-wheel drive, front-wheel
// steering. Sits on the bus object next to its PhysicsBody (added when
// missing) and sets the body's mass and centre of mass.
class VehicleController : public Component, public PhysicsStepListener {
 public:
  float mass = 12000;               // kg
  Vec3 centerOfMass{0, 1.1f, 0.3f}; // object frame
  float engineForce = 16000;        // N at the driven wheels, in total
  float brakeForce = 80000;         // N, in total
  float maxSteerAngle = 32;         // degrees, at a standstill
  float maxLateralAcceleration = 4.5f;  // m/s^2: the steering angle shrinks with speed to keep within it
  float steerRate = 2.5f;           // full-lock swings per second for button steering
  float maxSpeed = 75;              // km/h
  float maxReverseSpeed = 15;       // km/h
  // Wheel placement, object frame: axles along z, track along x, suspension
  // mounts at wheelHeight above the object's origin (the road surface).
  float frontAxle = 3.6f, rearAxle = -2.9f, halfTrack = 1.05f, wheelHeight = 1.0f;
  float wheelRadius = 0.52f;
  float suspensionRestLength = 0.6f;
  float suspensionStiffness = 25;
  float suspensionDamping = 3;
  float tyreGrip = 1.2f;
  // Driver's input reaches the bus only while this object is shown; unset,
  // it always does.
  SceneObject* controls = nullptr;
  // Drawn wheels, front left, front right, rear left, rear right.
  List<SceneObject*> wheelModels;
  // Drawn in the cab: turns about its own z with the front wheels, times the ratio.
  SceneObject* steeringWheel = nullptr;
  float steeringRatio = 6;
  // Shown while the brake pedal is pressed.
  SceneObject* brakeLights = nullptr;
  // Engine sound, each 0..1.
  float idleEngineSoundVolume = 0;
  float maxEngineSoundVolume = 0;
  float minEngineSoundVolume = 0;
  AudioChannel* idleSound = nullptr;
  AudioChannel* revSound = nullptr;
  AudioChannel* horn = nullptr;

  // Sounds the horn from its start (the driver's key or button).
  void honk();

  ~VehicleController() override;
  void onEnable() override;
  void onDisable() override;
  void onFrame() override;
  void beforePhysicsStep(float dt) override;
  static void describe(ClassBuilder<VehicleController>& c);

  PhysicsBody* body() const { return body_; }
  bool controlsActive() const;
  // Signed speed along the bus's forward axis.
  float forwardSpeed() const { return body_ ? body_->forwardSpeed() : 0.0f; }
  float speedKmh() const { return forwardSpeed() * 3.6f; }
  int gear() const { return gear_; }  // 1 forward, -1 reverse
  float engineSpeed() const { return engineSpeed_; }
  float steerAngle() const { return steerAngle_; }  // degrees, positive right
  float wheelbase() const { return frontAxle - rearAxle; }
  // The largest steering angle the bus takes at a speed in m/s.
  float steerLimit(float speed) const;
  const DriveCommand& lastCommand() const { return last_; }

  void setDriver(VehicleDriver* d) { driver_ = d; }
  VehicleDriver* driver() const { return driver_; }

 private:
  void applyWheels();
  float steerToward(float target, float dt, bool human) const;
  PhysicsBody* body_ = nullptr;
  VehicleDriver* driver_ = nullptr;
  DriveCommand last_;
  int gear_ = 1;
  float steer_ = 0;  // -1..1
  float steerAngle_ = 0;
  float engineSpeed_ = 0;
  float speedFraction_ = 0;  // of the gear's top speed
  Quat steeringRest_{};
  bool steeringRestKnown_ = false;
};

// Registers VehicleController for scene files.
void registerDrivingClasses();

}  // namespace bw
