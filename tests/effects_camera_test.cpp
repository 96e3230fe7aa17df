/*
 * Runs the camera shake, the dragged turntable and the camera-facing board through whole engine
 * frames and checks the pose each one leaves behind. The shake tests call StartShake, step frames
 * until isShaking drops and compare the camera's local position with the one it had at creation.
 * The turntable tests set the pointer before a frame, since the frame is what reads it, and then
 * measure the yaw that has added up. The board tests compare world rotations, with and without a
 * main camera in the scene.
 */
#include <cmath>

#include "effects/BillBoard.h"
#include "effects/CameraShake.h"
#include "effects/camerascript.h"
#include "tests/effects_testing.h"

namespace {
using namespace bw;

class EffectsCameraShakeTest : public EngineTest {
 protected:
  CameraShake& makeShake(const Vec3& at, const std::string& name = "Cam") {
    SceneObject& o = engine().world.create(name);
    // The position has to be set before the component is added, because the shake takes its
    // initialPosition at creation.
    o.setLocalPosition(at);
    return o.addComponent<CameraShake>();
  }
};

TEST_F(EffectsCameraShakeTest, CreationTakesTheInstanceAndTheStartPosition) {
  CameraShake& a = makeShake({1, 2, 3}, "A");
  EXPECT_EQ(CameraShake::instance, &a);
  EXPECT_EQ(a.initialPosition, (Vec3{1, 2, 3}));
  EXPECT_FALSE(a.isShaking);
  // The newer shake takes over the instance while A is still alive.
  CameraShake& b = makeShake({0, 0, 0}, "B");
  EXPECT_EQ(CameraShake::instance, &b);
  // A destroyed camera shake leaves no dangling instance behind.
  b.object().destroy();
  frames(1);
  // A still exists here, yet the instance goes to null instead of falling back to it.
  EXPECT_EQ(CameraShake::instance, nullptr);
}

TEST_F(EffectsCameraShakeTest, ShakeStaysInBoundsNeverInDepthAndRestoresExactly) {
  const Vec3 home{1, 2, 3};
  CameraShake& s = makeShake(home);
  SceneObject& cam = s.object();
  s.StartShake(0.5f, 0.1f);
  EXPECT_TRUE(s.isShaking);
  EXPECT_NE(cam.localPosition(), home) << "the first jitter is at once";
  // Starts at 1 because StartShake has already made the first jitter before any frame runs.
  int shaken = 1;
  bool moved = true;
  // The cap of 40 frames ends the loop even if the shake never does; the isShaking check after it
  // then fails.
  for (int f = 0; f < 40 && s.isShaking; ++f) {
    Vec3 p = cam.localPosition();
    EXPECT_EQ(p.z, home.z);
    // The bound is on the distance in the XY plane, not on each axis alone, with 1e-6 left for
    // float rounding.
    float r = std::hypot(p.x - home.x, p.y - home.y);
    EXPECT_LE(r, 0.1f + 1e-6f);
    moved = moved && p != home;
    frames(1);
    if (s.isShaking) ++shaken;
  }
  EXPECT_TRUE(moved);
  // Half a second of 1/60 s frames, give or take the float sum's last frame.
  EXPECT_GE(shaken, 30);
  EXPECT_LE(shaken, 31);
  EXPECT_FALSE(s.isShaking);
  EXPECT_EQ(cam.localPosition(), home);
}

TEST_F(EffectsCameraShakeTest, RetuneKeepsTheElapsedTime) {
  struct Case {
    const char* name;
    float retuneAfter;   // seconds into the first shake
    float newDuration;   // from the original start
    float newMagnitude;
    int endsByFrame;     // frames after the start when it must have ended
    int stillAtFrame;    // a frame at which it still shakes (-1: none)
  };
  // Frames count from the first StartShake. In the first case the retune comes at frame 15 and the
  // new 1 s also counts from the start, so the end falls near frame 60, not 75. In the second, 0.5
  // s have gone by at frame 30, already more than the new 0.2 s, so frame 31 ends it.
  const Case cases[] = {
      {"longer", 0.25f, 1.0f, 0.5f, 62, 58},
      {"shorter than elapsed ends next frame", 0.5f, 0.2f, 0.1f, 31, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine().resetProcessState();
    CameraShake& s = makeShake({0, 0, 0});
    s.StartShake(0.6f, 0.01f);
    const int retuneFrame = static_cast<int>(std::lround(c.retuneAfter * 60));
    frames(retuneFrame);
    ASSERT_TRUE(s.isShaking);
    s.StartShake(c.newDuration, c.newMagnitude);
    EXPECT_EQ(engine().sequences.runningFor(&s), 1u) << "a retune starts no second shake";
    // The new magnitude shows from the next frame on.
    float biggest = 0;
    int f = retuneFrame;
    // A shake that never ended would stop at 200 and fail the endsByFrame check.
    while (s.isShaking && f < 200) {
      frames(1);
      ++f;
      Vec3 p = s.object().localPosition();
      biggest = std::max(biggest, std::hypot(p.x, p.y));
      if (f == c.stillAtFrame) {
        EXPECT_TRUE(s.isShaking);
      }
    }
    EXPECT_LE(f, c.endsByFrame);
    if (c.stillAtFrame < 0) {
      EXPECT_EQ(f, retuneFrame + 1);
    } else {
      // The first shake stays within 0.01, so a larger offset can only come from the new magnitude
      // of 0.5.
      EXPECT_GT(biggest, 0.01f);
    }
    EXPECT_EQ(s.object().localPosition(), (Vec3{0, 0, 0}));
  }
}

// The elapsed time follows the scaled clock while the jitter comes once a frame. At scale 0 the
// camera therefore keeps moving for 600 frames without using up any of its 0.1 s.
TEST_F(EffectsCameraShakeTest, TimeScaleZeroJittersButNeverEnds) {
  CameraShake& s = makeShake({0, 1, 0});
  engine().clock.setTimeScale(0);
  s.StartShake(0.1f, 0.2f);
  int changes = 0;
  Vec3 last = s.object().localPosition();
  for (int f = 0; f < 600; ++f) {
    frames(1);
    if (s.object().localPosition() != last) ++changes;
    last = s.object().localPosition();
  }
  EXPECT_TRUE(s.isShaking);
  // Leaves room for a few frames whose jitter matches the one before.
  EXPECT_GT(changes, 590);
  engine().clock.setTimeScale(1);
  // 0.1 s is six frames at 60 a second; two more cover rounding in the time sum.
  frames(8);
  EXPECT_FALSE(s.isShaking);
  EXPECT_EQ(s.object().localPosition(), (Vec3{0, 1, 0}));
}

TEST_F(EffectsCameraShakeTest, GoesBackToTheCreationPositionEvenAfterAMove) {
  CameraShake& s = makeShake({1, 2, 3});
  s.object().setLocalPosition({7, 7, 7});
  s.StartShake(0.1f, 0.1f);
  // The first jitter already works from the creation position, so the depth is 3 at once and not
  // the 7 set by the move.
  EXPECT_EQ(s.object().localPosition().z, 3.0f);
  frames(10);
  EXPECT_FALSE(s.isShaking);
  EXPECT_EQ(s.object().localPosition(), (Vec3{1, 2, 3}));
}

TEST_F(EffectsCameraShakeTest, HidingTheCameraMidShakeSettlesItAndAllowsANewShake) {
  CameraShake& s = makeShake({0, 0, 5});
  s.StartShake(1, 0.3f);
  frames(5);
  s.object().setActive(false);
  // No frame runs between hiding and these checks: the shake is settled within setActive itself.
  EXPECT_FALSE(s.isShaking);
  EXPECT_EQ(s.object().localPosition(), (Vec3{0, 0, 5}));
  s.object().setActive(true);
  s.StartShake(0.2f, 0.3f);
  EXPECT_TRUE(s.isShaking);
  frames(20);
  EXPECT_FALSE(s.isShaking);
}

class EffectsCameraScriptTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    turner = &engine().world.create("Turntable").addComponent<camerascript>();
  }
  float yaw() const { return yawOf(turner->object().localRotation()); }
  // One frame with the button held and the axis at v.
  void drag(float v) {
    // Tests call this after a press of their own, so pressing while already held must not count as
    // a new press, which would stop the turn.
    engine().pointer.press();
    engine().pointer.move(v);
    frames(1);
  }
  camerascript* turner = nullptr;
};

TEST_F(EffectsCameraScriptTest, CreationSetsDifAndIdleTurnsSlowlyFromTheFirstFrame) {
  EXPECT_EQ(turner->f_difX, 1.0f);
  EXPECT_EQ(turner->i_direction, 1);
  frames(10);
  // Ten idle frames at 0.1 degrees each make 1 degree; the 1 that f_difX holds at creation is not
  // what the first frame turns by.
  EXPECT_NEAR(yaw(), 1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(turner->f_difX, 0.1f);
}

TEST_F(EffectsCameraScriptTest, SteadyDragTurnsTwiceTheAxisPerFrame) {
  struct Case {
    float axis;
    int direction;
  };
  for (Case c : {Case{1.0f, 1}, Case{-0.5f, -1}, Case{3.0f, 1}}) {
    SCOPED_TRACE(c.axis);
    // One turntable serves all the cases, so the rotation and the stored axis of the case before
    // are cleared first.
    turner->object().setLocalRotation(Quat{});
    turner->f_lastX = 0;
    engine().pointer.press();
    frames(1);  // the press itself stops the turn
    EXPECT_EQ(turner->f_difX, 0.0f);
    EXPECT_NEAR(yaw(), 0.0f, 1e-4f);
    drag(c.axis);  // first dragged frame: against the 0 of the press
    EXPECT_NEAR(yaw(), c.axis, 1e-3f);
    drag(c.axis);
    drag(c.axis);
    // The axis is stored negated and each frame turns by the axis minus the stored value. With an
    // axis of 1 the first drag turns 1 - 0 = 1, the next two 1 - (-1) = 2 each, 5 in all.
    EXPECT_NEAR(yaw(), c.axis * 5, 2e-3f);
    EXPECT_EQ(turner->i_direction, c.direction);
    EXPECT_FLOAT_EQ(turner->f_lastX, -c.axis);
    // Released after movement: keeps turning slowly in the last direction.
    engine().pointer.release();
    frames(10);
    EXPECT_NEAR(yaw(), c.axis * 5 + c.direction * 1.0f, 3e-3f);
  }
}

TEST_F(EffectsCameraScriptTest, PressWithoutMovementThenReleaseLeavesItAtRest) {
  engine().pointer.press();
  frames(1);
  frames(5);  // held, no movement: the axis equals the stored 0
  engine().pointer.release();
  frames(20);
  // Letting go does not start the idle turn again when the last held frame had none.
  EXPECT_EQ(turner->f_difX, 0.0f);
  EXPECT_NEAR(yaw(), 0.0f, 1e-4f);
}

TEST_F(EffectsCameraScriptTest, AxisEqualToTheStoredValueStopsTheTurn) {
  engine().pointer.press();
  frames(1);
  drag(0.4f);  // stores -0.4
  const float before = yaw();
  // The axis now equals the stored -0.4, so the difference is zero and the turn stops, although
  // the axis has swung from 0.4 to -0.4.
  drag(-0.4f);
  EXPECT_EQ(turner->f_difX, 0.0f);
  EXPECT_NEAR(yaw(), before, 1e-4f);
  engine().pointer.release();
  frames(10);
  EXPECT_NEAR(yaw(), before, 1e-4f);
}

TEST_F(EffectsCameraScriptTest, TurnIsPerFrameWhateverTheTimeScale) {
  engine().clock.setTimeScale(0);
  frames(10);
  // The same 1 degree in ten frames as at normal speed, so the turn does not depend on scaled
  // time.
  EXPECT_NEAR(yaw(), 1.0f, 1e-3f);
}

class EffectsBillBoardTest : public EngineTest {};

TEST_F(EffectsBillBoardTest, CopiesTheMainCameraWorldRotationUnderARotatedParent) {
  SceneObject& main = engine().world.create("Main");
  main.setTag("MainCamera");
  main.setRotation(Quat::euler({10, 135, 5}));
  main.addComponent<Camera>().depth = 0;
  SceneObject& other = engine().world.create("Other");
  other.setRotation(Quat::euler({0, 20, 0}));
  other.addComponent<Camera>().depth = 5;  // draws, but is not the main camera
  SceneObject& parent = engine().world.create("Sign");
  // The parent is turned so that copying the camera's rotation into the local rotation would give
  // a wrong world rotation.
  parent.setRotation(Quat::euler({0, -70, 30}));
  SceneObject& face = engine().world.create("Face", &parent);
  face.addComponent<BillBoard>();
  frames(1);
  Quat want = main.rotation(), got = face.rotation();
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared
  // with 1.
  EXPECT_NEAR(std::fabs(dot(want, got)), 1.0f, 1e-5f);
  // It follows the camera every frame.
  main.setRotation(Quat::euler({0, 10, 0}));
  frames(1);
  EXPECT_NEAR(std::fabs(dot(main.rotation(), face.rotation())), 1.0f, 1e-5f);
}

TEST_F(EffectsBillBoardTest, WithoutACameraKeepsItsRotation) {
  SceneObject& face = engine().world.create("Face");
  face.setRotation(Quat::euler({0, 42, 0}));
  face.addComponent<BillBoard>();
  frames(3);
  EXPECT_NEAR(face.rotation().eulerAngles().y, 42.0f, 1e-3f);
}

}  // namespace
