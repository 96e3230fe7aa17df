// The physics service's engine side: the components, and the world's backend
// found at the first use, so that a start that simulates nothing loads no Bullet.
#include "platform/services/physics.h"

#include <dlfcn.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iostream>

#include "platform/core/engine.h"
#include "platform/core/mainloop.h"

namespace bw {

namespace {
PhysicsWorld* (*makeBackend)() = nullptr;
PhysicsWorld* world = nullptr;  // never destroyed: components may outlive static destruction order
PhysicsWorld::Clock earlyClock;  // until the backend loads
std::string modulePath;

// Into the frame loop (scaled game time) and the process reset, at start-up,
// loaded or not, so that the world keeps its place in both.
void hookIn() {
  // Both registerPhysicsClasses() and physics() come here; a second ticker would advance the world
  // twice a frame.
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  addFrameTicker(FrameService::Physics, [](double realDt) {
    // At time scale 0 this adds nothing, and the clock stands still.
    const double s = realDt * engine().clock.timeScale();
    if (world) world->advance(s);
    else PhysicsWorld::advanceClock(earlyClock, s, nullptr);
  });
  addResetHook([] {
    if (world) world->reset();
    else earlyClock = {};
  });
}
}  // namespace

// Has an effect only before the first physics() call that makes the world, and only if no maker is
// set by then.
void setPhysicsModule(std::string path) { modulePath = std::move(path); }
void setPhysicsBackend(PhysicsWorld* (*make)()) { makeBackend = make; }

PhysicsWorld& physics() {
  if (world) return *world;
  hookIn();
  // The module's own start-up registers its maker.
  if (!makeBackend && !modulePath.empty() && !dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    // Read once into a variable, because dlerror() clears its message when called and may return
    // null.
    const char* why = dlerror();
    std::cerr << "busway: cannot load the physics from " << modulePath << " (" << (why ? why : "?") << ")\n";
  }
  // Reached after a failed load as well as when no module was named; callers get a reference, so
  // there is no way to go on without a world.
  if (!makeBackend) {
    std::cerr << "busway: this build has no physics backend\n";
    std::exit(3);
  }
  world = makeBackend();
  // The world takes over the steps already counted and the unused fraction, so loading late causes
  // no jump in the count.
  world->setClock(earlyClock);
  return *world;
}

void registerPhysicsClasses() {
  registerClass<PhysicsBody>("PhysicsBody");
  registerClass<BoxCollider>("BoxCollider");
  hookIn();
}

// --- PhysicsWorld ---

void PhysicsWorld::advanceClock(Clock& c, double gameSeconds, PhysicsWorld* w) {
  constexpr double step = kPhysicsStep;
  if (gameSeconds > 0) c.accumulator += gameSeconds;
  int taken = 0;
  // The tolerance keeps frames of exactly one step from alternating between zero and two steps.
  while (c.accumulator >= step * (1 - 1e-6) && taken < kMaxStepsPerFrame) {
    // step() counts itself in clock_, which is the same object as c when advance() calls; counting
    // here too would double it.
    if (w) w->step();
    else ++c.steps;  // an empty world's step
    // The tolerance lets a step run when slightly less than one is stored, which would leave a
    // tiny negative rest.
    c.accumulator = std::max(0.0, c.accumulator - step);
    ++taken;
  }
  // Only after the step limit is hit can a whole step remain. The backlog is dropped and the
  // fraction kept: 2.5 steps left become 0.5, so one slow frame does not burden the following
  // ones.
  if (c.accumulator >= step) c.accumulator = std::fmod(c.accumulator, step);
}

void PhysicsWorld::advance(double gameSeconds) {
  advanceClock(clock_, gameSeconds, this);
  // Written once after all steps of the frame, even if none ran, since the fraction still changes.
  writePoses(interpolationFraction());
}

void PhysicsWorld::step() {
  simulateStep();
  // Counted before finishStep(), which therefore runs with the new step number.
  ++clock_.steps;
  finishStep();
}

float PhysicsWorld::interpolationFraction() const {
  // Half a step stored gives 0.5.
  return static_cast<float>(std::clamp(clock_.accumulator / kPhysicsStep, 0.0, 1.0));
}

void PhysicsWorld::reset() {
  // Must come before the clock is cleared, as the argument tells whether any step was taken.
  resetWorld(clock_.steps != 0);
  clock_ = {};
}

// --- PhysicsBody ---

// A component the world never saw needs no world to leave it.
PhysicsBody::~PhysicsBody() {
  if (world) world->remove(*this);
}
// Enabling the first body or collider is what creates the world; leaving uses the plain pointer,
// so it never loads a backend.
void PhysicsBody::onEnable() { physics().add(*this); }
void PhysicsBody::onDisable() {
  if (world) world->remove(*this);
}
void PhysicsBody::onDestroy() {
  if (world) world->remove(*this);
}

void PhysicsBody::describe(ClassBuilder<PhysicsBody>& c) {
  c.field("mass", &PhysicsBody::mass)
      .field("drag", &PhysicsBody::drag)
      .field("angularDrag", &PhysicsBody::angularDrag)
      .field("isKinematic", &PhysicsBody::isKinematic)
      .field("useGravity", &PhysicsBody::useGravity)
      .field("interpolate", &PhysicsBody::interpolate)
      .field("centerOfMass", &PhysicsBody::centerOfMass);
}

Vec3 PhysicsBody::velocity() const {
  BodyMotion m;
  // The world's value counts while the body has a record there; otherwise the last value set is
  // returned.
  return record_ && world->motion(*this, m) ? m.velocity : velocity_;
}
void PhysicsBody::setVelocity(const Vec3& v) {
  // Kept even without a record, so that velocity() can still return it.
  velocity_ = v;
  if (record_) world->setMotion(*this, &v, nullptr);
}
Vec3 PhysicsBody::angularVelocity() const {
  BodyMotion m;
  return record_ && world->motion(*this, m) ? m.spin : angularVelocity_;
}
void PhysicsBody::setAngularVelocity(const Vec3& w) {
  angularVelocity_ = w;
  if (record_) world->setMotion(*this, nullptr, &w);
}
// Signed: 10 straight ahead gives 10, backwards gives -10, and purely sideways gives 0.
float PhysicsBody::forwardSpeed() const { return dot(velocity(), simulatedRotation().forward()); }
Vec3 PhysicsBody::simulatedPosition() const {
  BodyMotion m;
  return record_ && world->motion(*this, m) ? m.position : object().position();
}
Quat PhysicsBody::simulatedRotation() const {
  BodyMotion m;
  return record_ && world->motion(*this, m) ? m.rotation : object().rotation();
}

void PhysicsBody::setWheels(std::vector<WheelSetup> wheels, const SuspensionSetup& s) {
  wheels_ = std::move(wheels);
  // One drive per wheel, in the same order, with earlier forces and steering discarded.
  drive_.assign(wheels_.size(), WheelDrive{});
  suspension_ = s;
  ++wheelsVersion_;
}
void PhysicsBody::clearWheels() {
  // Nothing changes for a body without wheels, so the version stays as it is.
  if (wheels_.empty()) return;
  wheels_.clear();
  drive_.clear();
  ++wheelsVersion_;
}
void PhysicsBody::setWheelDrive(int wheel, float engineForce, float brakeForce, float steerDegrees) {
  // Callers must pass a valid index; the assert is gone in builds with NDEBUG.
  assert(wheel >= 0 && wheel < wheelCount());
  // Replaces all three values at once. A negative brake force becomes 0, while engine force and
  // steering keep their sign.
  drive_[static_cast<size_t>(wheel)] = {engineForce, std::max(0.0f, brakeForce), steerDegrees};
}
// The bw:: is needed because the member's name hides the free function.
WheelState PhysicsBody::wheelState(int wheel) const { return bw::wheelState(wheelInputs(wheel)); }
WheelInputs PhysicsBody::wheelInputs(int wheel) const { return record_ ? world->wheelInputs(*this, wheel) : WheelInputs{}; }
// Inputs that are not present are answered without touching the world, which may not exist yet.
WheelState wheelState(const WheelInputs& in) { return in.present ? world->wheelState(in) : WheelState{}; }
int PhysicsBody::groundedWheels() const {
  int n = 0;
  for (int i = 0; i < wheelCount(); ++i) n += wheelInputs(i).grounded ? 1 : 0;
  return n;
}

// --- BoxCollider ---

BoxCollider::~BoxCollider() {
  // Disabling, onDestroy() and this destructor each call remove(), so it must accept a collider
  // that has already left.
  if (world) world->remove(*this);
}
void BoxCollider::onEnable() { physics().add(*this); }
void BoxCollider::onDisable() {
  if (world) world->remove(*this);
}
void BoxCollider::onDestroy() {
  if (world) world->remove(*this);
}

void BoxCollider::describe(ClassBuilder<BoxCollider>& c) {
  c.field("size", &BoxCollider::size).field("center", &BoxCollider::center).field("isTrigger", &BoxCollider::isTrigger);
}

}  // namespace bw
