/*
 * Runs the effects inside the real scenes: loads one, looks its objects up by path or class name,
 * steps frames, and compares meshes, texture offsets or rotation with what they were before. The
 * first test drives the "gameplay" level by autopilot; the second drags the pointer in the
 * "mainmenu" garage. Lookups must follow the load, and each starting value must be read before the
 * frames it is compared across.
 */
#include <cmath>
#include <map>
#include <set>

#include "effects/AnimatedUVs.h"
#include "effects/FlagMoving.h"
#include "effects/camerascript.h"
#include "packages/vehicle/autopilot.h"
#include "platform/services/render.h"
#include "tests/effects_testing.h"

namespace {
using namespace bw;

// The effects as the real level scene places them, on a drive of level 1.
class EffectsSceneTest : public EngineTest {
 protected:
  static Component* live(const char* cls) {
    const ClassInfo* info = Registry::get().find(cls);
    return info ? engine().world.findComponent(*info) : nullptr;
  }
  // Takes a null component, so the result of live() can be passed straight in. The kind check has
  // to come before the cast, which verifies nothing itself.
  static SceneObject* objectField(Component* c, const char* name) {
    const FieldDesc* f = c ? c->classInfo().field(name) : nullptr;
    return f && f->type->kind == Kind::Object ? *static_cast<SceneObject**>(f->addressIn(c)) : nullptr;
  }
  // Frames until the object is shown, at most a minute of game time.
  bool until(SceneObject* o) {
    // At 60 frames a second this is 3600 frames. An object already shown costs no frame, while a
    // null one runs the whole minute before the result is false.
    for (int i = 0; i < 60 * 60 && !(o && o->activeInHierarchy()); ++i) frames(1);
    return o && o->activeInHierarchy();
  }
  static float length(Vec2 v) { return std::hypot(v.x, v.y); }
  // A missing renderer or material gives a zero offset, the same as a texture that has not moved,
  // so callers check for the material first where that matters.
  static Vec2 mainOffset(SceneObject& o) {
    auto* r = o.getComponent<RenderComponent>();
    return r && r->sharedMaterial() ? r->sharedMaterial()->textureOffset("_MainTex") : Vec2{};
  }
};

TEST_F(EffectsSceneTest, FlagsWaterAndBannersOfTheLevelAnimateOnADrive) {
  ASSERT_TRUE(engine().director.loadNow(engine().director.buildIndexOf("gameplay")));
  SceneObject* frameSet = engine().world.find("/FlagFrames");
  ASSERT_NE(frameSet, nullptr);
  EXPECT_FALSE(frameSet->activeInHierarchy());
  EXPECT_EQ(frameSet->childCount(), 8);

  // Every flag of every level, whether its level is shown or not.
  std::vector<FlagMoving*> all;
  // The walk reaches hidden objects too, which is why the list is filtered by activeInHierarchy
  // further down.
  for (auto& o : engine().world.objects())
    if (auto* f = o->getComponent<FlagMoving>()) all.push_back(f);
  EXPECT_GE(all.size(), 20u);
  EXPECT_LE(all.size(), 40u);
  for (FlagMoving* f : all) EXPECT_EQ(f->meshContainerFBX, frameSet) << f->object().path();

  Component* level = live("gameplay");
  ASSERT_NE(level, nullptr);
  // The start button has to be on screen before StartEngine is called, and the driving controls
  // must appear before the camera and autopilot are used.
  ASSERT_TRUE(until(objectField(level, "StartBtn")));
  callByName(*level, "StartEngine");
  Component* player = live("Player");
  ASSERT_TRUE(until(objectField(player, "Controls")));
  SceneObject* chase = objectField(player, "Rccam");
  ASSERT_NE(chase, nullptr);
  Camera* driving = chase->getComponent<Camera>();
  ASSERT_NE(driving, nullptr);
  auto* pilot = player->object().getComponent<Autopilot>();
  ASSERT_NE(pilot, nullptr);
  pilot->setEnabled(true);

  std::vector<FlagMoving*> flags;
  // Chosen only once the drive has begun, so flags hidden along with their level stay out of the
  // checks on caching and waving.
  for (FlagMoving* f : all)
    if (f->object().activeInHierarchy()) flags.push_back(f);
  ASSERT_GE(flags.size(), 4u) << "the level being driven carries flags";
  for (FlagMoving* f : flags) {
    EXPECT_EQ(f->meshCacheCount, 8) << f->object().path();
    EXPECT_EQ(f->meshCached, frameSet) << f->object().path();
  }

  const char* waters[] = {"/World/Water/River", "/World/Water/Pond", "/World/Water/Lake"};
  // Held so the end of the test can show that scrolling left this asset's own offset at zero.
  const Material* shared = engine().assets.get<Material>("material", "water");
  ASSERT_NE(shared, nullptr);
  std::map<std::string, Vec2> waterBefore;
  for (const char* w : waters) {
    SceneObject* o = engine().world.find(w);
    ASSERT_NE(o, nullptr) << w;
    ASSERT_NE(o->getComponent<AnimatedUVs>(), nullptr) << w;
    auto* r = o->getComponent<RenderComponent>();
    ASSERT_TRUE(r && r->sharedMaterial() && r->sharedMaterial()->texture) << w << ": ripples need a texture";
    waterBefore[w] = mainOffset(*o);
  }
  SceneObject* stops = engine().world.find("/World/Stops");
  ASSERT_NE(stops, nullptr);
  ASSERT_GE(stops->childCount(), 9);
  std::vector<SceneObject*> boards;
  for (int i = 0; i < stops->childCount(); ++i) {
    SceneObject* b = engine().world.find(stops->child(i)->path() + "/Banner/Board");
    ASSERT_NE(b, nullptr) << stops->child(i)->path();
    EXPECT_NE(b->getComponent<AnimatedUVs>(), nullptr) << b->path();
    boards.push_back(b);
  }
  std::vector<float> boardBefore;
  // Kept in the same order as boards, because the final loop pairs the two by index.
  for (SceneObject* b : boards) boardBefore.push_back(mainOffset(*b).x);

  // 20 s of the drive out of the depot: the gate's and the checkpoint's
  // flags come into the driving camera's view.
  std::map<FlagMoving*, std::set<const Mesh*>> shownWhileSeen;
  std::map<FlagMoving*, int> seenFrames;
  for (int i = 0; i < 20 * 60; ++i) {
    frames(1);
    // Visibility counts only in frames drawn by the driving camera, so a flag seen through another
    // camera adds nothing.
    const bool drivingView = Camera::drawing() == driving;
    for (FlagMoving* f : flags) {
      if (!drivingView || !f->rendererComponent || !f->rendererComponent->isVisible()) continue;
      ++seenFrames[f];
      // The set keeps distinct mesh pointers, so its size tells how many different shapes the flag
      // took, however many frames it was in view.
      shownWhileSeen[f].insert(f->meshFilter->sharedMesh());
    }
  }
  EXPECT_GE(seenFrames.size(), 2u) << "flags the driver passes";
  int watched = 0;
  for (auto& [f, n] : seenFrames) {
    // Less than a second in view may be too short to show four shapes, so such flags are skipped.
    // The count in watched keeps the test from passing when every flag was skipped.
    if (n < 60) continue;
    ++watched;
    EXPECT_GE(shownWhileSeen[f].size(), 4u) << f->object().path() << " seen for " << n << " frames";
  }
  EXPECT_GE(watched, 1) << "a flag stays in view for a second";

  for (const char* w : waters) {
    Vec2 now = mainOffset(*engine().world.find(w));
    // Comparing lengths lets a surface scroll along either axis, as long as it moves away from
    // zero.
    EXPECT_GT(length(now), length(waterBefore[w]) + 0.05f) << w;
  }
  EXPECT_EQ(shared->textureOffset("_MainTex"), (Vec2{})) << "each surface scrolls its own instance";
  // Over the 20 s each board must scroll by more than one full texture width, above 0.05 a second.
  // An offset wrapped back into 0 to 1 could not meet this.
  for (size_t i = 0; i < boards.size(); ++i)
    EXPECT_GT(mainOffset(*boards[i]).x, boardBefore[i] + 1.0f) << boards[i]->path();
}

TEST_F(EffectsSceneTest, GarageBusesTurnWithTheDraggedTurntableAndFlagsWaveBehindIt) {
  // Stored before the load, so the menu scene finds a name from its first frame.
  engine().store.setString("PlayerName", "Ada");
  ASSERT_TRUE(engine().director.loadNow(engine().director.buildIndexOf("mainmenu")));
  SceneObject* stage = engine().world.find("/GarageStage");
  ASSERT_NE(stage, nullptr);
  stage->setActive(true);
  SceneObject* table = engine().world.find("/GarageStage/Turntable");
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->getComponent<camerascript>(), nullptr);
  SceneObject* bus = engine().world.find("/GarageStage/Turntable/Bus0");
  ASSERT_NE(bus, nullptr);
  EXPECT_TRUE(bus->activeInHierarchy()) << "the first bus is the one in view";
  EXPECT_NEAR(bus->position().y, 1.9f, 1e-4f) << "the buses stand where they stood before the table carried them";

  std::vector<FlagMoving*> flags;
  for (auto& o : engine().world.objects())
    if (auto* f = o->getComponent<FlagMoving>(); f && f->object().activeInHierarchy()) flags.push_back(f);
  ASSERT_GE(flags.size(), 2u);
  std::map<FlagMoving*, std::set<const Mesh*>> shown;
  for (int i = 0; i < 60; ++i) {
    frames(1);
    for (FlagMoving* f : flags) {
      EXPECT_TRUE(f->rendererComponent->isVisible()) << f->object().path() << " is behind the table, in view";
      shown[f].insert(f->meshFilter->sharedMesh());
    }
  }
  for (FlagMoving* f : flags) EXPECT_GE(shown[f].size(), 4u) << f->object().path();

  // yawOf jumps from 180 to -180, so the plain difference below holds only while the bus does not
  // turn across that point.
  const float before = yawOf(bus->rotation());
  engine().pointer.press();
  frames(1);
  // The first moved frame turns the bus by 2 and the other four by 4 each, 18 in all. Simply
  // adding up the pointer moves would give 10, which the tolerance of 0.5 rejects.
  for (int i = 0; i < 5; ++i) {
    engine().pointer.press();
    engine().pointer.move(2);
    frames(1);
  }
  engine().pointer.release();
  EXPECT_NEAR(yawOf(bus->rotation()) - before, 18.0f, 0.5f) << "five frames of a drag of 2 turn the bus by 2 + 4 * 4";
}

}  // namespace
