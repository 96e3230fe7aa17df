// Rigid bodies, box colliders and trigger volumes on a fixed-step world.
//
// The world takes one step of kPhysicsStep seconds of game time at a time,
// from a frame ticker that feeds it the frame's scaled time (time scale 0
// freezes it). Between steps the objects of moving bodies are drawn at a pose
// interpolated between the last two steps.
//
// The scene's transforms stay the truth for code that moves objects directly:
// when game code sets the pose of a body's object, the body is teleported
// there at the next step (its velocity is kept).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace bw {

inline constexpr float kPhysicsStep = 1.0f / 60.0f;
// Frames longer than this many steps drop the rest instead of catching up.
inline constexpr int kMaxStepsPerFrame = 8;

// Collision groups. Static geometry meets bodies and wheel rays; bodies meet
// everything; a vehicle's chassis meets static geometry, bodies, other
// vehicles and sensors but no wheel ray (so wheels never stand on a chassis);
// sensors meet bodies and vehicles only (so wheels never stand in a volume).
// Queries (raycast) see everything but sensors.
enum CollisionGroup : int {
  kGroupStatic = 1,
  kGroupBody = 2,
  kGroupVehicle = 4,
  kGroupSensor = 8,
  kGroupWheelRay = 16,
  kGroupQuery = 32,
};

struct BodyRecord;
struct ColliderRecord;
struct PhysicsAccess;

// One wheel of a raycast vehicle, in the body's object frame.
struct WheelSetup {
  Vec3 position;       // where the suspension is fixed to the chassis
  float radius = 0.5f;
  bool steered = false;
  bool front = false;
};

struct SuspensionSetup {
  float restLength = 0.6f;     // m
  float maxTravel = 0.3f;      // m
  float stiffness = 25.0f;     // per unit chassis mass, 1/s^2
  float compressionDamping = 2.6f;
  float relaxationDamping = 3.4f;
  float frictionSlip = 2.0f;   // tyre grip, as a friction coefficient
  float rollInfluence = 0.05f; // 0: side forces do not roll the chassis
};

struct WheelState {
  bool present = false;  // the body is simulated with this wheel
  bool grounded = false;
  Vec3 position;   // world centre of the wheel
  Quat rotation;   // world pose of the wheel, steering and spin included
  float skid = 1;  // 1 full grip, toward 0 sliding
};

// What a wheel's state is worked out from, as the last step left it: kept by
// value, it gives the same WheelState after the world has moved on, so that a
// pose read only when drawn need not be worked out at every frame.
struct WheelInputs {
  bool present = false;
  bool grounded = false;
  // The pose itself, where it is not worked out from the rest (a kinematic chassis).
  bool posed = false;
  Vec3 position;
  Quat rotation;
  Vec3 chassisOrigin;      // the chassis' centre of mass when the wheel was posed
  Vec3 chassisBasis[3];    // its rotation, by rows
  Vec3 mount, down, axle;  // in the chassis' frame
  float steering = 0, spin = 0, suspension = 0, skid = 1;
};
WheelState wheelState(const WheelInputs& in);

// The rigid body of its object. Colliders on the object and on descendants
// without a body of their own make up its shape; without any collider it
// falls through everything.
class PhysicsBody : public Component {
 public:
  float mass = 1;
  // Linear drag: each physics step multiplies the velocity by
  // max(0, 1 - drag * kPhysicsStep). Angular drag does the same to the spin.
  float drag = 0;
  float angularDrag = 0.05f;
  bool isKinematic = false;  // moved only by its transform
  bool useGravity = true;
  bool interpolate = true;
  Vec3 centerOfMass{};  // in the object's frame

  ~PhysicsBody() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  static void describe(ClassBuilder<PhysicsBody>& c);

  // World velocity in units per second; spin in radians per second.
  Vec3 velocity() const;
  void setVelocity(const Vec3& v);
  Vec3 angularVelocity() const;
  void setAngularVelocity(const Vec3& w);
  // Velocity along the object's forward axis.
  float forwardSpeed() const;
  // Pose of the last physics step (the transform lags it by the interpolation).
  Vec3 simulatedPosition() const;
  Quat simulatedRotation() const;

  // Raycast wheels turn the body into a vehicle chassis.
  void setWheels(std::vector<WheelSetup> wheels, const SuspensionSetup& s);
  void clearWheels();
  int wheelCount() const { return static_cast<int>(wheels_.size()); }
  // Applied at every following step: engine force and brake force in
  // newtons, steering angle in degrees (positive turns right).
  void setWheelDrive(int wheel, float engineForce, float brakeForce, float steerDegrees);
  WheelState wheelState(int wheel) const;  // wheelState(wheelInputs(wheel))
  WheelInputs wheelInputs(int wheel) const;
  int groundedWheels() const;

 private:
  friend struct PhysicsAccess;
  struct WheelDrive {
    float engine = 0, brake = 0, steer = 0;
  };
  BodyRecord* record_ = nullptr;
  Vec3 velocity_{}, angularVelocity_{};  // while the body is not in the world
  std::vector<WheelSetup> wheels_;
  std::vector<WheelDrive> drive_;
  SuspensionSetup suspension_;
  uint32_t wheelsVersion_ = 0;
};

// A box. Solid: part of the body above it, or static geometry when there is
// none. Trigger: a sensor volume; when a body's collider first reaches into
// it, every component of the body's object gets onTriggerEnter(volume object).
class BoxCollider : public Component {
 public:
  Vec3 size{1, 1, 1};
  Vec3 center{};
  bool isTrigger = false;

  ~BoxCollider() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  static void describe(ClassBuilder<BoxCollider>& c);

 private:
  friend struct PhysicsAccess;
  ColliderRecord* record_ = nullptr;
};

// Called at every physics step before the world moves (vehicle controls).
class PhysicsStepListener {
 public:
  virtual ~PhysicsStepListener() = default;
  virtual void beforePhysicsStep(float dt) = 0;
};

struct RayHit {
  Vec3 point, normal;
  float distance = 0;
  SceneObject* object = nullptr;
};

// A built body's motion, as the last physics step left it.
struct BodyMotion {
  Vec3 velocity, spin;
  Vec3 position;
  Quat rotation;
};

// The world behind every body and collider, one per process. Its backend
// (Bullet) is a module the headless start never loads: the first physics use
// loads it.
class PhysicsWorld {
 public:
  virtual ~PhysicsWorld() = default;

  // Adds game time and takes the whole steps it covers, then poses the
  // objects of interpolated bodies between the last two steps.
  void advance(double gameSeconds);
  // One step of kPhysicsStep, regardless of the accumulated time.
  void step();
  uint64_t steps() const { return clock_.steps; }
  // Fraction of a step accumulated but not yet taken.
  float interpolationFraction() const;

  virtual Vec3 gravity() const = 0;
  virtual void setGravity(const Vec3& g) = 0;

  // Closest hit among static geometry and bodies (never sensors).
  virtual bool raycast(const Vec3& from, const Vec3& to, RayHit& hit) const = 0;

  virtual void addStepListener(PhysicsStepListener* l) = 0;
  virtual void removeStepListener(PhysicsStepListener* l) = 0;

  // Drops every simulated object; registered components are rebuilt at the next step.
  void reset();

  // The components' side: registration while enabled, and the state of a
  // body the world has built (false while it has none).
  virtual void add(PhysicsBody& b) = 0;
  virtual void add(BoxCollider& c) = 0;
  virtual void remove(PhysicsBody& b) = 0;
  virtual void remove(BoxCollider& c) = 0;
  virtual bool motion(const PhysicsBody& b, BodyMotion& m) const = 0;
  virtual void setMotion(PhysicsBody& b, const Vec3* velocity, const Vec3* spin) = 0;
  virtual WheelInputs wheelInputs(const PhysicsBody& b, int wheel) const = 0;
  virtual WheelState wheelState(const WheelInputs& in) const = 0;

  // The game time the world has taken as steps and holds toward the next
  // one; kept by the engine before the backend loads, so that a world loaded
  // late steps on the same frames as one there from the start.
  struct Clock {
    uint64_t steps = 0;
    double accumulator = 0;
  };
  void setClock(const Clock& c) { clock_ = c; }
  static void advanceClock(Clock& c, double gameSeconds, PhysicsWorld* w);

 protected:
  // The backend's step, in two halves: the world moves, the step is
  // counted, then the step's results (trigger entries) are delivered.
  virtual void simulateStep() = 0;
  virtual void finishStep() = 0;
  // Poses the objects after the frame's steps.
  virtual void writePoses(float alpha) = 0;
  // Back to an empty world; stepped: whether the world has taken a step since the last reset.
  virtual void resetWorld(bool stepped) = 0;

 private:
  Clock clock_;
};

// The world; the first call loads the backend and hooks the world into the
// frame loop (scaled game time) and the process reset.
PhysicsWorld& physics();
// Where the backend module is, for a build that loads it (set before the first use).
void setPhysicsModule(std::string path);
// The backend's maker, set by the backend as it loads (linked in, or the module).
void setPhysicsBackend(PhysicsWorld* (*make)());

// Registers PhysicsBody and BoxCollider for scene files.
void registerPhysicsClasses();

}  // namespace bw
