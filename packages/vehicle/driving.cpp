/*
 * Turns pedals and steering into wheel forces before each physics step, and into sound and model
 * poses at each frame. The step takes its command from an attached driver or else from the shared
 * input, settles the gear, then sets engine force, brake and steering on the body's wheels. It
 * leaves engine speed, steering angle and the last command behind for the frame to read. Control
 * mode and driver input live in one process-wide state that the reset hook restores, and the route
 * guide is a separate shared object.
 */
#include "packages/vehicle/driving.h"

#include <algorithm>
#include <cmath>

#include "platform/core/mainloop.h"

namespace bw {

namespace {

constexpr ControlMode kStartMode = ControlMode::SteeringWheel;

struct DrivingState {
  ControlMode mode = kStartMode;
  DrivingInput input;
};

DrivingState& state() {
  static DrivingState s;
  return s;
}

// Below this speed (m/s) a held pedal may change between forward and reverse.
constexpr float kShiftSpeed = 0.6f;
// Off the pedals the bus slows by engine braking and rolling, and holds still once stopped.
constexpr float kCoastBrake = 0.02f;
// Shares of brakeForce: with 80000 N, coasting brakes with 1600 N and holding with 40000 N.
constexpr float kHoldBrake = 0.5f;
constexpr float kHoldSpeed = 0.4f;
// These gears shape only the engine's sound; the pulling force does not depend on them.
constexpr int kForwardGears = 4;

}  // namespace

void DrivingPackage::SetControlMode(ControlMode mode) { state().mode = mode; }
ControlMode DrivingPackage::CurrentControlMode() { return state().mode; }

DrivingInput& drivingInput() { return state().input; }

RouteGuide& routeGuide() {
  static RouteGuide g;
  return g;
}

namespace {
// Ground-plane distance; the nearest point of segment a-b to p, as a fraction.
float flat(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
// A segment without length yields 0, its start, instead of dividing by zero.
float along(const Vec3& a, const Vec3& b, const Vec3& p) {
  float dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
  return len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / len2, 0.0f, 1.0f) : 0.0f;
}
// Where p projects onto the line: distance from its start along it, and off it.
std::pair<float, float> project(const std::vector<Vec3>& line, const Vec3& p) {
  // run is the length of the segments already passed. The strict comparison lets the earliest
  // segment win a tie, as at a shared corner.
  float best = 1e30f, at = 0, run = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    float t = along(line[i], line[i + 1], p), seg = flat(line[i], line[i + 1]);
    Vec3 q = line[i] + (line[i + 1] - line[i]) * t;
    if (float d = flat(q, p); d < best) {
      best = d;
      at = run + seg * t;
    }
    run += seg;
  }
  return {at, best};
}
}  // namespace

// Heights are ignored and direction does not matter. From 10 m along and 3 m off to 60 m along and
// 4 m off gives 50 + 3 + 4 = 57 m.
float distanceAlong(const std::vector<Vec3>& line, const Vec3& from, const Vec3& to) {
  if (line.size() < 2) return flat(from, to);
  auto [a, offA] = project(line, from);
  auto [b, offB] = project(line, to);
  return std::fabs(b - a) + offA + offB;
}

EngineSoundMix mixEngineSound(float engineSpeed, float idleVolume, float minVolume, float maxVolume) {
  float e = std::clamp(engineSpeed, 0.0f, 1.0f);
  auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  // At half revs, with idle 0.8, min 0.2 and max 0.6, both channels play at 0.4.
  return {unit(idleVolume) * (1 - e), unit(minVolume) + (unit(maxVolume) - unit(minVolume)) * e};
}

float engineSoundPitch(float engineSpeed, float speedFraction) {
  // Ranges from 1 at idle and standstill to 2.6 at top revs and top speed.
  return 1 + 0.9f * std::clamp(engineSpeed, 0.0f, 1.0f) + 0.7f * std::clamp(speedFraction, 0.0f, 1.0f);
}

// The physics world keeps a plain pointer to its listeners, so it must be taken back before this
// object goes.
VehicleController::~VehicleController() { physics().removeStepListener(this); }

// Mass, suspension and wheel placement are copied to the body here, so later edits to those fields
// wait for the next enable. Speeds, forces and steering limits are read afresh at each step.
void VehicleController::onEnable() {
  body_ = object().getComponent<PhysicsBody>();
  if (!body_) body_ = &object().addComponent<PhysicsBody>();
  body_->mass = mass;
  body_->centerOfMass = centerOfMass;
  SuspensionSetup s;
  s.restLength = suspensionRestLength;
  s.stiffness = suspensionStiffness;
  s.compressionDamping = suspensionDamping * 0.8f;
  s.relaxationDamping = suspensionDamping;
  s.frictionSlip = tyreGrip;
  float y = wheelHeight;
  // The order matters: beforePhysicsStep steers the first two wheels and drives the rest, and
  // wheelModels is matched by the same index.
  body_->setWheels({{{-halfTrack, y, frontAxle}, wheelRadius, true, true},
                    {{halfTrack, y, frontAxle}, wheelRadius, true, true},
                    {{-halfTrack, y, rearAxle}, wheelRadius, false, false},
                    {{halfTrack, y, rearAxle}, wheelRadius, false, false}},
                   s);
  physics().addStepListener(this);
}

void VehicleController::onDisable() {
  physics().removeStepListener(this);
  if (body_) body_->clearWheels();
}

bool VehicleController::controlsActive() const { return !controls || controls->activeInHierarchy(); }

float VehicleController::steerLimit(float speed) const {
  float v2 = speed * speed;
  // Near standstill the division below would blow up, and the full angle applies anyway.
  if (v2 < 1e-4f) return maxSteerAngle;
  // Bicycle model: the lateral acceleration at steering angle d is v^2 tan(d) / wheelbase.
  float d = std::atan(wheelbase() * maxLateralAcceleration / v2) * kRadToDeg;
  // With the default 6.5 m wheelbase and 4.5 m/s^2, 10 m/s allows about 16 degrees, while at 5 m/s
  // the formula gives about 49 and maxSteerAngle caps it at 32.
  return std::min(maxSteerAngle, d);
}

// Returns the next steering position and leaves storing it to the caller. The control mode matters
// only for a human; an automatic driver gets the plain rate.
float VehicleController::steerToward(float target, float dt, bool human) const {
  float rate = steerRate;
  if (human) {
    switch (DrivingPackage::CurrentControlMode()) {
      case ControlMode::SteeringWheel: rate = steerRate * 3; break;  // the on-screen wheel is absolute
      case ControlMode::Gyro: {
        // Covers about 63% of the gap in 0.12 s whatever the step length, and bypasses the rate
        // limit below.
        float k = 1 - std::exp(-dt / 0.12f);  // smooths the tilt sensor
        return steer_ + (target - steer_) * k;
      }
      case ControlMode::TouchButtons:
      case ControlMode::Keyboard: break;
    }
  }
  // Back toward the centre faster than away from it, like a self-centring wheel.
  float r = (std::fabs(target) < std::fabs(steer_) ? rate * 1.5f : rate) * dt;
  return steer_ + std::clamp(target - steer_, -r, r);
}

// Hidden controls leave the command at zero, so the bus coasts and then holds. The gear must be
// settled before the pedals are read, since it decides which one pulls and which one brakes.
void VehicleController::beforePhysicsStep(float dt) {
  if (!body_ || body_->wheelCount() == 0) return;
  DriveCommand cmd;
  bool human = !driver_;
  if (driver_) {
    cmd = driver_->drive(*this, dt);
  } else if (controlsActive()) {
    const DrivingInput& in = drivingInput();
    cmd = {in.throttle, in.steer, in.brake};
  }
  cmd.throttle = std::clamp(cmd.throttle, 0.0f, 1.0f);
  cmd.brake = std::clamp(cmd.brake, 0.0f, 1.0f);
  cmd.steer = std::clamp(cmd.steer, -1.0f, 1.0f);
  last_ = cmd;

  float v = forwardSpeed();
  // Only the driver shifts into reverse by braking at a standstill; an automatic driver only goes forward.
  if (!human) gear_ = 1;
  // Braking from speed stays braking until v drops below kShiftSpeed; from then on the same held
  // pedal pulls backward.
  if (human && gear_ > 0 && cmd.brake > 0.05f && cmd.throttle < 0.05f && v < kShiftSpeed) gear_ = -1;
  if (gear_ < 0 && cmd.throttle > 0.05f && v > -kShiftSpeed) gear_ = 1;
  // In reverse the two pedals swap roles.
  float go = gear_ > 0 ? cmd.throttle : cmd.brake;
  float stop = gear_ > 0 ? cmd.brake : cmd.throttle;

  float speed = std::fabs(v);
  float top = (gear_ > 0 ? maxSpeed : maxReverseSpeed) / 3.6f;
  // A top speed of zero counts as already reached, so the taper removes all pull.
  float f = top > 0 ? speed / top : 1.0f;
  // Full pull up to 90% of top speed, none at top speed; a little less as the revs climb.
  float taper = std::clamp((1 - f) / 0.1f, 0.0f, 1.0f);
  // At 90% of top speed, 16000 N falls to 64%, or 10240 N; at 95% the taper halves what is left,
  // giving 4960 N.
  float drive = static_cast<float>(gear_) * go * engineForce * (1 - 0.4f * std::min(f, 1.0f)) * taper;
  float brake = stop * brakeForce;
  // The braking pedal wins when both are pressed.
  if (stop > 0.05f) drive = 0;
  // With both pedals released this replaces the pedal brake: a light drag while rolling, a firm
  // hold once nearly stopped.
  if (go < 0.05f && stop < 0.05f) brake = (speed < kHoldSpeed ? kHoldBrake : kCoastBrake) * brakeForce;

  steer_ = steerToward(cmd.steer, dt, human);
  steerAngle_ = steer_ * steerLimit(speed);

  int driven = 0;
  // Wheels from index 2 on share the engine force, while all wheels share the brake: 8000 N and
  // 20000 N each at the defaults with four wheels.
  for (int i = 0; i < body_->wheelCount(); ++i) driven += i >= 2 ? 1 : 0;
  int n = body_->wheelCount();
  for (int i = 0; i < n; ++i) {
    bool front = i < 2;
    body_->setWheelDrive(i, front || driven == 0 ? 0.0f : drive / static_cast<float>(driven),
                         brake / static_cast<float>(n), front ? steerAngle_ : 0.0f);
  }

  // Engine speed: revs climb through each gear and drop at the change; the pedal adds some.
  float band = std::min(f, 1.0f) * kForwardGears;
  // At 60% of top speed the band is 2.4, so the third gear is 40% through its revs. At top speed
  // the fraction would fall back to 0, hence the fixed 1.
  float inGear = band >= kForwardGears ? 1.0f : band - std::floor(band);
  if (gear_ < 0) inGear = std::min(f, 1.0f);
  float target = std::clamp(0.3f * go + 0.7f * inGear * (speed > 0.3f ? 1.0f : 0.0f), 0.0f, 1.0f);
  // Moves a share of the gap per step so that revs glide; the cap at 1 prevents overshoot with
  // long steps.
  engineSpeed_ += (target - engineSpeed_) * std::min(1.0f, 4 * dt);
  speedFraction_ = std::min(f, 1.0f);
}

void VehicleController::onFrame() {
  EngineSoundMix mix = mixEngineSound(engineSpeed_, idleEngineSoundVolume, minEngineSoundVolume, maxEngineSoundVolume);
  float pitch = engineSoundPitch(engineSpeed_, speedFraction_);
  auto feed = [pitch](AudioChannel* c, float volume) {
    if (!c) return;
    c->setVolume(volume);
    c->setPitch(pitch);
    // A channel starts once it becomes audible. One faded to zero is left running, so it continues
    // without a restart.
    if (volume > 0 && !c->isPlaying()) c->play();
  };
  feed(idleSound, mix.idle);
  feed(revSound, mix.rev);
  applyWheels();
}

namespace {
// A wheel model's pose relative to the bus as drawn, from what it is worked
// out from at this frame: it is read only when drawn, mostly.
struct WheelModelPose final : LatePose {
  // A snapshot of this frame's values, so pose() can run later without reading the bus again. It
  // takes the wheel out of the simulated body's frame and puts it into the drawn one.
  WheelInputs wheel;
  Vec3 simP, p, scale;
  Quat simInv, q;
  Pose pose() const override {
    WheelState w = wheelState(wheel);
    return {p + q * (simInv * (w.position - simP)), q * (simInv * w.rotation), p, q, scale};
  }
};
}  // namespace

// Wheel models follow the simulated wheels, placed relative to the bus as drawn
// (the drawn bus is interpolated between physics steps).
void VehicleController::applyWheels() {
  if (!body_) return;
  Vec3 simP = body_->simulatedPosition();
  Quat simInv = body_->simulatedRotation().inverse();
  Vec3 p = object().position();
  Quat q = object().rotation();
  for (int i = 0; i < wheelModels.count() && i < body_->wheelCount(); ++i) {
    SceneObject* m = wheelModels.items[static_cast<size_t>(i)];
    if (!m) continue;
    WheelInputs in = body_->wheelInputs(i);
    if (!in.present) continue;
    // Only a direct child of the bus can have its pose deferred against the bus's own pose; other
    // models are placed in world space at once.
    if (m->parent() == &object()) {
      auto& late = m->latePose<WheelModelPose>();
      late.wheel = in;
      late.simP = simP;
      late.simInv = simInv;
      late.p = p;
      late.q = q;
      late.scale = object().lossyScale();
      m->poseLater();
      continue;
    }
    WheelState w = wheelState(in);
    m->setPosition(p + q * (simInv * (w.position - simP)));
    m->setRotation(q * (simInv * w.rotation));
  }
  if (steeringWheel) {
    // The rest pose is taken once, and each turn is applied to it afresh, so no error builds up. A
    // 10 degree wheel angle at ratio 6 turns the rim 60 degrees.
    if (!steeringRestKnown_) {
      steeringRest_ = steeringWheel->localRotation();
      steeringRestKnown_ = true;
    }
    // Positive steering is to the right: the rim turns clockwise as the driver sees it.
    steeringWheel->setLocalRotation(steeringRest_ * Quat::angleAxis(-steerAngle_ * steeringRatio, {0, 0, 1}));
  }
  if (brakeLights) {
    bool on = last_.brake > 0.05f;
    // Switches the object only when the state changes, not at every frame.
    if (brakeLights->activeSelf() != on) brakeLights->setActive(on);
  }
}

void VehicleController::describe(ClassBuilder<VehicleController>& c) {
  c.field("mass", &VehicleController::mass)
      .field("centerOfMass", &VehicleController::centerOfMass)
      .field("engineForce", &VehicleController::engineForce)
      .field("brakeForce", &VehicleController::brakeForce)
      .field("maxSteerAngle", &VehicleController::maxSteerAngle)
      .field("maxLateralAcceleration", &VehicleController::maxLateralAcceleration)
      .field("steerRate", &VehicleController::steerRate)
      .field("maxSpeed", &VehicleController::maxSpeed)
      .field("maxReverseSpeed", &VehicleController::maxReverseSpeed)
      .field("frontAxle", &VehicleController::frontAxle)
      .field("rearAxle", &VehicleController::rearAxle)
      .field("halfTrack", &VehicleController::halfTrack)
      .field("wheelHeight", &VehicleController::wheelHeight)
      .field("wheelRadius", &VehicleController::wheelRadius)
      .field("suspensionRestLength", &VehicleController::suspensionRestLength)
      .field("suspensionStiffness", &VehicleController::suspensionStiffness)
      .field("suspensionDamping", &VehicleController::suspensionDamping)
      .field("tyreGrip", &VehicleController::tyreGrip)
      .field("controls", &VehicleController::controls).optional()
      .field("wheelModels", &VehicleController::wheelModels).optional()
      .field("steeringWheel", &VehicleController::steeringWheel).optional()
      .field("steeringRatio", &VehicleController::steeringRatio)
      .field("brakeLights", &VehicleController::brakeLights).optional()
      .field("idleEngineSoundVolume", &VehicleController::idleEngineSoundVolume)
      .field("maxEngineSoundVolume", &VehicleController::maxEngineSoundVolume)
      .field("minEngineSoundVolume", &VehicleController::minEngineSoundVolume)
      .field("idleSound", &VehicleController::idleSound).optional()
      .field("revSound", &VehicleController::revSound).optional()
      .field("horn", &VehicleController::horn).optional();
  c.op("honk", &VehicleController::honk);
}

void VehicleController::honk() {
  if (!horn) return;
  // Stopping first makes a repeated press sound from the beginning again.
  horn->stop();
  horn->play();
}

void registerDrivingClasses() {
  registerPhysicsClasses();
  registerClass<VehicleController>("VehicleController");
  // The static initialiser runs once, so calling this again, as registerAutopilotClasses does,
  // adds no second hook.
  static bool hooked = [] {
    addResetHook([] { state() = DrivingState(); });
    return true;
  }();
  (void)hooked;
}

}  // namespace bw
