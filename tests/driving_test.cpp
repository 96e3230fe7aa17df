#include <cmath>

#include "tests/bus_scene.h"
#include "tests/testing.h"

namespace {
using namespace bw;
using busscene::yawOf;

class Tags : public Component {
 public:
  std::vector<std::string> seen;
  void onTriggerEnter(SceneObject& volume) override { seen.push_back(volume.tag()); }
  static void describe(ClassBuilder<Tags>&) {}
};

class DrivingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    busscene::registerClasses();
    registerClass<Tags>("DrivingTags");
    busscene::road();
    bus = busscene::coach();
    frames(60);  // settle on the suspension
  }
  void drive(float throttle, float steer, float brake, double seconds) {
    drivingInput() = {throttle, steer, brake};
    frames(static_cast<int>(std::lround(seconds * 60)));
  }
  float kmh() const { return bus.vehicle->speedKmh(); }
  Vec3 at() const { return bus.body->simulatedPosition(); }
  busscene::Bus bus{};
};

TEST_F(DrivingTest, StandsLevelOnItsFourWheels) {
  EXPECT_EQ(bus.body->groundedWheels(), 4);
  EXPECT_NEAR(at().y, 0.0f, 0.05f);
  EXPECT_GT(bus.object->rotation().up().y, 0.999f);
  EXPECT_LT(std::fabs(kmh()), 0.2f);
  // Released pedals hold it still.
  drive(0, 0, 0, 5);
  EXPECT_LT(distance(at(), Vec3{}), 0.05f);
}

TEST_F(DrivingTest, AcceleratesToATopSpeedOfACoachAndDrivesStraight) {
  drive(1, 0, 0, 10);
  EXPECT_GT(kmh(), 30);
  EXPECT_LT(kmh(), 60);
  drive(1, 0, 0, 30);
  EXPECT_GT(kmh(), 65);
  EXPECT_LT(kmh(), 80);
  EXPECT_GT(at().z, 450);
  EXPECT_LT(std::fabs(at().x), 1.0f);
  EXPECT_GT(bus.object->rotation().up().y, 0.99f);
  EXPECT_EQ(bus.body->groundedWheels(), 4);
}

TEST_F(DrivingTest, BrakesToAStopThenReversesAndDrivesForwardAgain) {
  drive(1, 0, 0, 15);
  float from = kmh();
  ASSERT_GT(from, 40);
  float z0 = at().z;
  int n = 0;
  drivingInput() = {0, 0, 1};
  while (kmh() > 0.5f && n < 600) {
    frames(1);
    ++n;
  }
  float stoppingDistance = at().z - z0;
  // A coach stops from 40-50 km/h in some 10-25 m, within a few seconds.
  EXPECT_GT(stoppingDistance, 8);
  EXPECT_LT(stoppingDistance, 30);
  EXPECT_LT(n, 5 * 60);
  EXPECT_GT(bus.object->rotation().up().y, 0.99f);
  // Still braking at a standstill: reverse, slowly.
  drive(0, 0, 1, 8);
  EXPECT_EQ(bus.vehicle->gear(), -1);
  EXPECT_LT(kmh(), -8);
  EXPECT_GT(kmh(), -16);
  // The throttle brakes the reversing bus and then drives it forward.
  drive(1, 0, 0, 6);
  EXPECT_EQ(bus.vehicle->gear(), 1);
  EXPECT_GT(kmh(), 10);
}

TEST_F(DrivingTest, SteersOnTheTurningCircleOfACoach) {
  struct Case {
    float steer;
    float yawSign;
  };
  for (Case c : {Case{1, 1}, Case{-1, -1}}) {
    SCOPED_TRACE(c.steer);
    engine().resetProcessState();
    busscene::road();
    bus = busscene::coach();
    frames(60);
    // Creep at walking pace on full lock: the rear axle draws the turning circle.
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    float turned = 0, lastYaw = 0;
    for (int i = 0; i < 60 * 40; ++i) {
      drivingInput() = {kmh() < 8 ? 0.4f : 0.0f, c.steer, 0};
      frames(1);
      Vec3 rear = at() + bus.body->simulatedRotation().forward() * bus.vehicle->rearAxle;
      minX = std::min(minX, rear.x), maxX = std::max(maxX, rear.x);
      minZ = std::min(minZ, rear.z), maxZ = std::max(maxZ, rear.z);
      float yaw = yawOf(bus.body->simulatedRotation());
      float d = yaw - lastYaw;
      if (d > 180) d -= 360;
      if (d < -180) d += 360;
      turned += d;
      lastYaw = yaw;
    }
    EXPECT_GT(turned * c.yawSign, 360);  // at least one full circle, the right way round
    float diameter = std::max(maxX - minX, maxZ - minZ);
    EXPECT_GT(diameter, 14);
    EXPECT_LT(diameter, 26);
    EXPECT_GT(bus.object->rotation().up().y, 0.99f);
  }
}

TEST_F(DrivingTest, HighSpeedSteeringStaysOnItsWheels) {
  drive(1, 0, 0, 30);
  ASSERT_GT(kmh(), 60);
  drive(1, 1, 0, 6);
  EXPECT_EQ(bus.body->groundedWheels(), 4);
  EXPECT_GT(bus.object->rotation().up().y, 0.95f);
  EXPECT_GT(kmh(), 40);
  EXPECT_LE(std::fabs(bus.vehicle->steerAngle()), bus.vehicle->steerLimit(kmh() / 3.6f) + 0.5f);
}

TEST_F(DrivingTest, InputReachesTheBusOnlyWhileItsControlsAreShown) {
  SceneObject& canvas = engine().world.create("Canvas");
  SceneObject& controls = engine().world.create("Controls", &canvas);
  bus.vehicle->controls = &controls;
  hide(&canvas);  // the controls' own flag is on, their parent's off
  drive(1, 1, 0, 3);
  EXPECT_LT(std::fabs(kmh()), 0.2f);
  EXPECT_LT(distance(at(), Vec3{}), 0.05f);
  show(&canvas);
  drive(1, 0, 0, 3);
  EXPECT_GT(kmh(), 8);
  // Hidden again while moving: the pedals are off and the bus rolls out.
  float v = kmh();
  hide(&controls);
  drive(1, 0, 0, 2);
  EXPECT_LT(kmh(), v);
  EXPECT_FLOAT_EQ(bus.vehicle->lastCommand().throttle, 0);
}

TEST_F(DrivingTest, ControlModeIsSetAndReadBack) {
  for (ControlMode m : {ControlMode::TouchButtons, ControlMode::Gyro, ControlMode::SteeringWheel, ControlMode::Keyboard}) {
    DrivingPackage::SetControlMode(m);
    EXPECT_EQ(DrivingPackage::CurrentControlMode(), m);
  }
  // A fresh process starts on the steering wheel.
  DrivingPackage::SetControlMode(ControlMode::Gyro);
  engine().resetProcessState();
  EXPECT_EQ(DrivingPackage::CurrentControlMode(), ControlMode::SteeringWheel);
}

TEST_F(DrivingTest, EngineSoundVolumesFollowTheSettingsAndTheRevs) {
  struct Case {
    float revs, idle, min, max;
    EngineSoundMix want;
  };
  for (Case c : {Case{0, 1, 1, 1, {1, 1}}, Case{1, 1, 1, 1, {0, 1}}, Case{0.5f, 1, 0.2f, 0.8f, {0.5f, 0.5f}},
                 Case{0.3f, 0, 0, 0, {0, 0}}, Case{2, 3, -1, 1, {0, 1}}}) {
    EngineSoundMix m = mixEngineSound(c.revs, c.idle, c.min, c.max);
    EXPECT_FLOAT_EQ(m.idle, c.want.idle) << c.revs;
    EXPECT_FLOAT_EQ(m.rev, c.want.rev) << c.revs;
  }
  auto& idle = bus.object->addComponent<AudioChannel>();
  auto& rev = bus.object->addComponent<AudioChannel>();
  bus.vehicle->idleSound = &idle;
  bus.vehicle->revSound = &rev;
  frames(1);
  EXPECT_FALSE(idle.isPlaying());  // the engine sounds start silent
  bus.vehicle->idleEngineSoundVolume = bus.vehicle->maxEngineSoundVolume = bus.vehicle->minEngineSoundVolume = 1;
  frames(1);
  EXPECT_TRUE(idle.isPlaying());
  EXPECT_TRUE(rev.isPlaying());
  drive(1, 0, 0, 4);
  EXPECT_GT(bus.vehicle->engineSpeed(), 0.3f);
  EXPECT_LT(idle.volume, 0.7f);
  EXPECT_FLOAT_EQ(rev.volume, 1);
}

TEST_F(DrivingTest, TheEnginePitchClimbsWithSpeedRisesWithThePedalAndDipsAtEachChange) {
  auto& idle = bus.object->addComponent<AudioChannel>();
  auto& rev = bus.object->addComponent<AudioChannel>();
  bus.vehicle->idleSound = &idle;
  bus.vehicle->revSound = &rev;
  bus.vehicle->idleEngineSoundVolume = bus.vehicle->maxEngineSoundVolume = bus.vehicle->minEngineSoundVolume = 1;
  drive(0, 0, 0, 1);
  EXPECT_NEAR(idle.pitch, 1, 0.01f);  // idle is the loops as recorded
  // Full throttle to top speed: the highest pitch in each gear tops the one
  // before, and each change drops it.
  std::vector<float> peaks{idle.pitch};
  bool falling = false;  // since a change, until the revs climb again
  for (int i = 0; i < 60 * 40; ++i) {
    float last = idle.pitch;
    drive(1, 0, 0, 1 / 60.0);
    ASSERT_FLOAT_EQ(rev.pitch, idle.pitch);
    if (falling) {
      falling = idle.pitch <= last;
      peaks.back() = idle.pitch;
    } else if (idle.pitch < peaks.back() - 0.2f) {
      falling = true;
      peaks.push_back(idle.pitch);
    } else {
      peaks.back() = std::max(peaks.back(), idle.pitch);
    }
  }
  EXPECT_GT(kmh(), 65);
  EXPECT_EQ(peaks.size(), 4u);  // four gears
  for (size_t g = 1; g < peaks.size(); ++g) EXPECT_GT(peaks[g], peaks[g - 1]) << "gear " << g + 1;
  // Off the pedal the revs fall at once; on it again they come back.
  float held = idle.pitch, speed = kmh();
  drive(0, 0, 0, 0.5);
  EXPECT_LT(idle.pitch, held - 0.1f);
  EXPECT_GT(kmh(), speed - 3);
  drive(1, 0, 0, 1);
  EXPECT_GT(idle.pitch, held - 0.05f);
}

TEST_F(DrivingTest, WheelsKeepTheRoadInsideLowTriggerVolumesAndEachVolumeReportsOnce) {
  auto& tags = bus.object->addComponent<Tags>();
  busscene::box("Right", {0, 0.5f, 40}, {8, 1, 10}, true, "TurnRight");
  busscene::box("Pick", {0, 1, 80}, {8, 2, 10}, true, "Pick");
  drivingInput() = {1, 0, 0};
  int grounded = 4;
  for (int i = 0; i < 60 * 14; ++i) {
    frames(1);
    grounded = std::min(grounded, bus.body->groundedWheels());
  }
  ASSERT_GT(at().z, 100);
  EXPECT_EQ(grounded, 4);
  EXPECT_EQ(tags.seen, (std::vector<std::string>{"TurnRight", "Pick"}));
}

// Wheels stand on the static boxes where they are now: one laid under the bus,
// moved away, brought back, beside sensor volumes the wheels never stand on.
TEST_F(DrivingTest, WheelsStandOnStaticBoxesWhereverGameCodeMovesThem) {
  busscene::box("Wide", {0, 1, 0}, {30, 3, 40}, true, "Wide");
  busscene::box("Low", {0, 0.05f, 0}, {10, 0.1f, 20}, true, "Low");
  auto wheelsY = [&] {
    float y = 0;
    for (int i = 0; i < 4; ++i) y += bus.body->wheelState(i).position.y / 4;
    return y;
  };
  frames(30);
  const float onRoad = wheelsY();
  SceneObject& plate = busscene::box("Plate", {0, 0.1f, 0}, {8, 0.2f, 20}, false);
  struct Step {
    Vec3 plateAt;
    float rise;
  };
  for (Step st : {Step{{0, 0.1f, 0}, 0.2f}, Step{{100, 0.1f, 0}, 0}, Step{{0, 0.1f, 0}, 0.2f}, Step{{0, -0.1f, 0}, 0}}) {
    plate.setPosition(st.plateAt);
    frames(3);  // a box laid under the wheels carries them at once
    if (st.rise > 0) {
      EXPECT_EQ(bus.body->groundedWheels(), 4) << st.plateAt.x << " " << st.plateAt.y;
    }
    frames(120);  // and once the box has settled in the broadphase
    EXPECT_EQ(bus.body->groundedWheels(), 4) << st.plateAt.x << " " << st.plateAt.y;
    EXPECT_NEAR(wheelsY() - onRoad, st.rise, 0.03f) << st.plateAt.x << " " << st.plateAt.y;
  }
}

// Wheels find the plate under them wherever it lies: far from the origin, turned,
// two plates meeting at a seam under the wheels, a plate whose edge is just
// inside the tyres' line, and a plate beside the bus that carries nothing.
TEST_F(DrivingTest, WheelsStandOnThePlateUnderThemWhereverItLies) {
  struct Case {
    const char* name;
    Vec3 busAt;
    std::vector<std::pair<Vec3, Vec3>> plates;  // centre, size; each 0.2 m thick, top at 0.2
    float yaw;                                   // of every plate
    float rise;                                  // of the wheels
  };
  const float edge = 1.05f - 0.01f;  // the wheels' half track, less a centimetre
  const std::vector<Case> cases = {
      {"far out", {900, 0, -900}, {{{900, 0.1f, -900}, {6, 0.2f, 16}}}, 0, 0.2f},
      {"turned", {0, 0, 0}, {{{0, 0.1f, 0}, {8, 0.2f, 8}}}, 45, 0.2f},
      {"seam", {0, 0, 0}, {{{0, 0.1f, -5}, {6, 0.2f, 10}}, {{0, 0.1f, 5}, {6, 0.2f, 10}}}, 0, 0.2f},
      {"edges", {0, 0, 0}, {{{edge + 2, 0.1f, 0}, {4, 0.2f, 16}}, {{-edge - 2, 0.1f, 0}, {4, 0.2f, 16}}}, 0, 0.2f},
      {"beside", {0, 0, 0}, {{{5, 0.1f, 0}, {4, 0.2f, 16}}}, 0, 0},
  };
  for (const Case& c : cases) {
    bus.object->setPosition(c.busAt);
    bus.object->setRotation(Quat{});
    frames(60);
    float before = 0;
    for (int i = 0; i < 4; ++i) before += bus.body->wheelState(i).position.y / 4;
    std::vector<SceneObject*> laid;
    for (auto& [at, size] : c.plates) {
      laid.push_back(&busscene::box("Plate", at, size, false));
      laid.back()->setRotation(Quat::euler({0, c.yaw, 0}));
    }
    frames(120);
    float after = 0;
    for (int i = 0; i < 4; ++i) after += bus.body->wheelState(i).position.y / 4;
    EXPECT_EQ(bus.body->groundedWheels(), 4) << c.name;
    EXPECT_NEAR(after - before, c.rise, 0.03f) << c.name;
    for (SceneObject* o : laid) o->destroy();
    frames(1);
  }
}

// A crate under a wheel goes on carrying it once it has fallen asleep (and
// Bullet has moved it among the boxes that do not move), and after game code
// has taken it away and put it back.
TEST_F(DrivingTest, AWheelStandsOnABodyThatFellAsleepUnderIt) {
  frames(30);
  const WheelState before = bus.body->wheelState(0);
  SceneObject& crate = engine().world.create("Crate");
  const Vec3 under{before.position.x, 0.05f, before.position.z};
  crate.setPosition(under);
  auto& body = crate.addComponent<PhysicsBody>();
  body.mass = 50;
  crate.addComponent<BoxCollider>().size = {1.2f, 0.1f, 1.2f};
  struct Step {
    Vec3 at;
    float rise;
  };
  for (Step st : {Step{under, 0.1f}, Step{{40, 0.05f, 0}, 0}, Step{under, 0.1f}}) {
    crate.setPosition(st.at);
    frames(60 * 4);  // long enough to fall asleep
    EXPECT_NEAR(body.velocity().y, 0, 1e-3f);
    EXPECT_TRUE(bus.body->wheelState(0).grounded);
    EXPECT_NEAR(bus.body->wheelState(0).position.y - before.position.y, st.rise, 0.03f) << st.at.x;
  }
}

// What a wheel is worked out from, kept at one frame, gives that frame's wheel
// later, after the bus has driven on and game code has put it elsewhere.
TEST_F(DrivingTest, WheelInputsKeptAtAFrameGiveThatFramesWheelsLater) {
  drive(1, 0.5f, 0, 2);
  std::vector<WheelInputs> kept;
  std::vector<WheelState> then;
  for (int i = 0; i < 4; ++i) {
    kept.push_back(bus.body->wheelInputs(i));
    then.push_back(bus.body->wheelState(i));
  }
  drive(1, -0.5f, 0, 1);
  bus.object->setPosition({20, 1, 5});
  frames(1);
  for (int i = 0; i < 4; ++i) {
    const WheelState w = wheelState(kept[static_cast<size_t>(i)]);
    const WheelState& t = then[static_cast<size_t>(i)];
    EXPECT_TRUE(w.present && w.position == t.position && w.rotation == t.rotation) << i;
    EXPECT_EQ(w.grounded, t.grounded) << i;
    EXPECT_EQ(w.skid, t.skid) << i;
    EXPECT_FALSE(bus.body->wheelState(i).position == t.position) << i;
  }
}

// A kinematic chassis' wheels are posed by the step itself, a moving one's
// afterwards from what they are posed from: the two ways agree.
TEST_F(DrivingTest, AKinematicBusPosesItsWheelsAsAMovingOneDoes) {
  busscene::Bus moving = busscene::coach({-40, 10, 0}, 30), kinematic = busscene::coach({40, 10, 0}, 30);
  moving.body->useGravity = false;  // both hang still, clear of the road, at the same turn
  kinematic.body->isKinematic = true;
  frames(3);
  for (int i = 0; i < 4; ++i) {
    const WheelState m = moving.body->wheelState(i), k = kinematic.body->wheelState(i);
    ASSERT_TRUE(m.present && k.present) << i;
    EXPECT_FALSE(m.grounded || k.grounded) << i;
    const Vec3 dm = m.position - moving.object->position(), dk = k.position - kinematic.object->position();
    EXPECT_GT(dm.magnitude(), 1) << i;  // out at the corners
    EXPECT_NEAR(distance(dm, dk), 0, 1e-4f) << i;
    EXPECT_NEAR(std::fabs(dot(m.rotation, k.rotation)), 1, 1e-5f) << i;
  }
}

TEST_F(DrivingTest, TheSameDriveGivesTheSameBusBitForBit) {
  auto run = [&] {
    engine().resetProcessState();
    busscene::road();
    bus = busscene::coach({3, 0, -2}, 30);
    drive(1, 0.4f, 0, 6);
    drive(0, -1, 0.5f, 3);
    return std::pair(at(), bus.body->simulatedRotation());
  };
  auto a = run(), b = run();
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
}

}  // namespace

// The driver's distance to the next stop follows the route round its corners.
TEST(RouteGuideTest, DistanceAlongTheRouteRoundItsCorners) {
  const std::vector<bw::Vec3> route = {{0, 0, 0}, {0, 0, 100}, {50, 0, 100}};
  struct Case {
    const char* what;
    std::vector<bw::Vec3> line;
    bw::Vec3 from, to;
    float metres;
  } cases[] = {
      {"along the first leg", route, {0, 0, 20}, {0, 0, 90}, 70},
      {"round the corner", route, {0, 0, 20}, {50, 0, 100}, 130},
      {"off the road at both ends", route, {3, 0, 20}, {50, 0, 104}, 137},
      {"already past it: the gap back", route, {0, 0, 90}, {0, 0, 20}, 70},
      {"no route: straight", {}, {0, 0, 0}, {30, 0, 40}, 50},
      {"heights do not count", route, {0, 5, 0}, {0, 0, 100}, 100},
  };
  for (const Case& c : cases) EXPECT_NEAR(bw::distanceAlong(c.line, c.from, c.to), c.metres, 0.01f) << c.what;
}
