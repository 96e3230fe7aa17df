/*
 * Builds small scenes from JSON text with the engine's own assets, runs them and checks that the
 * effect templates come out wired up and moving. Text goes through buildBlueprintFromText, which
 * gives a blueprint or fills a list of errors, and instantiate then puts the objects into the
 * world. Components are looked up by scene path afterwards.
 */
#include <set>

#include "effects/AnimatedUVs.h"
#include "effects/AutoTypeText.h"
#include "effects/FlagMoving.h"
#include "platform/core/scenefile.h"
#include "tests/effects_testing.h"

namespace {
using namespace bw;

// The effect templates as a scene author places them.
class EffectsContentTest : public EngineTest {
 protected:
  // Every loader error is reported before the blueprint is checked, so a failed load shows its
  // reasons; nothing is instantiated without a blueprint.
  void load(const std::string& text) {
    std::vector<std::string> errors;
    BlueprintPtr bp = buildBlueprintFromText("effects_test.json", text, engine().assets, errors);
    for (auto& e : errors) ADD_FAILURE() << e;
    ASSERT_TRUE(bp);
    instantiate(*bp);
  }
  // Gives null both for a missing object, which is also reported, and for a missing component, so
  // callers assert the pointer before using it.
  template <class T> T* at(const std::string& path) {
    SceneObject* o = engine().world.find(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? o->getComponent<T>() : nullptr;
  }
};

TEST_F(EffectsContentTest, FlagFramesWaveInOrder) {
  // Starting below zero lets the first frame have a param of 0; from there each must be strictly
  // larger.
  float last = -1;
  for (int k = 0; k < 8; ++k) {
    const Mesh* m = engine().assets.get<Mesh>("mesh", "flag_" + std::to_string(k));
    ASSERT_NE(m, nullptr) << k;
    EXPECT_EQ(m->primitive, "flag");
    EXPECT_GT(m->param, last);
    last = m->param;
  }
}

TEST_F(EffectsContentTest, TemplatesLoadAndAnimate) {
  load(R"({"objects": [
    {"name": "Camera", "components": [{"type": "Camera"}]},
    {"prefab": "flag_frames"},
    {"prefab": "flag", "name": "FlagA", "position": [-2, -3, 15]},
    {"prefab": "flag", "name": "FlagB", "position": [2, -3, 15], "args": {"speed": 6, "cloth": "cloth_red"}},
    {"prefab": "scrolling_water", "name": "River", "position": [0, -4, 20], "scale": 3},
    {"prefab": "station_banner", "name": "Banner", "position": [0, -2, 12]},
    {"name": "Canvas", "components": [{"type": "UiCanvas"}], "children": [
      {"prefab": "instruction_label", "name": "Hint", "args": {"text": "Go"}}
    ]}
  ]})");
  FlagMoving* a = at<FlagMoving>("/FlagA/Flag");
  FlagMoving* b = at<FlagMoving>("/FlagB/Flag");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->meshCacheCount, 8);
  EXPECT_EQ(a->meshCached, engine().world.find("/FlagFrames"));
  EXPECT_TRUE(a->rendererComponent->isVisible());
  std::set<const Mesh*> shownA;
  for (int i = 0; i < 120; ++i) {
    frames(1);
    shownA.insert(a->meshFilter->sharedMesh());
  }
  // 120 frames are 2 s, or 24 flag frames: three passes over the eight meshes.
  EXPECT_EQ(shownA.size(), 8u) << "a flag at 12 frames a second shows every frame within 2 s";
  EXPECT_NEAR(describedField<float>(*b, "currentSpeed"), 6.0f, 2.0f);

  AnimatedUVs* river = at<AnimatedUVs>("/River");
  AnimatedUVs* banner = at<AnimatedUVs>("/Banner/Board");
  ASSERT_TRUE(river && banner);
  const Material* water = engine().assets.get<Material>("material", "water");
  const Material* riverOwn = river->object().getComponent<RenderComponent>()->sharedMaterial();
  EXPECT_NE(riverOwn, water);
  EXPECT_NEAR(riverOwn->textureOffset("_MainTex").y, 0.1f, 1e-3f);  // 2 s at 0.05
  EXPECT_EQ(water->textureOffset("_MainTex"), (Vec2{}));
  // An offset of 0.5 after the same 2 s means the banner scrolls sideways at 0.25 a second.
  EXPECT_NEAR(banner->object().getComponent<RenderComponent>()->sharedMaterial()->textureOffset("_MainTex").x, 0.5f, 1e-3f);

  UiText* hint = at<UiText>("/Canvas/Hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text, "Go");
  // One typewriter sound for each of the two letters of "Go".
  EXPECT_EQ(std::count(trace.begin(), trace.end(), std::string("audio once Hint typewriter")), 2);
  // Shown again, it types again.
  hint->object().setActive(false);
  hint->text = "Turn left";
  hint->object().setActive(true);
  // The text set while hidden is taken up on showing, and its first letter stands there before any
  // frame has run.
  EXPECT_EQ(hint->text, "T");
}

TEST_F(EffectsContentTest, AFlagWithoutTheSceneFramesIsAnErrorOfTheScene) {
  std::vector<std::string> errors;
  BlueprintPtr bp = buildBlueprintFromText("effects_test.json", R"({"objects": [{"prefab": "flag"}]})", engine().assets, errors);
  EXPECT_FALSE(bp);
  ASSERT_FALSE(errors.empty());
  // The error has to name the field left unfilled, so that a scene author can tell what the flag
  // lacks.
  EXPECT_NE(errors[0].find("meshContainerFBX"), std::string::npos) << errors[0];
}

}  // namespace
