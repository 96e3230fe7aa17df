#include <cmath>

#include "tests/bus_scene.h"
#include "tests/testing.h"

namespace {
using namespace bw;

// Records trigger entries as "volume@x" with the body's simulated x.
class EntryProbe : public Component {
 public:
  std::vector<std::string> entries;
  std::vector<float> atX;
  void onTriggerEnter(SceneObject& volume) override {
    entries.push_back(volume.name());
    auto* b = object().getComponent<PhysicsBody>();
    atX.push_back(b ? b->simulatedPosition().x : object().position().x);
  }
  static void describe(ClassBuilder<EntryProbe>&) {}
};

class PhysicsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    busscene::registerClasses();
    registerClass<EntryProbe>("EntryProbe");
  }
  // A 1 m cube body without gravity.
  PhysicsBody& floating(const Vec3& at, const Vec3& v, float drag = 0) {
    SceneObject& o = engine().world.create("Cube");
    o.setPosition(at);
    auto& b = o.addComponent<PhysicsBody>();
    b.useGravity = false;
    b.drag = drag;
    b.angularDrag = 0;
    o.addComponent<BoxCollider>();
    b.setVelocity(v);
    return b;
  }
};

TEST_F(PhysicsTest, DragScalesVelocityEveryStep) {
  struct Case {
    float drag;
    int steps;
  };
  for (Case c : {Case{0, 30}, Case{0.01f, 120}, Case{4, 60}, Case{10, 30}, Case{80, 3}}) {
    SCOPED_TRACE(c.drag);
    engine().resetProcessState();
    PhysicsBody& b = floating({0, 5, 0}, {6, 0, -3}, c.drag);
    frames(c.steps);
    float keep = std::pow(std::max(0.0f, 1 - c.drag * kPhysicsStep), static_cast<float>(c.steps));
    EXPECT_EQ(physics().steps(), static_cast<uint64_t>(c.steps));
    EXPECT_NEAR(b.velocity().x, 6 * keep, 1e-4f * 6);
    EXPECT_NEAR(b.velocity().z, -3 * keep, 1e-4f * 3);
    EXPECT_FLOAT_EQ(b.velocity().y, 0);
  }
}

TEST_F(PhysicsTest, BodiesRestOnStaticCollidersAndChildCollidersJoinTheBody) {
  busscene::road();
  SceneObject& o = engine().world.create("Crate");
  o.setPosition({0, 3, 0});
  auto& b = o.addComponent<PhysicsBody>();
  b.mass = 50;
  b.centerOfMass = {0, -1, 0};
  SceneObject& leg = engine().world.create("Leg", &o);
  leg.setLocalPosition({0, -1, 0});
  leg.addComponent<BoxCollider>().size = {1, 1, 1};
  frames(180);
  // The child's box (bottom 1.5 m below the crate's origin) stands on the road.
  EXPECT_NEAR(o.position().y, 1.5f, 0.05f);
  EXPECT_NEAR(leg.position().y, 0.5f, 0.05f);
  RayHit hit;
  ASSERT_TRUE(physics().raycast({0, 10, 0}, {0, -10, 0}, hit));
  EXPECT_EQ(hit.object, &o);
  EXPECT_NEAR(hit.point.y, 1.0f, 0.05f);
}

// A body crossing a 2 m thick volume (faces at x = 9 and 11) at 0.1 m per step,
// out and back in again: every entry reaches every component once, the
// disabled one too, at the step in which the cube (half size 0.5) first
// reaches past the face.
TEST_F(PhysicsTest, TriggerEntryIsExactOncePerEntryAndReachesDisabledComponents) {
  for (bool kinematic : {false, true}) {
    SCOPED_TRACE(kinematic ? "kinematic, moved by its transform" : "dynamic");
    engine().resetProcessState();
    busscene::box("Gate", {10, 5, 0}, {2, 4, 4}, true, "TurnRight");
    busscene::box("Other", {40, 5, 0}, {2, 4, 4}, true);
    PhysicsBody& b = floating({0, 5, 0}, {6, 0, 0});
    b.isKinematic = kinematic;
    // A volume that the body carries itself is never entered by it.
    SceneObject& nose = engine().world.create("Nose", &b.object());
    nose.addComponent<BoxCollider>().isTrigger = true;
    auto& on = b.object().addComponent<EntryProbe>();
    auto& off = b.object().addComponent<EntryProbe>();
    off.setEnabled(false);
    auto move = [&](int n) {
      for (int i = 0; i < n; ++i) {
        if (kinematic) b.object().setPosition(b.object().position() + Vec3{0.1f, 0, 0});
        frames(1);
      }
    };
    move(150);  // x = 15: in and out of the gate
    ASSERT_EQ(on.entries, std::vector<std::string>{"Gate"});
    EXPECT_EQ(off.entries, on.entries);
    EXPECT_GT(on.atX[0], 8.5f);
    EXPECT_LT(on.atX[0], 8.5f + 0.1f + 1e-3f);
    // Back before the gate and through it again: a second entry.
    b.object().setPosition({5, 5, 0});
    move(100);
    EXPECT_EQ(on.entries, (std::vector<std::string>{"Gate", "Gate"}));
    EXPECT_EQ(off.entries.size(), 2u);
  }
}

TEST_F(PhysicsTest, BodyFollowsItsObjectWhenGameCodeMovesIt) {
  PhysicsBody& b = floating({0, 5, 0}, {6, 0, 0});
  frames(10);
  Quat turned = Quat::euler({0, 90, 0});
  b.object().setPosition({100, 20, -50});
  b.object().setRotation(turned);
  frames(1);
  // One step from the new pose, with the velocity kept.
  EXPECT_NEAR(b.simulatedPosition().x, 100 + 0.1f, 1e-3f);
  EXPECT_NEAR(b.simulatedPosition().y, 20, 1e-3f);
  EXPECT_NEAR(b.simulatedPosition().z, -50, 1e-3f);
  EXPECT_NEAR(dot(b.simulatedRotation(), turned), 1.0f, 1e-5f);
  EXPECT_NEAR(b.velocity().x, 6, 1e-4f);
  // Drawn a step behind, at the pose it was moved to.
  EXPECT_NEAR(b.object().position().x, 100, 1e-3f);
}

TEST_F(PhysicsTest, DrawnPoseIsInterpolatedBetweenSteps) {
  PhysicsBody& b = floating({0, 5, 0}, {6, 0, 0});
  // Frames of half a step: the body steps every other frame, the object moves every frame.
  std::vector<float> xs;
  for (int i = 0; i < 12; ++i) {
    engine().step(kPhysicsStep / 2.0);
    xs.push_back(b.object().position().x);
  }
  EXPECT_EQ(physics().steps(), 6u);
  for (size_t i = 3; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 0.05f, 1e-3f) << i;
  EXPECT_LE(b.object().position().x, b.simulatedPosition().x);
}

TEST_F(PhysicsTest, TimeScaleZeroFreezesTheWorld) {
  PhysicsBody& b = floating({0, 5, 0}, {6, 0, 0});
  b.useGravity = true;
  frames(30);
  Vec3 p = b.object().position(), v = b.velocity();
  uint64_t steps = physics().steps();
  engine().clock.setTimeScale(0);
  frames(120);
  EXPECT_EQ(physics().steps(), steps);
  EXPECT_EQ(b.object().position(), p);
  EXPECT_EQ(b.velocity(), v);
  engine().clock.setTimeScale(1);
  frames(30);
  EXPECT_EQ(physics().steps(), steps + 30);
  EXPECT_GT(b.object().position().x, p.x + 2.9f);
}

TEST_F(PhysicsTest, HiddenObjectsLeaveTheWorldAndComeBack) {
  busscene::road();
  SceneObject& wall = busscene::box("Wall", {5, 1, 0}, {1, 2, 10}, false);
  PhysicsBody& b = floating({0, 1, 0}, {6, 0, 0});
  hide(&wall);
  frames(120);
  EXPECT_GT(b.object().position().x, 10);  // went through where the wall was
  show(&wall);
  b.object().setPosition({0, 1, 0});
  b.setVelocity({6, 0, 0});
  frames(120);
  EXPECT_LT(b.object().position().x, 4.6f);  // stopped by it
}

}  // namespace
