#include <string>
#include <vector>

#include "ads/RAMChecker.h"
#include "effects/BillBoard.h"
#include "effects/CameraShake.h"
#include "flow/VehicleSelection.h"
#include "platform/services/physics.h"
#include "platform/services/render.h"
#include "route/GlideStep.h"
#include "route/Player.h"
#include "route/gameplay.h"
#include "tests/testing.h"

namespace {
using namespace bw;

// The real level scene, opened with each of its buses.
class DrivenBusTest : public EngineTest {
 protected:
  gameplay* open(int bus) {
    VehicleSelection::_index = bus;
    engine().app.setDeviceMemoryMB(4096);
    if (!engine().director.loadNow(engine().director.buildIndexOf("gameplay"))) return nullptr;
    return engine().world.findComponent<gameplay>();
  }
  static bool drawnBy(const SceneObject* cam) {
    const Camera* d = Camera::drawing();
    return cam && d && &d->object() == cam;
  }
  // Every shown sign turned as the camera that draws, to within half a degree.
  static int signsFacingTheDrawingCamera(std::vector<std::string>& wrong) {
    const Camera* d = Camera::drawing();
    int shown = 0;
    for (auto& o : engine().world.objects()) {
      if (!o->getComponent<BillBoard>() || !o->activeInHierarchy()) continue;
      ++shown;
      float off = d ? glideAngle(o->rotation(), d->object().rotation()) : 180;
      if (off > 0.5f) wrong.push_back(o->path() + " " + std::to_string(off) + " degrees off");
    }
    return shown;
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
};

TEST_F(DrivenBusTest, EveryReferenceToThePlayersBusIsTheDrivenOne) {
  for (int b = 0; b < 5; ++b) {
    SCOPED_TRACE("bus " + std::to_string(b));
    gameplay* level = open(b);
    ASSERT_NE(level, nullptr);
    SceneObject* driven = level->players.get(b);
    ASSERT_NE(driven, nullptr);
    Player* own = driven->getComponent<Player>();
    ASSERT_TRUE(own && own->Rccam);
    SceneObject* chase = own->Rccam;
    SceneObject* door = own->BusCam.get(b);
    ASSERT_NE(door, nullptr);

    EXPECT_EQ(level->Instance, own);
    EXPECT_EQ(level->playerCamera, chase);
    ASSERT_NE(CameraShake::instance, nullptr);
    EXPECT_EQ(&CameraShake::instance->object(), chase);
    auto* tier = engine().world.findComponent<RAMChecker>();
    ASSERT_TRUE(tier && tier->Camera);
    EXPECT_EQ(&tier->Camera->object(), chase);
    EXPECT_EQ(chase->getComponent<Camera>()->farClipPlane, 220.0f) << "4096 MB";

    // The cutscene: the driving camera is hidden and the signs face the one drawing.
    frames(2);
    std::vector<std::string> wrong;
    EXPECT_FALSE(chase->activeInHierarchy());
    EXPECT_FALSE(drawnBy(chase));
    EXPECT_GE(signsFacingTheDrawingCamera(wrong), 1);
    EXPECT_TRUE(wrong.empty()) << "cutscene: " << wrong.front();

    callByName(*level, "SkipCutScene");
    frames(1);
    EXPECT_TRUE(drawnBy(chase));
    wrong.clear();
    signsFacingTheDrawingCamera(wrong);
    EXPECT_TRUE(wrong.empty()) << "driving: " << (wrong.empty() ? "" : wrong.front());

    // Any drag but the driving one, so the boarding's change shows where it lands.
    for (SceneObject* bus : level->players)
      if (auto* body = bus ? bus->getComponent<PhysicsBody>() : nullptr) body->drag = 5;
    callByName(*level, "StartEngine");
    seconds(2.5);  // the door view comes 1 + 1 s after the engine start
    EXPECT_FALSE(chase->activeInHierarchy());
    EXPECT_TRUE(drawnBy(door));
    wrong.clear();
    signsFacingTheDrawingCamera(wrong);
    EXPECT_TRUE(wrong.empty()) << "door view: " << (wrong.empty() ? "" : wrong.front());

    seconds(30);  // well past the end of the first boarding
    EXPECT_TRUE(drawnBy(chase));
    for (SceneObject* bus : level->players) {
      auto* body = bus ? bus->getComponent<PhysicsBody>() : nullptr;
      ASSERT_NE(body, nullptr);
      EXPECT_FLOAT_EQ(body->drag, bus == driven ? 0.01f : 5.0f) << bus->path();
    }
  }
}

}  // namespace
