/*
 * Tests the mesh flipbook behind waving flags, the visibility check that gates it and the
 * scrolling of material offsets. Objects are assembled on a Staged helper, get their fields, and
 * only then go live, because creation reads those fields. A flag fills its mesh cache from a
 * container, waits for a scheduled Play, and from then on each step in view moves currentFrame and
 * puts the matching mesh on its MeshComponent. Tests either step the engine or set delta and call
 * the frame methods directly. Flags also share a static seed that staggers their starts, so the
 * number of flags made before matters.
 */
#include <array>
#include <cmath>

#include "effects/AnimatedUVs.h"
#include "effects/FlagMoving.h"
#include "tests/effects_testing.h"

namespace {
using namespace bw;

// A camera at the origin looking down +Z; a flag at z = 10 is in view, one at
// z = -10 behind it.
class EffectsFlipbookTest : public EngineTest {
 protected:
  // The camera is needed even where no test mentions it: a flag no camera sees does no frame work.
  void SetUp() override {
    EngineTest::SetUp();
    for (size_t i = 0; i < meshes.size(); ++i) meshes[i].name = "frame" + std::to_string(i);
    camera = &engine().world.create("Camera");
    camera->addComponent<Camera>();
  }

  // frameCount may be at most 12, the size of the meshes array. The container is hidden, and a
  // flag still reads its frames from there.
  SceneObject& container(int frameCount) {
    SceneObject& c = engine().world.create("Frames" + std::to_string(containers++));
    c.setActive(false);
    for (int i = 0; i < frameCount; ++i) {
      SceneObject& f = engine().world.create("f" + std::to_string(i), &c);
      f.addComponent<MeshComponent>().mesh = &meshes[static_cast<size_t>(i)];
    }
    return c;
  }

  // The defaults give a looping ten-frame flag in view of the camera, at one frame a second.
  // Designated initialisers have to name the fields in this order.
  struct Setup {
    int frames = 10;
    Vec3 at{0, 0, 10};
    float playSpeed = 1;
    bool randomStartFrame = false;
    bool loop = true;
    bool pingPong = false;
    bool playOnAwake = true;
  };
  // Everything is set between adding the component and live(), since creation caches the meshes,
  // picks the start frame and schedules Play from these values.
  FlagMoving& makeFlag(const Setup& s) {
    Staged st("Flag" + std::to_string(flags++));
    st.obj.setLocalPosition(s.at);
    st.add<MeshComponent>();
    st.add<RenderComponent>();
    FlagMoving& f = st.add<FlagMoving>();
    f.meshContainerFBX = &container(s.frames);
    f.playSpeed = s.playSpeed;
    f.randomStartFrame = s.randomStartFrame;
    f.loop = s.loop;
    f.pingPong = s.pingPong;
    f.playOnAwake = s.playOnAwake;
    st.live();
    return f;
  }
  // The frame the flag draws, by its index in the container.
  int shown(const FlagMoving& f) const {
    // Frames are told apart by address, not by name; -1 means the mesh is none of the fixture's.
    const Mesh* m = f.meshFilter->sharedMesh();
    for (size_t i = 0; i < meshes.size(); ++i)
      if (m == &meshes[i]) return static_cast<int>(i);
    return -1;
  }
  // Runs frames of `dt` until the pending "Play" has been called.
  void untilPlayed(FlagMoving& f, double dt = 0.1) {
    // The first start comes a little after 0.05 s, so one step of the default 0.1 s normally does;
    // the cap of 100 ends the loop if Play is never called.
    for (int i = 0; i < 100 && f.isInvoking("Play"); ++i) engine().step(dt);
    ASSERT_FALSE(f.isInvoking("Play"));
  }

  std::array<Mesh, 12> meshes;
  SceneObject* camera = nullptr;
  int containers = 0, flags = 0;
};

TEST_F(EffectsFlipbookTest, CreationCachesTheFramesOnceAndSchedulesPlayByName) {
  FlagMoving& f = makeFlag({.randomStartFrame = true});
  EXPECT_EQ(f.transformCache, &f.object());
  EXPECT_EQ(f.meshCacheCount, 10);
  EXPECT_EQ(f.meshCached, f.meshContainerFBX);
  ASSERT_EQ(f.meshCache.count(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f.meshCache.items[static_cast<size_t>(i)]->mesh, &meshes[static_cast<size_t>(i)]);
  EXPECT_EQ(f.rendererComponent, f.object().getComponent<RenderComponent>());
  EXPECT_EQ(f.meshFilter, f.object().getComponent<MeshComponent>());
  EXPECT_EQ(shown(f), static_cast<int>(f.currentFrame)) << "the random start frame is shown at once";
  EXPECT_TRUE(f.isInvoking("Play"));
  // The running speed stays 0 until Play sets it, which is what keeps a waiting flag still.
  EXPECT_EQ(describedField<float>(f, "currentSpeed"), 0.0f);
  // The same container again is no reason to refill.
  f.meshCache.items[0] = nullptr;
  f.CheckIfMeshHasChanged();
  EXPECT_EQ(f.meshCache.items[0], nullptr);
  // A different one is.
  f.meshContainerFBX = &container(4);
  f.CheckIfMeshHasChanged();
  EXPECT_EQ(f.meshCacheCount, 4);
  EXPECT_EQ(f.meshCached, f.meshContainerFBX);
}

TEST_F(EffectsFlipbookTest, BeforeItsFirstStartAFlagStandsStill) {
  FlagMoving& f = makeFlag({.randomStartFrame = true, .playOnAwake = false});
  const float start = f.currentFrame;
  frames(60);
  EXPECT_EQ(f.currentFrame, start);
  EXPECT_EQ(shown(f), static_cast<int>(start));
  f.Play();
  // Without a random spread Play takes playSpeed as it is.
  EXPECT_EQ(describedField<float>(f, "currentSpeed"), 1.0f);
}

TEST_F(EffectsFlipbookTest, NextFrameWrapsAsWritten) {
  struct Case {
    float from, speed, delta;
    float to;
    bool ended;
    int shows;
  };
  // The new position is from + speed * delta. Below the count of 10 it is kept; from 10 to 11 it
  // becomes 10 minus itself, which is zero or negative; past 11 it becomes 0. A negative position
  // shows frame 0.
  const Case cases[] = {
      {9.5f, 20, 0.1f, 0.0f, true, 0},    // 11.5 is past 11: back to 0
      {9.5f, 10, 0.1f, -0.5f, true, 0},   // 10 - 10.5
      {9.0f, 10, 0.1f, 0.0f, true, 0},    // reaching the count wraps
      {9.0f, 20, 0.1f, -1.0f, true, 0},   // 11 is not past 11
      {3.0f, 20, 0.1f, 5.0f, false, 5},
      {9.2f, 5, 0.1f, 9.7f, false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " + " << c.speed << " * " << c.delta);
    FlagMoving& f = makeFlag({.playSpeed = c.speed, .playOnAwake = false});
    // Play has not run, so this is what brings playSpeed into the running speed that NextFrame
    // uses.
    f.RandomizePlaySpeed();
    f.currentFrame = c.from;
    f.delta = c.delta;
    EXPECT_EQ(f.NextFrame(), c.ended);
    EXPECT_NEAR(f.currentFrame, c.to, 1e-5f);
    EXPECT_TRUE(f.enabled()) << "a looping flag keeps playing";
    f.delta = 0;  // Animate with a zero step shows the position as it is
    f.Animate();
    EXPECT_EQ(shown(f), c.shows);
  }
}

TEST_F(EffectsFlipbookTest, WrapThroughTheFrameLoopShowsFrameZero) {
  FlagMoving& f = makeFlag({.playSpeed = 20});
  untilPlayed(f);
  f.currentFrame = 9.5f;
  engine().step(0.1);
  EXPECT_EQ(f.currentFrame, 0.0f);
  EXPECT_EQ(shown(f), 0);
  // A new playSpeed counts only once RandomizePlaySpeed has carried it into the running speed.
  f.playSpeed = 10;
  f.RandomizePlaySpeed();
  f.currentFrame = 9.5f;
  engine().step(0.1);
  EXPECT_NEAR(f.currentFrame, -0.5f, 1e-5f);
  EXPECT_EQ(shown(f), 0);
  engine().step(0.1);
  EXPECT_NEAR(f.currentFrame, 0.5f, 1e-5f);
  // After a wrap to -0.5 frame 0 is shown for two steps, at -0.5 and again at 0.5.
  EXPECT_EQ(shown(f), 0);
}

TEST_F(EffectsFlipbookTest, PlayOnceHidesAfterTheFirstWrapUntilPlay) {
  FlagMoving& f = makeFlag({.playSpeed = 20, .loop = false});
  untilPlayed(f);
  RenderComponent& r = *f.rendererComponent;
  for (int i = 0; i < 4; ++i) engine().step(0.1);  // 2, 4, 6, 8
  EXPECT_TRUE(f.enabled());
  EXPECT_TRUE(r.enabled());
  engine().step(0.1);  // 10: the run ends
  // 8 + 2 reaches the count. Without loop the wrap switches off both the component and its
  // renderer, so later steps change nothing.
  EXPECT_FALSE(f.enabled());
  EXPECT_FALSE(r.enabled());
  const float held = f.currentFrame;
  for (int i = 0; i < 20; ++i) engine().step(0.1);
  EXPECT_FALSE(r.enabled());
  EXPECT_EQ(f.currentFrame, held);
  // Play switches the component back on and rewinds it at once; the renderer is checked after the
  // next step, which also makes the first move to 2.
  f.Play();
  EXPECT_TRUE(f.enabled());
  EXPECT_EQ(f.currentFrame, 0.0f);
  engine().step(0.1);
  EXPECT_TRUE(r.enabled());
  EXPECT_NEAR(f.currentFrame, 2.0f, 1e-5f);
}

TEST_F(EffectsFlipbookTest, BackAndForthGoesDownFirstAndTurnsAtZeroAndNine) {
  FlagMoving& f = makeFlag({.playSpeed = 10, .loop = false, .pingPong = true});
  untilPlayed(f);
  // The extra 0.2 keeps the downward positions 3.2, 2.2, 1.2 and 0.2 clear of whole numbers, where
  // rounding could change the frame shown.
  f.currentFrame = 4.2f;
  std::vector<int> seen;
  for (int i = 0; i < 20; ++i) {
    engine().step(0.1);
    seen.push_back(shown(f));
  }
  // Frames 0 and 9 appear twice because the step that would leave the range is spent on turning
  // round.
  const std::vector<int> want = {3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4};
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(f.enabled()) << "back-and-forth play ignores loop";
  // The toggle is false on the way down, and the last steps, 8 to 4, go down.
  EXPECT_FALSE(describedField<bool>(f, "pingPongToggle"));
}

TEST_F(EffectsFlipbookTest, TurnsAndWrapsChooseANewSpeedOnlyWhenAsked) {
  for (bool pingPong : {false, true}) {
    SCOPED_TRACE(pingPong ? "back and forth" : "wrapping");
    FlagMoving& f = makeFlag({.playSpeed = 10, .pingPong = pingPong});
    // A spread of 5 around a playSpeed of 10 gives the range of 5 to 15 checked below.
    f.playSpeedRandom = 5;
    f.randomSpeedLoop = true;
    untilPlayed(f);
    f.currentFrame = 5;
    int ends = 0, changes = 0;
    float speed = describedField<float>(f, "currentSpeed");
    for (int i = 0; i < 60; ++i) {
      const float before = f.currentFrame;
      // The frame methods are called directly, so the step length and the call after a finished
      // run, both normally left to the frame loop, are supplied here.
      f.delta = 0.1f;
      const bool ended = pingPong ? f.PingPongFrame() : f.NextFrame();
      if (ended) {
        ++ends;
        f.RandomizePropertiesAfterLoop();
      }
      const float now = describedField<float>(f, "currentSpeed");
      if (now != speed) ++changes;
      if (!ended) {
        EXPECT_EQ(now, speed) << "from " << before;
      }
      EXPECT_GE(now, 5.0f);
      EXPECT_LE(now, 15.0f);
      speed = now;
    }
    // Even at the lowest speed of 5, 60 steps of 0.1 s cover 30 frames, enough for three ends in
    // either mode.
    EXPECT_GT(ends, 2);
    // Each end draws a new speed, and each draw is expected to differ from the one before.
    EXPECT_EQ(changes, ends);
  }
}

TEST_F(EffectsFlipbookTest, OffScreenHoldsItsFrameAndResumesWhenSeen) {
  FlagMoving& f = makeFlag({.at = {0, 0, -10}, .playSpeed = 10});
  untilPlayed(f);
  f.currentFrame = 3.5f;
  f.meshFilter->setSharedMesh(&meshes[11]);  // anything the flag would overwrite
  for (int i = 0; i < 20; ++i) engine().step(0.1);
  EXPECT_EQ(f.currentFrame, 3.5f);
  EXPECT_EQ(f.meshFilter->sharedMesh(), &meshes[11]) << "no frame work off screen";
  EXPECT_FALSE(f.rendererComponent->isVisible());
  camera->setRotation(Quat::euler({0, 180, 0}));
  // True before any step has run: visibility is worked out from the camera's present pose.
  EXPECT_TRUE(f.rendererComponent->isVisible());
  engine().step(0.1);
  // One step of 10 * 0.1 on from 3.5: the 20 steps spent out of view are not caught up.
  EXPECT_NEAR(f.currentFrame, 4.5f, 1e-5f);
  EXPECT_EQ(shown(f), 4);
}

TEST_F(EffectsFlipbookTest, StartDelayKeepsTheFlagAsTheSceneLeftItUntilItPasses) {
  // Built by hand instead of with makeFlag because the renderer has to be switched off before the
  // flag goes live.
  Staged st("Late");
  st.obj.setLocalPosition({0, 0, 10});
  st.add<MeshComponent>();
  RenderComponent& r = st.add<RenderComponent>();
  r.setEnabled(false);
  FlagMoving& f = st.add<FlagMoving>();
  f.meshContainerFBX = &container(10);
  // Equal ends of the range make the random delay exactly 0.5 s.
  f.randomStartDelay = {0.5f, 0.5f};
  f.randomStartFrame = false;
  f.playSpeed = 10;
  st.live();
  EXPECT_EQ(describedField<float>(f, "startDelay"), 0.5f);
  for (int i = 0; i < 5; ++i) {
    engine().step(0.1);
    EXPECT_FALSE(r.enabled()) << "frame " << i;
  }
  EXPECT_EQ(f.currentFrame, 0.0f);
  // Five steps of 0.1 s use up the delay; the sixth turns the renderer on and moves by 10 * 0.1,
  // one frame.
  engine().step(0.1);
  EXPECT_TRUE(r.enabled());
  EXPECT_NEAR(f.currentFrame, 1.0f, 1e-5f);
}

TEST_F(EffectsFlipbookTest, FirstStartsAreStaggeredByTheClassWideSeed) {
  FlagMoving* made[4];
  for (int i = 0; i < 4; ++i) {
    made[i] = &makeFlag({});
    // Each new flag adds 0.0005 to the seed they all share.
    EXPECT_NEAR(FlagMoving::updateSeed, 0.0005f * static_cast<float>(i + 1), 1e-7f);
  }
  double played[4] = {-1, -1, -1, -1};
  // A step of a fifth of the stagger tells neighbouring starts apart; 1000 steps make 0.1 s, well
  // past the last start.
  const double dt = 0.0001;
  for (int step = 0; step < 1000; ++step) {
    engine().step(dt);
    for (int i = 0; i < 4; ++i)
      if (played[i] < 0 && !made[i]->isInvoking("Play")) played[i] = engine().clock.time();
  }
  // The first flag plays at 0.0505 s and the fourth at 0.052 s. Half a step of tolerance means
  // each has to start on its own exact step.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(played[i], 0.05 + 0.0005 * (i + 1), dt / 2) << "flag " << i;
}

TEST_F(EffectsFlipbookTest, SeedWrapsBackToZeroAtTheInterval) {
  int wrappedAt = -1;
  for (int i = 1; i <= 120 && wrappedAt < 0; ++i) {
    makeFlag({.frames = 1, .playOnAwake = false});
    EXPECT_LT(FlagMoving::updateSeed, 0.05f);
    if (FlagMoving::updateSeed == 0) wrappedAt = i;
  }
  // 0.05 / 0.0005 is 100 flags; one either way allows for rounding in the repeated float sum.
  EXPECT_GE(wrappedAt, 99);
  EXPECT_LE(wrappedAt, 101);
  // A flag with a shorter interval wraps the shared seed sooner.
  Staged st("Short");
  FlagMoving& f = st.add<FlagMoving>();
  // Shorter than a single 0.0005 increase, so this one flag is enough to wrap the seed.
  f.updateInterval = 0.0004f;
  st.live();
  EXPECT_EQ(FlagMoving::updateSeed, 0.0f);
}

TEST_F(EffectsFlipbookTest, RandomRotationIsWholeDegreesOnTheChosenAxesOnly) {
  struct Case {
    bool x, y, z;
  };
  for (Case c : {Case{false, true, false}, Case{false, false, true}, Case{true, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.x << c.y << c.z);
    FlagMoving& f = makeFlag({.playOnAwake = false});
    f.randomRotateX = c.x;
    f.randomRotateY = c.y;
    f.randomRotateZ = c.z;
    const Vec3 start{10, 20, 30};
    for (int k = 0; k < 10; ++k) {
      // Set again each round, so that the untouched axes can be compared with known angles.
      f.object().setLocalEulerAngles(start);
      f.RandomRotate();
      Vec3 e = f.object().localEulerAngles();
      const float got[3] = {e.x, e.y, e.z}, was[3] = {start.x, start.y, start.z};
      const bool chosen[3] = {c.x, c.y, c.z};
      // A large turn about X can read back as a different set of angles for the same rotation, so
      // when X is chosen the other two axes are not compared.
      for (int a = 0; a < 3; ++a) {
        if (chosen[a]) {
          // Whole degrees, up to the round trip through the rotation.
          const float whole = std::round(got[a]);
          EXPECT_NEAR(got[a], whole, 2e-3f);
          EXPECT_GE(whole, 0.0f);
          // 360 is let through because an angle just short of a full turn rounds up to it.
          EXPECT_LE(whole, 360.0f);
        } else if (!c.x) {  // with X untouched the other angles come back as set
          EXPECT_NEAR(got[a], was[a], 2e-3f) << "axis " << a;
        }
      }
    }
  }
}

TEST_F(EffectsFlipbookTest, AContainerWithoutFramesLeavesTheMeshAndSaysSo) {
  FlagMoving& f = makeFlag({.frames = 0, .playSpeed = 10});
  f.meshFilter->setSharedMesh(&meshes[3]);
  untilPlayed(f);
  for (int i = 0; i < 10; ++i) engine().step(0.1);
  // Playing with nothing to show must leave the mesh the object already had, and the flag stays
  // enabled.
  EXPECT_EQ(f.meshFilter->sharedMesh(), &meshes[3]);
  EXPECT_TRUE(f.enabled());
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                          [](const std::string& t) { return t.find("has no frames") != std::string::npos; }));
}

// The frustum test behind "visible to a camera".
class EffectsVisibilityTest : public EngineTest {};

TEST_F(EffectsVisibilityTest, SphereAgainstTheFrustumOfEveryActiveCamera) {
  SceneObject& camObj = engine().world.create("Eye");
  Camera& cam = camObj.addComponent<Camera>();  // 60 degrees high, 16:9, 0.3 to 1000
  struct Case {
    const char* name;
    Vec3 at;
    float radius;
    bool seen;
  };
  // Half the view's height and width at distance 1. At z = 10 the view reaches about 5.77 up and
  // 10.26 sideways.
  const float tanY = std::tan(30 * kDegToRad), tanX = tanY * 16 / 9;
  // The radius decides the borderline rows: at z = -1 a radius of 1.5 reaches 0.5, past the near
  // plane at 0.3, while 0.1 + 0.1 falls short of it. "Wider than high" sits at x = 6.77, outside
  // the vertical reach but inside the horizontal one.
  const Case cases[] = {
      {"ahead", {0, 0, 10}, 0.5f, true},
      {"behind", {0, 0, -10}, 0.5f, false},
      {"behind but reaching past the near plane", {0, 0, -1}, 1.5f, true},
      {"between eye and near plane", {0, 0, 0.1f}, 0.1f, false},
      {"beyond far clip", {0, 0, 1001}, 0.5f, false},
      {"beyond far clip but reaching in", {0, 0, 1000.4f}, 0.5f, true},
      {"right of the view", {tanX * 10 + 1, 0, 10}, 0.5f, false},
      {"right edge, overlapping", {tanX * 10 + 0.3f, 0, 10}, 0.5f, true},
      {"above the view", {0, tanY * 10 + 1, 10}, 0.5f, false},
      {"wider than high: inside sideways", {tanY * 10 + 1, 0, 10}, 0.5f, true},
      {"below the view", {0, -tanY * 20 - 2, 20}, 0.5f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(cam.sees(c.at, c.radius), c.seen) << c.name;
  // The camera's pose counts, also through a parent.
  SceneObject& rig = engine().world.create("Rig");
  rig.setPosition({100, 0, 0});
  rig.setRotation(Quat::euler({0, 90, 0}));  // looks down +X
  // With the local pose cleared after this, the camera stands exactly where the rig does and looks
  // the way the rig does.
  camObj.setParent(&rig, false);
  camObj.setLocalPosition({});
  camObj.setLocalRotation({});
  EXPECT_TRUE(cam.sees({110, 0, 0}, 0.5f));
  // In view from the camera's first pose, but behind the rig, which stands at x = 100 and looks
  // towards +X.
  EXPECT_FALSE(cam.sees({0, 0, 10}, 0.5f));
}

TEST_F(EffectsVisibilityTest, RendererVisibilityFollowsCamerasScaleAndEnabledFlags) {
  SceneObject& thing = engine().world.create("Thing");
  thing.setPosition({0, 0, 10});
  thing.addComponent<MeshComponent>();
  RenderComponent& r = thing.addComponent<RenderComponent>();
  EXPECT_FALSE(r.isVisible()) << "no camera, nothing is seen";
  SceneObject& camObj = engine().world.create("Eye");
  camObj.addComponent<Camera>();
  EXPECT_TRUE(r.isVisible());
  r.setEnabled(false);
  EXPECT_FALSE(r.isVisible());
  r.setEnabled(true);
  camObj.setActive(false);
  EXPECT_FALSE(r.isVisible()) << "a hidden camera sees nothing";
  camObj.setActive(true);
  // Just behind the near plane; a big scale makes the bounds reach into view.
  thing.setPosition({0, 0, -2});
  EXPECT_FALSE(r.isVisible());
  // Only Y is scaled, yet the object comes into view along Z, because its bounds are tested as a
  // sphere that grows in every direction.
  thing.setLocalScale({1, 6, 1});
  EXPECT_TRUE(r.isVisible());
  // A second camera looking the other way sees it too.
  thing.setLocalScale({1, 1, 1});
  SceneObject& back = engine().world.create("Back");
  back.setRotation(Quat::euler({0, 180, 0}));
  back.addComponent<Camera>();
  EXPECT_TRUE(r.isVisible());
}

TEST_F(EffectsVisibilityTest, AFlagIsSeenByItsFreeEdgeAlone) {
  engine().world.create("Eye").addComponent<Camera>();
  const float tanX = std::tan(30 * kDegToRad) * 16 / 9;
  // The origin sits 2.5 left of the view at z = 10; a 3 wide flag reaches 0.5 into it.
  struct Case {
    const char* primitive;
    bool seen;
  };
  std::array<Mesh, 2> meshes;
  int n = 0;
  // The view's left edge at z = 10 is near x = -10.26 and the origin is at -12.76. A flag extends
  // its full 3 from the origin to -9.76, inside the view; a box of the same size counts as centred
  // and stops at -11.26.
  for (Case c : {Case{"flag", true}, Case{"box", false}}) {
    Mesh& m = meshes[static_cast<size_t>(n++)];
    m.primitive = c.primitive;
    m.size = {3, 1, 0.1f};
    SceneObject& o = engine().world.create(std::string("Thing_") + c.primitive);
    o.setPosition({-tanX * 10 - 2.5f, 0, 10});
    o.addComponent<MeshComponent>().mesh = &m;
    EXPECT_EQ(o.addComponent<RenderComponent>().isVisible(), c.seen) << c.primitive;
    o.setActive(false);
  }
}

class EffectsScrollTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    shared.name = "water";
  }
  AnimatedUVs& makeScroller(const std::string& name, float speedx, float speedY) {
    Staged st(name);
    // Every scroller starts from the same material, so a scroll written to it would show up on the
    // others.
    st.add<RenderComponent>().setMaterial(&shared);
    AnimatedUVs& a = st.add<AnimatedUVs>();
    a.speedx = speedx;
    a.speedY = speedY;
    st.live();
    return a;
  }
  // Reads through the renderer because the scroller puts its own copy of the material there; the
  // shared one stays at zero.
  static Vec2 offsetOf(const AnimatedUVs& a) {
    return a.object().getComponent<RenderComponent>()->sharedMaterial()->textureOffset("_MainTex");
  }
  Material shared;
};

TEST_F(EffectsScrollTest, OffsetMovesBySpeedTimesFrameTime) {
  struct Case {
    float speedx, speedY;
    double dt;
    int frames;
    Vec2 want;
  };
  // Each frame adds speed * dt: 0.5 * 0.02 = 0.01, so 250 frames make 2.5.
  const Case cases[] = {
      {0, 0.5f, 0.02, 1, {0, 0.01f}},    // the defaults
      {0, 0.5f, 0.02, 50, {0, 0.5f}},
      {0, 0.5f, 0.02, 250, {0, 2.5f}},   // never brought back into 0 to 1
      {-0.25f, 1, 0.1, 10, {-0.25f, 1}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Each case starts from fresh process state, so no earlier scroller is stepped along with it.
    engine().resetProcessState();
    AnimatedUVs& a = makeScroller("Water" + std::to_string(n++), c.speedx, c.speedY);
    for (int i = 0; i < c.frames; ++i) engine().step(c.dt);
    Vec2 got = offsetOf(a);
    EXPECT_NEAR(got.x, c.want.x, 1e-4f);
    EXPECT_NEAR(got.y, c.want.y, 1e-4f);
    EXPECT_EQ(describedField<float>(a, "offsety"), got.y);
  }
}

TEST_F(EffectsScrollTest, DefaultsAndTimeScaleZero) {
  Staged st("Water");
  st.add<RenderComponent>().setMaterial(&shared);
  AnimatedUVs& a = st.add<AnimatedUVs>();
  st.live();
  EXPECT_EQ(a.speedY, 0.5f);
  EXPECT_EQ(a.speedx, 0.0f);
  engine().step(0.02);
  EXPECT_NEAR(offsetOf(a).y, 0.01f, 1e-6f);
  engine().clock.setTimeScale(0);
  for (int i = 0; i < 10; ++i) engine().step(0.02);
  // Ten frames at time scale 0 add nothing to the 0.01 of the first, so the scroll follows scaled
  // time, unlike the turntable's turn.
  EXPECT_NEAR(offsetOf(a).y, 0.01f, 1e-6f);
}

TEST_F(EffectsScrollTest, ScrollsItsOwnInstanceNotTheSharedMaterial) {
  AnimatedUVs& a = makeScroller("A", 0, 0.5f);
  // A second user of the same material without a scroller: its renderer must go on holding the
  // shared material itself, unmoved.
  Staged still("B");
  RenderComponent& other = still.add<RenderComponent>();
  other.setMaterial(&shared);
  still.live();
  for (int i = 0; i < 10; ++i) engine().step(0.02);
  const Material* own = a.object().getComponent<RenderComponent>()->sharedMaterial();
  EXPECT_NE(own, &shared);
  EXPECT_NEAR(own->textureOffset("_MainTex").y, 0.1f, 1e-5f);
  EXPECT_EQ(shared.textureOffset("_MainTex"), (Vec2{}));
  EXPECT_EQ(other.sharedMaterial(), &shared);
  EXPECT_EQ(other.sharedMaterial()->textureOffset("_MainTex"), (Vec2{}));
}

TEST_F(EffectsScrollTest, AReplacedMaterialGetsTheScrollToo) {
  AnimatedUVs& a = makeScroller("A", 0, 0.5f);
  RenderComponent& r = *a.object().getComponent<RenderComponent>();
  for (int i = 0; i < 10; ++i) engine().step(0.02);
  Material night;
  night.name = "water_night";
  r.setMaterial(&night);  // as the weather change does
  engine().step(0.02);
  // The scroller notices the swap and makes a copy of the new material as well, leaving night
  // untouched.
  EXPECT_NE(r.sharedMaterial(), &night);
  // 0.10 from the ten earlier steps plus 0.01: the running offset is kept in the component, so a
  // new material carries on from it instead of starting at zero.
  EXPECT_NEAR(r.sharedMaterial()->textureOffset("_MainTex").y, 0.11f, 1e-5f);
  EXPECT_EQ(night.textureOffset("_MainTex"), (Vec2{}));
}

}  // namespace
