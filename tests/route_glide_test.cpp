/*
 * Tests GlideStep(), which moves and turns an object toward a target pose by one frame's share of
 * two rates, and glideAngle(), which measures the degrees between two rotations. The fixture runs
 * one frame first, so the frame length behind a step is 1/60 s. A rate of 60 therefore means 1
 * unit or 1 degree for a call.
 */
#include "route/GlideStep.h"
#include "tests/route_fixture.h"

namespace {
using namespace bw;

class RouteGlideTest : public RouteTest {
 protected:
  void SetUp() override {
    RouteTest::SetUp();
    obj = make("Glider");
    frames(1);  // a frame of 1/60 s for the step to use
  }
  SceneObject* obj = nullptr;
};

TEST_F(RouteGlideTest, PositionStepsByRateTimesFrameOrArrivesExactly) {
  struct Case {
    const char* name;
    Vec3 target;
    float rate;
    Vec3 expected;
  };
  // One step is 60 x 1/60 = 1 unit along the straight line: toward (3, 0, 4), 5 units away, it
  // gives (0.6, 0, 0.8).
  const std::vector<Case> cases = {
      {"partial step", {0, 0, 10}, 60, {0, 0, 1}},
      {"exactly one step away", {0, 0, 1}, 60, {0, 0, 1}},
      {"closer than a step", {0.3f, 0, 0.4f}, 60, {0.3f, 0, 0.4f}},
      {"zero rate", {0, 0, 10}, 0, {0, 0, 0}},
      {"already there", {0, 0, 0}, 0, {0, 0, 0}},
      {"diagonal", {3, 0, 4}, 60, {0.6f, 0, 0.8f}},
      {"negative rate moves away", {0, 0, 10}, -60, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    obj->setPosition({});
    obj->setRotation({});
    GlideStep(*obj, c.target, Quat{}, c.rate, 0);
    EXPECT_NEAR(obj->position().x, c.expected.x, 1e-5);
    EXPECT_NEAR(obj->position().y, c.expected.y, 1e-5);
    EXPECT_NEAR(obj->position().z, c.expected.z, 1e-5);
  }
  obj->setPosition({});
  GlideStep(*obj, {0.3f, 0, 0.4f}, Quat{}, 60, 0);
  EXPECT_EQ(obj->position(), (Vec3{0.3f, 0, 0.4f}));  // arrival is exact, not approximate
}

TEST_F(RouteGlideTest, RotationTurnsAtMostTheTurnRate) {
  struct Case {
    const char* name;
    float startYaw, targetYaw, turnRate;
    float angleLeft;
  };
  // A yaw of 350 is 10 degrees away the short way round, so one degree of turn leaves 9.
  const std::vector<Case> cases = {
      {"one degree a frame", 0, 90, 60, 89},
      {"zero turn rate", 0, 90, 0, 90},
      {"more than enough", 0, 0.5f, 60, 0},
      {"the shorter way round", 0, 350, 60, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    obj->setPosition({});
    obj->setRotation(Quat::euler({0, c.startYaw, 0}));
    const Quat target = Quat::euler({0, c.targetYaw, 0});
    GlideStep(*obj, {}, target, 0, c.turnRate);
    EXPECT_NEAR(glideAngle(obj->rotation(), target), c.angleLeft, 0.01f);
  }
}

// A quaternion and its negation describe the same rotation, so the angle must be exactly 0.
TEST_F(RouteGlideTest, AngleIsZeroForTheSameOrOppositeQuaternion) {
  const Quat q = Quat::euler({10, 20, 30});
  EXPECT_EQ(glideAngle(q, q), 0);
  EXPECT_EQ(glideAngle(q, Quat{-q.x, -q.y, -q.z, -q.w}), 0);
  EXPECT_NEAR(glideAngle(Quat{}, Quat::euler({0, 90, 0})), 90, 1e-3);
  EXPECT_NEAR(glideAngle(Quat{}, Quat::euler({0, 180, 0})), 180, 1e-3);
}

TEST_F(RouteGlideTest, StandsStillAtTimeScaleZero) {
  engine().clock.setTimeScale(0);
  // This frame carries the new time scale into the frame length; the step would otherwise still
  // use 1/60 s.
  frames(1);
  obj->setPosition({1, 2, 3});
  obj->setRotation(Quat::euler({0, 40, 0}));
  GlideStep(*obj, {0, 0, 0}, Quat{}, 100, 100);
  EXPECT_EQ(obj->position(), (Vec3{1, 2, 3}));
  EXPECT_NEAR(glideAngle(obj->rotation(), Quat{}), 40, 1e-3);
}

}  // namespace
