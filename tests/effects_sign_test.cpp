#include "effects/DestinationSign.h"
#include "tests/effects_testing.h"

namespace {
using namespace bw;

// Three routes' level objects, one shown at a time as the level set-up does,
// and a sign whose picture has a row per route.
class DestinationSignTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    led.name = "sign_route";
    for (int i = 0; i < 3; ++i) {
      levels[i] = &engine().world.create("Level" + std::to_string(i + 1));
      levels[i]->setActive(false);
    }
    Staged st("RouteSign");
    st.add<RenderComponent>().setMaterial(&led);
    sign = &st.add<DestinationSign>();
    sign->levels.items = {levels[0], levels[1], levels[2]};
    st.live();
  }
  float row() const {
    return sign->object().getComponent<RenderComponent>()->sharedMaterial()->textureOffset("_MainTex").y * 3;
  }
  Material led;
  SceneObject* levels[3] = {};
  DestinationSign* sign = nullptr;
};

TEST_F(DestinationSignTest, TheSignShowsTheRowOfTheRouteBeingDriven) {
  engine().step(0.02);
  EXPECT_FLOAT_EQ(row(), 0) << "no route yet: the picture stays where it is";
  EXPECT_EQ(sign->object().getComponent<RenderComponent>()->sharedMaterial(), &led) << "nor is it copied";
  levels[2]->setActive(true);
  engine().step(0.02);
  EXPECT_FLOAT_EQ(row(), 2);
  EXPECT_EQ(led.textureOffset("_MainTex").y, 0) << "the shared material is the other buses' too";
  levels[2]->setActive(false);
  levels[1]->setActive(true);
  engine().step(0.02);
  EXPECT_FLOAT_EQ(row(), 1);
  // The material replaced (as a weather change could): the row comes back on the new one.
  sign->object().getComponent<RenderComponent>()->setMaterial(&led);
  engine().step(0.02);
  EXPECT_FLOAT_EQ(row(), 1);
}

}  // namespace
