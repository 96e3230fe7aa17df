/*
 * Runs path followers and a self-driving bus along waypoint paths built in place, and checks where
 * they are after a counted number of frames, 60 to the second. The followers move by exact steps,
 * so their end positions are compared for equality. The bus is driven through its physics, so its
 * tests use tolerances on speed, position and distance from the route. The bus fixture builds on
 * the path fixture: classes are registered first, then come the road, the bus and an empty route
 * that each test fills before driving.
 */
#include <cmath>

#include "tests/bus_scene.h"
#include "tests/testing.h"

namespace {
using namespace bw;

class PathTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    busscene::registerClasses();
  }
  // A path whose points are children of its object.
  WaypointPath& path(const char* name, std::initializer_list<Vec3> pts) {
    SceneObject& o = engine().world.create(name);
    for (const Vec3& p : pts) engine().world.create("P", &o).setPosition(p);
    return o.addComponent<WaypointPath>();
  }
  PathFollower& walker(const Vec3& at, float speed) {
    SceneObject& o = engine().world.create("Walker");
    o.setPosition(at);
    auto& f = o.addComponent<PathFollower>();
    f.speed = speed;
    // With a turn speed of 0 the walker faces its way at once, which the checks halfway along each
    // leg rely on. A test about gradual turning sets its own value.
    f.turnSpeed = 0;
    return f;
  }
};

TEST_F(PathTest, FollowerWalksToTheEndFacingItsWayAndStops) {
  struct Case {
    const char* name;
    // The walker starts at the origin, so the first leg runs from there to the first point and is
    // not part of the path itself.
    std::vector<Vec3> points;
    float speed;
  };
  const Case cases[] = {
      {"straight", {{0, 0, 4}, {0, 0, 10}}, 2},
      {"corner", {{0, 0, 5}, {6, 0, 5}, {6, 0, -3}}, 1.5f},
      {"uphill", {{3, 1, 0}, {3, 2, 6}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine().resetProcessState();
    SceneObject& po = engine().world.create("Path");
    for (const Vec3& p : c.points) engine().world.create("P", &po).setPosition(p);
    auto& wp = po.addComponent<WaypointPath>();
    PathFollower& f = walker({}, c.speed);
    f.setPath(&wp);
    // Halfway along each leg the walker faces along the leg, level.
    Vec3 prev{};
    float walked = 0;
    for (const Vec3& p : c.points) {
      float leg = distance(prev, p);
      // Frame counts are differences of rounded running totals, so rounding errors do not add up
      // over the legs. In "straight", 4 units at speed 2 take 60 frames to the middle and 60 more
      // to the point. The next 6 units take 90 and 90.
      int n = static_cast<int>(std::lround((walked + leg / 2) / c.speed * 60)) - static_cast<int>(std::lround(walked / c.speed * 60));
      frames(n);
      Vec3 d = p - prev;
      // The height is dropped because the walker stays upright on a slope: it faces the horizontal
      // direction of the leg even while it climbs.
      Vec3 flat = Vec3{d.x, 0, d.z}.normalized();
      EXPECT_GT(dot(f.object().rotation().forward(), flat), 0.999f);
      EXPECT_GT(f.object().rotation().up().y, 0.999f);
      frames(static_cast<int>(std::lround((walked + leg) / c.speed * 60)) -
             static_cast<int>(std::lround((walked + leg / 2) / c.speed * 60)));
      walked += leg;
      prev = p;
    }
    // Half a second to spare for arrival. Afterwards the walker must be exactly on the last point
    // and stay there.
    frames(30);
    EXPECT_TRUE(f.finished());
    EXPECT_EQ(f.object().position(), c.points.back());
    frames(60);
    EXPECT_EQ(f.object().position(), c.points.back());
    // The path's length counts the legs between its points, so the approach from the origin is
    // taken off the distance walked.
    EXPECT_FLOAT_EQ(wp.length(), walked - distance({}, c.points.front()));
  }
}

TEST_F(PathTest, FollowerMovesInGameTimeOnlyWhileEnabled) {
  WaypointPath& wp = path("Path", {{0, 0, 100}});
  PathFollower& f = walker({}, 2);
  f.setEnabled(false);
  f.path = &wp;  // assigned as the route logic does, then enabled
  frames(60);
  EXPECT_EQ(f.object().position(), Vec3{});
  f.setEnabled(true);
  frames(60);
  EXPECT_NEAR(f.object().position().z, 2, 1e-3f);
  // With game time stopped a second of frames moves nothing. The 30 frames after it resumes add
  // one unit at speed 2, from 2 to 3.
  engine().clock.setTimeScale(0);
  frames(60);
  EXPECT_NEAR(f.object().position().z, 2, 1e-3f);
  engine().clock.setTimeScale(1);
  frames(30);
  EXPECT_NEAR(f.object().position().z, 3, 1e-3f);
}

TEST_F(PathTest, ListedPointsComeBeforeChildrenAndTurnsAreGradual) {
  WaypointPath& wp = path("Path", {{50, 0, 0}});
  SceneObject& a = engine().world.create("A");
  a.setPosition({0, 0, -4});
  // Once a point is listed, the child at (50, 0, 0) no longer counts, hence a count of 1. The
  // listed point lies straight behind the walker, which forces a half turn.
  wp.points.items = {&a};
  EXPECT_EQ(wp.count(), 1);
  PathFollower& f = walker({}, 4);
  f.turnSpeed = 90;
  f.setPath(&wp);
  frames(30);  // half a second: at most 45 degrees of the half turn
  // Rounding can push the dot product slightly past 1, where acos gives no number.
  float c = std::clamp(dot(f.object().rotation().forward(), Vec3{0, 0, 1}), -1.0f, 1.0f);
  EXPECT_NEAR(std::acos(c) * kRadToDeg, 45, 1.0f);
  // Turning does not slow the walk: 4 units at speed 4 take 60 frames, and 30 + 32 leaves two to
  // spare.
  frames(32);
  EXPECT_EQ(f.object().position(), a.position());
  EXPECT_TRUE(f.finished());
  // A new path starts again from its first point.
  WaypointPath& back = path("Back", {{0, 0, 0}});
  // Writing the field directly must be noticed without a frame in between, so the follower stops
  // counting as finished at once.
  f.path = &back;
  EXPECT_FALSE(f.finished());
  frames(62);
  EXPECT_EQ(f.object().position(), Vec3{});
}

// Distance on the ground from p to the nearest leg of a polyline.
float offRoute(const Vec3& p, std::initializer_list<Vec3> line) {
  float best = 1e9f;
  const Vec3* prev = nullptr;
  for (const Vec3& b : line) {
    if (prev) {
      Vec3 a = *prev, ab = b - a;
      // Clamping keeps the nearest point within the leg, so past its end the distance is measured
      // to the end point. Two equal points in a row would divide by zero.
      float t = std::clamp(dot(p - a, ab) / ab.sqrMagnitude(), 0.0f, 1.0f);
      Vec3 d = p - (a + ab * t);
      best = std::min(best, std::sqrt(d.x * d.x + d.z * d.z));
    }
    prev = &b;
  }
  return best;
}

class AutopilotTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    busscene::road();
    bus = busscene::coach();
    SceneObject& r = engine().world.create("Route");
    route = &r.addComponent<RoutePath>();
  }
  Autopilot& engage(WaypointPath& p) {
    // Levels are counted from 0: slot 0 stays empty and level 1 picks the path in the second slot.
    route->levels.items = {nullptr, &p};
    auto& a = bus.object->addComponent<Autopilot>();
    a.route = route;
    a.level = 1;
    return a;
  }
  busscene::Bus bus{};
  RoutePath* route = nullptr;
};

// Straight on, a right-angle right turn, and a stop at the end.
TEST_F(AutopilotTest, DrivesTheRouteSlowsForTheTurnAndStopsAtTheEnd) {
  WaypointPath& p = path("Level2", {{0, 0, 120}, {60, 0, 120}, {60, 0, 200}});
  Autopilot& a = engage(p);
  // The corner minimum starts huge, so a bus that never comes near the turn fails the check
  // instead of passing it by default.
  float top = 0, atCorner = 1e9f, worstOffRoute = 0;
  int i = 0;
  // Gives up after 90 seconds of game time, 5400 frames, so a bus that gets stuck fails the test
  // instead of hanging it.
  for (; i < 60 * 90 && !a.finished(); ++i) {
    frames(1);
    Vec3 at = bus.body->simulatedPosition();
    float kmh = bus.vehicle->speedKmh();
    top = std::max(top, kmh);
    if (distance(at, {0, 0, 120}) < 12) atCorner = std::min(atCorner, kmh);
    worstOffRoute = std::max(worstOffRoute, offRoute(at, {{0, 0, 0}, {0, 0, 120}, {60, 0, 120}, {60, 0, 200}}));
  }
  ASSERT_TRUE(a.finished()) << "still driving after 90 s";
  // The bus may still be rolling when the route counts as finished, so it gets three seconds to
  // come to rest before its place and speed are checked.
  frames(180);
  EXPECT_LT(distance(bus.body->simulatedPosition(), {60, 0, 200}), 4);
  EXPECT_LT(std::fabs(bus.vehicle->speedKmh()), 0.5f);
  EXPECT_GT(top, 35);
  EXPECT_LT(top, 45);
  EXPECT_LT(atCorner, 20);
  EXPECT_LT(worstOffRoute, 4);
  EXPECT_GT(bus.object->rotation().up().y, 0.99f);
}

TEST_F(AutopilotTest, StopsWhileControlsAreHiddenAndGoesOnWhenShown) {
  WaypointPath& p = path("Level2", {{0, 0, 300}});
  Autopilot& a = engage(p);
  SceneObject& controls = engine().world.create("Controls");
  bus.vehicle->controls = &controls;
  frames(60 * 8);
  ASSERT_GT(bus.vehicle->speedKmh(), 25);
  hide(&controls);
  frames(60 * 8);
  EXPECT_LT(std::fabs(bus.vehicle->speedKmh()), 0.5f);
  // Measured once the bus has stopped. Two more seconds must not let it creep, and being held this
  // way does not count as finishing the route.
  float z = bus.body->simulatedPosition().z;
  frames(60 * 2);
  EXPECT_NEAR(bus.body->simulatedPosition().z, z, 0.05f);
  show(&controls);
  frames(60 * 4);
  EXPECT_GT(bus.vehicle->speedKmh(), 10);
  EXPECT_FALSE(a.finished());
}

TEST_F(AutopilotTest, ALevelWithoutARouteHoldsTheBus) {
  WaypointPath& p = path("Level2", {{0, 0, 300}});
  Autopilot& a = engage(p);
  // The route has slots 0 and 1, so level 3 lies outside it. The autopilot then counts as finished
  // and the bus stays where it started.
  a.level = 3;
  frames(60 * 3);
  EXPECT_TRUE(a.finished());
  EXPECT_LT(distance(bus.body->simulatedPosition(), Vec3{}), 0.1f);
}

}  // namespace
